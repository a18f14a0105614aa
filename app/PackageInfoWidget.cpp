/*
 * Shows the update status of the application in a label, a thin progress bar and a release-notes
 * button. startCheck creates a downloader, connects its progress and finished signals to the two
 * handlers, and starts an online or offline check. The finished handler decides what to report
 * from the result and from whether this installation can replace its own files. offerUpdate is
 * meant for closing: it either aborts a running check or, with an update staged, asks to start the
 * separate updater. The application directory is captured once at construction and used by every
 * installation and store query.
 */
#include "PackageInfoWidget.h"

#include "PackageAppData.h"
#include "PackageInstallation.h"
#include "PackageReleaseNotesDialog.h"
#include "PackageUpdaterLauncher.h"
#include "PackageUpdateDownloader.h"
#include "PackageUpdateServer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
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
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("updateProgress"));
    m_pProgress->setTextVisible(false);
    // A thin bar, half a text line high plus 2 pixels; for example, a font height of 14 gives 9
    // pixels.
    m_pProgress->setMaximumHeight(m_pProgress->fontMetrics().height() / 2 + 2);
    m_pProgress->hide();
    pLayout->addWidget(m_pProgress);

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
    // A build without an update host or key asks no server; that is no error.
    if (m_online && !PackageUpdateServer::isConfigured()) {
        m_pLabel->setText(PackageUpdateDownloader::notSetUpMessage());
        return;
    }
    // Each call replaces the downloader held here with a new one.
    m_pDownloader = std::make_shared<PackageUpdateDownloader>(m_applicationName, m_subFolder);
    connect(m_pDownloader.get(), &PackageUpdateDownloader::checkFinished, this,
            &PackageInfoWidget::onUpdateCheckFinished);
    connect(m_pDownloader.get(), &PackageUpdateDownloader::checkProgress, this, &PackageInfoWidget::onUpdateProgress);
    // Only an installation that can update itself asks for file packages, and this is set before
    // the check starts.
    m_pDownloader->setFilePackagesWanted(canUpdateItself());
    if (m_online)
        m_pDownloader->checkOnline();
    else
        m_pDownloader->checkOffline();
}

void PackageInfoWidget::onUpdateProgress(const QString &text, int percent)
{
    // Without a size from the server there is no percentage, only the phase.
    if (percent < 0) {
        m_pLabel->setText(tr("Update check: %1.").arg(text));
        m_pProgress->setRange(0, 0);
    } else {
        m_pLabel->setText(tr("Update check: %1 %2%.").arg(text).arg(percent));
        m_pProgress->setRange(0, 100);
        m_pProgress->setValue(percent);
    }
    m_pProgress->show();
}

void PackageInfoWidget::onUpdateCheckFinished(PackageUpdaterResult result)
{
    m_pLabel->clear();
    m_pProgress->hide();
    // Cases are tried in order: a staged update for a self-updating install, then a newer version
    // for a package install. Otherwise the button is hidden, and only an online failure is
    // reported. An offline failure, or an up-to-date result, leaves the label empty.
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
    // UniqueConnection keeps repeated calls from connecting twice, which would open the notes
    // twice per press.
    connect(m_pReleaseNotesButton, &QPushButton::pressed, this, &PackageInfoWidget::onShowReleaseNotes,
            Qt::UniqueConnection);
}

void PackageInfoWidget::onShowReleaseNotes()
{
    // Only the maker's own words: the manifest as it was signed.
    const PackageAppData store(m_applicationName, m_subFolder);
    // The notes are read again from the stored manifest, not taken from the check result, and are
    // accepted only if the manifest verifies against the public key. A failure or empty notes give
    // the error box.
    const PackageUpdaterResult result = store.readVerifiedManifest(PackageUpdateServer::publicKey());
    if (result.isOk() && !result.getReleaseNotes().isEmpty()) {
        PackageReleaseNotesDialog dialog(result.getReleaseNotes(), this);
        dialog.exec();
        return;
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
    // Readiness is judged for the directory captured at construction, against the running version.
    store.setApplicationDirectory(m_applicationDirectory);
    return store.isUpdateReady(m_major, m_minor);
}

bool PackageInfoWidget::launchUpdater() const
{
    const UpdaterAppData store(m_applicationName, m_subFolder);
    // The updater is expected next to the application; for an application named "Foo", the name
    // passed is "FooUpdater".
    const QString updater = m_applicationDirectory + QLatin1Char('/') + UpdaterAppData::executableName(m_applicationName + QStringLiteral("Updater"));
    return PackageUpdaterLauncher::start(updater, store.getDataDirectory());
}
