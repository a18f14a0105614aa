#pragma once

#include "PackageUpdaterResult.h"

#include <QWidget>

#include <memory>

class PackageUpdateDownloader;
class QLabel;
class QProgressBar;
class QPushButton;

// The update panel of the programs tab: starts the update check, shows its
// progress and outcome, opens the release notes of a staged version, and
// offers the staged version when the main window closes.
class PackageInfoWidget : public QWidget
{
    Q_OBJECT

public:
    PackageInfoWidget(bool online, const QString &applicationName, const QString &subFolder, int major, int minor,
                      QWidget *pParent = nullptr);
    ~PackageInfoWidget() override;

    // Once, when the main window has been built. A build without an update
    // host or public key only says so.
    void startCheck();
    // From the main window's close event; the window closes afterwards
    // whatever the user answers.
    void offerUpdate();

    // Where the installed program and the updater live; the program's own
    // folder unless a test says otherwise.
    void setApplicationDirectory(const QString &directory) { m_applicationDirectory = directory; }
    QString getApplicationDirectory() const { return m_applicationDirectory; }

    QLabel *getStatusLabel() const { return m_pLabel; }
    // Runs while a file downloads; busy when the server gives no size.
    QProgressBar *getProgressBar() const { return m_pProgress; }
    QPushButton *getReleaseNotesButton() const { return m_pReleaseNotesButton; }
    std::shared_ptr<PackageUpdateDownloader> getDownloader() const { return m_pDownloader; }

    // False when the program runs from a folder it cannot write or one the
    // package manager owns: the panel then only reports a newer version.
    bool canUpdateItself() const;

public slots:
    void onUpdateCheckFinished(PackageUpdaterResult result);
    void onUpdateProgress(const QString &text, int percent);
    void onShowReleaseNotes();

private:
    bool isUpdateReady() const;
    void showReleaseNotesButton();
    bool launchUpdater() const;

    bool m_online;
    QString m_applicationName;
    QString m_subFolder;
    int m_major;
    int m_minor;
    QString m_applicationDirectory;
    std::shared_ptr<PackageUpdateDownloader> m_pDownloader;
    QLabel *m_pLabel = nullptr;
    QProgressBar *m_pProgress = nullptr;
    QPushButton *m_pReleaseNotesButton = nullptr;
};
