#include "PackageInfoWidget.h"

#include "PackageAppData.h"
#include "PackageInstallation.h"
#include "PackageReleaseNotesDialog.h"
#include "PackageUpdaterLauncher.h"
#include "PackageUpdateDownloader.h"
#include "PackageUpdaterManifest.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

PackageInfoWidget::PackageInfoWidget(bool online, const QString &applicationName, const QString &subFolder, int major,
                                     int minor, QWidget *pParent)
    : QWidget(pParent)
    , m_online(online)
    , m_applicationName(applicationName)
    , m_subFolder(subFolder)
    , m_major(major)
    , m_minor(minor)
    , m_applicationDirectory(QCoreApplication::applicationDirPath())
{
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLabel = new QLabel(this);
    m_pLabel->setObjectName(QStringLiteral("updateStatus"));
    m_pLabel->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(m_pLabel);

    auto *pRow = new QHBoxLayout;
    pRow->addStretch();
    m_pReleaseNotesButton = new QPushButton(tr("Release notes"), this);
    m_pReleaseNotesButton->setObjectName(QStringLiteral("releaseNotesButton"));
    m_pReleaseNotesButton->hide();
    pRow->addWidget(m_pReleaseNotesButton);
    pRow->addStretch();
    pLayout->addLayout(pRow);
}

PackageInfoWidget::~PackageInfoWidget() = default;

void PackageInfoWidget::startCheck()
{
    m_pDownloader = std::make_shared<PackageUpdateDownloader>(m_applicationName, m_subFolder);
    connect(m_pDownloader.get(), &PackageUpdateDownloader::checkFinished, this,
            &PackageInfoWidget::onUpdateCheckFinished);
    connect(m_pDownloader.get(), &PackageUpdateDownloader::checkProgress, this, &PackageInfoWidget::onUpdateProgress);
    m_pDownloader->setFilePackagesWanted(canUpdateItself());
    if (m_online)
        m_pDownloader->checkOnline();
    else
        m_pDownloader->checkOffline();
}

void PackageInfoWidget::onUpdateProgress(const QString &text, int percent)
{
    m_pLabel->setText(tr("Update check: %1 %2%.").arg(text).arg(percent));
}

void PackageInfoWidget::onUpdateCheckFinished(PackageUpdaterResult result)
{
    m_pLabel->clear();
    if (result.isOk() && canUpdateItself() && isUpdateReady()) {
        m_pLabel->setText(tr("A new version of %1 is available. Close the application to install the new version.")
                              .arg(m_applicationName));
        showReleaseNotesButton();
        return;
    }
    // A package installation is updated by the package manager: tell about
    // the new version, stage nothing, offer nothing.
    if (result.isOk() && !canUpdateItself() && result.isNewerThan(m_major, m_minor)) {
        m_pLabel->setText(tr("A new version of %1 (%2.%3) is available. Update it with your system's package manager.")
                              .arg(m_applicationName)
                              .arg(result.getMajorVersion())
                              .arg(result.getMinorVersion()));
        showReleaseNotesButton();
        return;
    }
    m_pReleaseNotesButton->hide();
    if (!result.isOk() && m_online)
        m_pLabel->setText(tr("Unable to check for updates. ") + result.getMessage());
}

void PackageInfoWidget::showReleaseNotesButton()
{
    m_pReleaseNotesButton->show();
    connect(m_pReleaseNotesButton, &QPushButton::pressed, this, &PackageInfoWidget::onShowReleaseNotes,
            Qt::UniqueConnection);
}

void PackageInfoWidget::onShowReleaseNotes()
{
    const PackageAppData store(m_applicationName, m_subFolder);
    const QByteArray manifest = store.readManifest();
    if (!manifest.isEmpty()) {
        const PackageUpdaterResult result = PackageUpdaterManifest::read(manifest, m_applicationName);
        if (result.isOk() && !result.getReleaseNotes().isEmpty()) {
            PackageReleaseNotesDialog dialog(result.getReleaseNotes(), this);
            dialog.exec();
            return;
        }
    }
    QMessageBox::critical(this, tr("Release Notes"), tr("No valid release notes."));
}

void PackageInfoWidget::offerUpdate()
{
    // Closing in the middle of a check: stop it and ask nothing.
    if (m_pDownloader && !m_pDownloader->isIdle()) {
        m_pDownloader->abort();
        return;
    }
    if (!canUpdateItself() || !isUpdateReady())
        return;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Updates"), tr("A new update for %1 is available.\nUpdate now?").arg(m_applicationName),
                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (!launchUpdater())
        QMessageBox::critical(this, tr("Updates"),
                              tr("Unable to launch the updater.\n%1 must be re-installed.").arg(m_applicationName));
}

bool PackageInfoWidget::canUpdateItself() const
{
    return PackageInstallation(m_applicationDirectory, UpdaterAppData::executableName(m_applicationName))
        .canUpdateItself();
}

bool PackageInfoWidget::isUpdateReady() const
{
    PackageAppData store(m_applicationName, m_subFolder);
    store.setApplicationDirectory(m_applicationDirectory);
    return store.isUpdateReady(m_major, m_minor);
}

bool PackageInfoWidget::launchUpdater() const
{
    const UpdaterAppData store(m_applicationName, m_subFolder);
    const QString updater = m_applicationDirectory + QLatin1Char('/') + UpdaterAppData::executableName(m_applicationName + QStringLiteral("Updater"));
    return PackageUpdaterLauncher::start(updater, store.getDataDirectory());
}
