/*
 * Drives the one-step replacement of the installed executable by the staged package. Next runs
 * onNext, which checks that the staged file exists and matches the signed manifest. It then clears
 * a stale .old copy, moves the executable aside to .old and copies the staged file into its place.
 * Each outcome ends in showEndState, or in a retry state when the .old copy cannot be removed.
 */
#include "KAVUpdaterWindow.h"

#include "PackageUpdateServer.h"
#include "UpdaterAppData.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString ApplicationName = QStringLiteral("ZoltProgrammer");
} // namespace

// With applicationDirectory A, the executable is A/ZoltProgrammer (A/ZoltProgrammer.exe on
// Windows) and the previous version goes to A/ZoltProgrammer.old; the staged path matches what
// UpdaterAppData::getStagedPath gives for the same name.
KAVUpdaterWindow::KAVUpdaterWindow(const QString &applicationDirectory, const QString &dataDirectory,
                                   QWidget *pParent)
    : QMainWindow(pParent)
    , m_stagedPath(dataDirectory + QLatin1Char('/') + ApplicationName + QStringLiteral(".pkg"))
    , m_executablePath(applicationDirectory + QLatin1Char('/') + UpdaterAppData::executableName(ApplicationName))
    , m_oldCopyPath(applicationDirectory + QLatin1Char('/') + ApplicationName + QStringLiteral(".old"))
    , m_dataDirectory(dataDirectory)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Zolt Programmer Updater"));

    auto *pCentral = new QWidget(this);
    auto *pLayout = new QVBoxLayout(pCentral);
    m_pLabel = new QLabel(tr("Zolt Programmer will be updated with the latest version.\nClick \"Next\" to continue."),
                          pCentral);
    m_pLabel->setObjectName(QStringLiteral("updaterText"));
    m_pLabel->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(m_pLabel, 0, Qt::AlignCenter);
    pLayout->addStretch();

    auto *pRow = new QHBoxLayout;
    pRow->addStretch();
    m_pCancelButton = new QPushButton(tr("Cancel"), pCentral);
    m_pCancelButton->setObjectName(QStringLiteral("cancelButton"));
    pRow->addWidget(m_pCancelButton);
    m_pNextButton = new QPushButton(tr("Next"), pCentral);
    m_pNextButton->setObjectName(QStringLiteral("nextButton"));
    pRow->addWidget(m_pNextButton);
    pLayout->addLayout(pRow);
    setCentralWidget(pCentral);

    connect(m_pNextButton, &QPushButton::pressed, this, &KAVUpdaterWindow::onNext);
    connect(m_pCancelButton, &QPushButton::pressed, this, &KAVUpdaterWindow::onCancel);
    resize(420, 200);
}

KAVUpdaterWindow::~KAVUpdaterWindow() = default;

void KAVUpdaterWindow::onNext()
{
    if (!QFile::exists(m_stagedPath)) {
        showEndState(tr("Unable to find the latest update package.\nCheck for updates online or visit %1.")
                         .arg(PackageUpdateServer::makerWebAddress()));
        return;
    }

    // Only the file the maker's signed manifest names is installed.
    QString reason;
    // atDirectory is used so that the check creates no folders; the signed manifest is read from
    // the same dataDirectory.
    if (!UpdaterAppData::atDirectory(ApplicationName, m_dataDirectory)
             .isStagedPackageVerified(ApplicationName, PackageUpdateServer::publicKey(), &reason)) {
        showEndState(tr("The latest update package cannot be verified and is not installed.\n%1\n"
                        "Check for updates online or visit %2.")
                         .arg(reason, PackageUpdateServer::makerWebAddress()));
        return;
    }

    QFile::remove(m_oldCopyPath);
    // A .old copy that survives removal is taken to mean the earlier version is still running;
    // Next stays visible so the user can retry.
    if (QFile::exists(m_oldCopyPath)) {
        m_pLabel->setText(tr("Zolt Programmer is still running.\nClose all instances of Zolt Programmer and try again."));
        m_pNextButton->setText(tr("Try again"));
        m_pCancelButton->setText(tr("Cancel"));
        return;
    }

    // The executable is moved aside before copying because QFile::copy does not overwrite an
    // existing file.
    if (!QFile::rename(m_executablePath, m_oldCopyPath)) {
        showEndState(tr("Unable to remove old version of Zolt Programmer.\nCheck your permissions."));
        return;
    }

    if (installStagedPackage())
        showEndState(tr("Update completed!"));
    else
        showEndState(tr("Unable to copy new version of Zolt Programmer.\nCheck your permissions."));
}

bool KAVUpdaterWindow::installStagedPackage()
{
    bool installed = QFile::copy(m_stagedPath, m_executablePath);
#ifndef Q_OS_WIN
    // The staged file is plain data; the program must stay runnable.
    if (installed) {
        // The copy carries the staged file's permissions, so it gets the previous executable's
        // permissions with owner read, write and execute added.
        const QFileDevice::Permissions permissions = QFile::permissions(m_oldCopyPath) | QFileDevice::ReadOwner
                                                     | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        installed = QFile::setPermissions(m_executablePath, permissions);
    }
#endif
    if (!installed) {
        // Never leave the user without a program: the previous one goes back.
        QFile::remove(m_executablePath);
        QFile::rename(m_oldCopyPath, m_executablePath);
    }
    return installed;
}

void KAVUpdaterWindow::showEndState(const QString &text)
{
    m_pLabel->setText(text);
    // Without Next only Done remains, and it closes the window through onCancel.
    m_pNextButton->hide();
    m_pCancelButton->setText(tr("Done"));
}

void KAVUpdaterWindow::onCancel()
{
    close();
}
