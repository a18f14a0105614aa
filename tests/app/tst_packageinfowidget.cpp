/*
 * Tests the update panel on its own against a local FTP server. It covers the status text and
 * progress bar during a check, the outcome of a check for a missing key, an unsigned package, a
 * new, current or unreachable release, the release notes dialog, and what offerUpdate does when
 * the window closes. Each test publishes a release, builds a widget pointed at a temporary program
 * folder that holds a fake installed program, runs a check with runCheck, and reads the label.
 * ModalAnswerer records and answers boxes, and small shell updaters leave a marker file that shows
 * whether they ran and with which argument.
 */
#include "FtpServer.h"
#include "ModalAnswerer.h"
#include "PackageInfoWidget.h"
#include "PackageReleaseNotesDialog.h"
#include "PackageUpdateDownloader.h"
#include "PackageUpdateServer.h"
#include "UpdateRelease.h"
#include "UpdateTestTools.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using namespace UpdateTestTools;

namespace {
const QString AppName = QStringLiteral("ZoltProgrammer");
// Label shown when a version is staged and this copy can replace itself.
const QString ReadyText =
    QStringLiteral("A new version of ZoltProgrammer is available. Close the application to install the new version.");
// Label shown when the copy sits in a folder it cannot replace; the user is sent to the package
// manager instead.
const QString PackageManagerText =
    QStringLiteral("A new version of ZoltProgrammer (3.2) is available. Update it with your system's package manager.");
} // namespace

class tst_PackageInfoWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FtpServer> m_server;
    QTemporaryDir m_appDir; // the installed program and its updater
    QString m_dataDir;

    std::unique_ptr<PackageInfoWidget> makeWidget(bool online = true)
    {
        // makeWidget(false) builds the offline variant; offlineWidget expects it to fetch nothing
        // and show no failure.
        std::unique_ptr<PackageInfoWidget> pWidget(new PackageInfoWidget(online, AppName, QString(), 3, 1));
        // Points the widget at the temporary folder, so checks compare against the fake installed
        // program there and look for the updater beside it.
        pWidget->setApplicationDirectory(m_appDir.path());
        pWidget->show();
        return pWidget;
    }

    // Starts the check and waits for its outcome.
    static bool runCheck(PackageInfoWidget &widget)
    {
        // The downloader is fetched after startCheck. The isIdle test covers a check that ended
        // before the spy was attached; otherwise it waits up to 30 s.
        widget.startCheck();
        QSignalSpy finished(widget.getDownloader().get(), &PackageUpdateDownloader::checkFinished);
        return widget.getDownloader()->isIdle() || finished.wait(30000);
    }

    void publish(const UpdateRelease &release)
    {
        QString error;
        QVERIFY2(release.publish(*m_server, "downloads", &error), qPrintable(error));
    }

    void installUpdater(const QString &script)
    {
        // The updater's name goes through the same executableName helper as the installed program,
        // with "Updater" appended.
        const QString path = m_appDir.filePath(UpdaterAppData::executableName(AppName + "Updater"));
        QVERIFY(writeFile(path, script.toUtf8()));
        // Owner execute permission lets the widget start the script as a process.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zolt");
        QCoreApplication::setApplicationName(AppName);
        m_server.reset(new FtpServer("k5930417", "pqmvx8ka"));
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        qputenv("ZOLT_UPDATE_HOST", m_server->host().toUtf8());
        useTestKey();
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }

    void init()
    {
        // Permissions come back first because some tests leave the program folder read-only, and
        // removeRecursively could fail inside it.
        QFile::setPermissions(m_appDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_dataDir).removeRecursively();
        // An empty server root means each test sees only what it publishes; failureIsReported
        // relies on nothing being there.
        QDir(m_server->root()).removeRecursively();
        QDir(m_appDir.path()).removeRecursively();
        // Recreated because removeRecursively also deletes the folder itself.
        QDir().mkpath(m_appDir.path());
        // The running version, 3.1.
        QVERIFY(writeFile(m_appDir.filePath(UpdaterAppData::executableName(AppName)), "installed 3.1"));
    }

    void layout()
    {
        auto pWidget = makeWidget();
        QVERIFY(pWidget->getStatusLabel()->text().isEmpty());
        QVERIFY(!pWidget->getReleaseNotesButton()->isVisible());
        QCOMPARE(pWidget->getReleaseNotesButton()->text(), QStringLiteral("Release notes"));
        pWidget->onUpdateProgress("Downloading update manifest", 40);
        // A known size gives the phase, the percent, and a bar value equal to it, here 40.
        QCOMPARE(pWidget->getStatusLabel()->text(), QStringLiteral("Update check: Downloading update manifest 40%."));
        QVERIFY(pWidget->getProgressBar()->isVisible());
        QCOMPARE(pWidget->getProgressBar()->value(), 40);
        // No size from the server: the phase and a busy bar, no percentage.
        pWidget->onUpdateProgress("Downloading file package ZoltProgrammer.pkz", -1);
        QCOMPARE(pWidget->getStatusLabel()->text(),
                 QStringLiteral("Update check: Downloading file package ZoltProgrammer.pkz."));
        // A maximum of 0 is how QProgressBar shows a busy bar with no percentage.
        QCOMPARE(pWidget->getProgressBar()->maximum(), 0);
        QVERIFY(pWidget->getProgressBar()->isVisible());
    }

    void buildWithoutKeyChecksNothing()
    {
        publish(UpdateRelease::sample());
        qunsetenv("ZOLT_UPDATE_PUBLIC_KEY");
        // A build with its own key would still check, so the key is restored and the test skipped.
        if (PackageUpdateServer::isConfigured()) {
            useTestKey();
            QSKIP("this build has its own update key");
        }
        auto pWidget = makeWidget();
        pWidget->startCheck();
        // The key is restored right after startCheck, so later tests keep it even if a comparison
        // below fails.
        useTestKey();
        QCOMPARE(pWidget->getStatusLabel()->text(), QStringLiteral("Update checks are not set up in this build."));
        QVERIFY(!pWidget->getDownloader());
        QVERIFY(!pWidget->getProgressBar()->isVisible());
        QTest::qWait(200);
        // After 200 ms the server has recorded no download, so the keyless widget never contacted
        // it.
        QVERIFY(m_server->takeDownloads(true).isEmpty());
        ModalAnswerer answerer(QMessageBox::Yes);
        // With no check run, offerUpdate has nothing to offer and raises no box.
        pWidget->offerUpdate();
        QVERIFY(answerer.seen().isEmpty());
    }

    void unsignedReleaseIsNotOffered()
    {
        publish(UpdateRelease::sample());
        // Only the signature beside the package in the platform folder is removed. The check must
        // refuse the package and stage nothing in the data folder.
        QVERIFY(QFile::remove(m_server->root() + "/downloads/" + PackageUpdateServer::platformFolder()
                              + "/ZoltProgrammer.pkz.sig"));
        auto pWidget = makeWidget();
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(),
                 QStringLiteral("Unable to check for updates. The update package ZoltProgrammer.pkz is not signed by the maker."));
        QVERIFY(!pWidget->getReleaseNotesButton()->isVisible());
        QVERIFY(!QFile::exists(m_dataDir + "/ZoltProgrammer.pkg"));
        ModalAnswerer answerer(QMessageBox::Yes);
        pWidget->offerUpdate();
        QVERIFY(answerer.seen().isEmpty());
    }

    void newVersionIsOffered()
    {
        UpdateRelease release = UpdateRelease::sample();
        release.notes = "<b>Faster</b> uploads";
        publish(release);
        auto pWidget = makeWidget();
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(), ReadyText);
        QVERIFY(pWidget->getReleaseNotesButton()->isVisible());

        // The button opens the notes, shown as rich text.
        ModalAnswerer answerer;
        QString shown;
        // Reads the notes as plain text and as HTML, then clicks the button named closeButton so
        // the modal dialog returns.
        answerer.setDialogAction([&](QDialog *pDialog) {
            auto *pNotes = qobject_cast<PackageReleaseNotesDialog *>(pDialog);
            if (pNotes)
                shown = pNotes->getTextView()->toPlainText() + "|" + pNotes->getTextView()->toHtml();
            pDialog->findChild<QPushButton *>("closeButton")->click();
        });
        QTest::mousePress(pWidget->getReleaseNotesButton(), Qt::LeftButton);
        QTest::mouseRelease(pWidget->getReleaseNotesButton(), Qt::LeftButton);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Release Notes"));
        QVERIFY2(shown.startsWith("Faster uploads|"), qPrintable(shown));
        // Qt's toHtml may write bold as font-weight:600 rather than a b tag, so either form
        // passes.
        QVERIFY2(shown.contains("font-weight:600") || shown.contains("<b>"), qPrintable(shown));
    }

    void upToDateShowsNothing()
    {
        const UpdateRelease release = UpdateRelease::sample();
        publish(release);
        auto pWidget = makeWidget();
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(), ReadyText);

        // Installed now: the same check ends with an empty label.
        QVERIFY(writeFile(m_appDir.filePath(UpdaterAppData::executableName(AppName)), release.app));
        QVERIFY(writeFile(m_appDir.filePath("helper.dll"), release.helper));
        m_server->takeDownloads();
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(m_server->takeDownloads().size(), 1); // the manifest only
        QVERIFY(pWidget->getStatusLabel()->text().isEmpty());
        QVERIFY(!pWidget->getReleaseNotesButton()->isVisible());
    }

    void failureIsReported()
    {
        // Nothing on the server.
        auto pWidget = makeWidget();
        QVERIFY(runCheck(*pWidget));
        const QString text = pWidget->getStatusLabel()->text();
        // With an empty server the label names the ftp URL that failed.
        QVERIFY2(text.startsWith("Unable to check for updates. Error while downloading ftp://"), qPrintable(text));
        QVERIFY(!pWidget->getReleaseNotesButton()->isVisible());
    }

    void offlineWidget()
    {
        // Offline, a missing manifest is no news worth showing.
        auto pWidget = makeWidget(false);
        QVERIFY(runCheck(*pWidget));
        QVERIFY(pWidget->getStatusLabel()->text().isEmpty());
        // The offline widget sent no request at all and shows nothing.
        QVERIFY(m_server->takeDownloads().isEmpty());
    }

    void releaseNotesMissing()
    {
        auto pWidget = makeWidget();
        ModalAnswerer answerer(QMessageBox::Ok);
        // No check has run, so there are no notes, and a single box with fixed text is shown
        // instead of the notes dialog.
        pWidget->onShowReleaseNotes();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Release Notes"));
        QCOMPARE(answerer.seen().first().text, QStringLiteral("No valid release notes."));
    }

    void offerOnClose_data()
    {
        QTest::addColumn<bool>("staged");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("updater"); // empty: no updater installed
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("launched");
        const QString question = "A new update for ZoltProgrammer is available.\nUpdate now?";
        // Writes each argument on its own line into "launched" inside its own folder, which is the
        // program folder.
        const QString script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/launched\"\n";
        // With nothing staged, even a Yes answer raises no box. With the updater missing, a second
        // box follows the question.
        QTest::newRow("nothing staged") << false << int(QMessageBox::Yes) << script << QStringList() << false;
        QTest::newRow("user says no") << true << int(QMessageBox::No) << script << QStringList{question} << false;
        QTest::newRow("user says yes") << true << int(QMessageBox::Yes) << script << QStringList{question} << true;
        QTest::newRow("updater missing")
            << true << int(QMessageBox::Yes) << QString()
            << QStringList{question, "Unable to launch the updater.\nZoltProgrammer must be re-installed."} << false;
    }

    void offerOnClose()
    {
        QFETCH(bool, staged);
        QFETCH(int, answer);
        QFETCH(QString, updater);
        QFETCH(QStringList, boxes);
        QFETCH(bool, launched);

        const UpdateRelease release = UpdateRelease::sample();
        publish(release);
        if (!updater.isEmpty())
            installUpdater(updater);
        auto pWidget = makeWidget();
        // Only staged rows run a check, which stages the sample release for offerUpdate to offer.
        if (staged)
            QVERIFY(runCheck(*pWidget));

        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        pWidget->offerUpdate();
        QStringList texts;
        for (const ModalAnswerer::Seen &seen : answerer.seen()) {
            QCOMPARE(seen.title, QStringLiteral("Updates"));
            texts << seen.text;
        }
        QCOMPARE(texts, boxes);
        const QString marker = m_appDir.filePath("launched");
        if (launched) {
            // The updater gets the data directory as its only argument.
            QTRY_VERIFY(QFile::exists(marker) && !readFile(marker).isEmpty());
            QCOMPARE(readFile(marker), (m_dataDir + "\n").toUtf8());
        } else {
            // Gives a wrongly started updater 100 ms to leave its marker before asserting there is
            // none.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(marker));
        }
    }

    void selfUpdateLocations_data()
    {
        QTest::addColumn<QString>("folder"); // "app": the test's writable program folder
        QTest::addColumn<bool>("canUpdate");
        QTest::newRow("folder of the user's own") << "app" << true;
        QTest::newRow("package manager's folder") << "/usr/bin" << false;
        QTest::newRow("below /usr") << "/usr/lib/zoltprogrammer" << false;
        // The path resolves to /usr/bin, so it is refused like the package manager's folder.
        QTest::newRow("reached through a link or ..") << "/usr/local/../bin" << false;
        // Expected only if this user can write /usr/local/bin.
        QTest::newRow("local installs") << "/usr/local/bin" << QFileInfo("/usr/local/bin").isWritable();
        QTest::newRow("missing folder") << "app/missing" << false;
    }

    void selfUpdateLocations()
    {
        QFETCH(QString, folder);
        QFETCH(bool, canUpdate);
        auto pWidget = makeWidget();
        if (folder.startsWith("app"))
            folder.replace(0, 3, m_appDir.path());
        pWidget->setApplicationDirectory(folder);
        QCOMPARE(pWidget->canUpdateItself(), canUpdate);
    }

    void packageInstallationOnlyReports_data()
    {
        QTest::addColumn<bool>("systemFolder"); // else a folder the user cannot write
        QTest::newRow("package manager's folder") << true;
        QTest::newRow("read-only folder") << false;
    }

    void packageInstallationOnlyReports()
    {
        QFETCH(bool, systemFolder);
        const UpdateRelease release = UpdateRelease::sample();
        publish(release);
        // the updater leaves a mark in the data folder it is given
        installUpdater("#!/bin/sh\ntouch \"$1/launched\"\n");
        const QString folder = systemFolder ? QStringLiteral("/usr/bin") : m_appDir.path();
        if (!systemFolder) {
            // Owner read and execute only. A user who can write the folder anyway, such as root,
            // makes the test meaningless, hence the skip.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            if (QFileInfo(folder).isWritable())
                QSKIP("this user writes every folder");
        }
        auto pWidget = makeWidget();
        pWidget->setApplicationDirectory(folder);
        // Drops downloads recorded earlier, so the list below holds only this check's.
        m_server->takeDownloads();

        // The new version is reported with its notes; the device packages
        // are fetched, the program's packages are not.
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(), PackageManagerText);
        QVERIFY(pWidget->getReleaseNotesButton()->isVisible());
        const QStringList downloads = m_server->takeDownloads();
        // Three downloads and none ending in .pkz. The device packages reach the data folder, but
        // the program package is never fetched or staged.
        QCOMPARE(downloads.size(), 3);
        QVERIFY2(downloads.filter(".pkz").isEmpty(), qPrintable(downloads.join(' ')));
        QCOMPARE(readFile(m_dataDir + "/001203.pkg"), release.firmwareA);
        QCOMPARE(readFile(m_dataDir + "/000007.pkg"), release.firmwareB);
        QVERIFY(!QFile::exists(m_dataDir + "/ZoltProgrammer.pkg"));

        // Even with a version staged by a copy that could update itself,
        // closing asks nothing and never starts the updater.
        QVERIFY(QFile::setPermissions(m_appDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        pWidget->setApplicationDirectory(m_appDir.path());
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(), ReadyText);
        if (!systemFolder)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        pWidget->setApplicationDirectory(folder);
        ModalAnswerer answerer(QMessageBox::Yes);
        pWidget->offerUpdate();
        QTest::qWait(200);
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(!QFile::exists(m_dataDir + "/launched"));
    }

    void closingDuringDownloadAsksNothing()
    {
        // A version is staged and ready...
        UpdateRelease release = UpdateRelease::sample();
        publish(release);
        auto pWidget = makeWidget();
        QVERIFY(runCheck(*pWidget));
        QCOMPARE(pWidget->getStatusLabel()->text(), ReadyText);

        // ...and a later check is still fetching a new device package from
        // a slow server when the window closes.
        FtpServer slow("k5930417", "pqmvx8ka", 200000);
        QVERIFY2(slow.isRunning(), qPrintable(slow.errorString()));
        // A large device package on the slow server keeps the second check in
        // FetchingDevicePackage long enough to close during it.
        release.firmwareA = QByteArray(600000, '\0');
        for (int i = 0; i < release.firmwareA.size(); ++i)
            release.firmwareA[i] = char((uint(i) * 7919u) >> 3);
        QString error;
        QVERIFY2(release.publish(slow, "downloads", &error), qPrintable(error));
        qputenv("ZOLT_UPDATE_HOST", slow.host().toUtf8());
        // The slow host is set only around startCheck and restored at once, so later checks and
        // tests use the main server.
        pWidget->startCheck();
        qputenv("ZOLT_UPDATE_HOST", m_server->host().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(pWidget->getDownloader()->getState() == PackageUpdateDownloader::FetchingDevicePackage, 20000);

        ModalAnswerer answerer(QMessageBox::Yes);
        pWidget->offerUpdate();
        // offerUpdate leaves the running check stopped and idle, and asks nothing even though a
        // version was staged earlier.
        QVERIFY(pWidget->getDownloader()->isIdle());
        QTest::qWait(100);
        QVERIFY(answerer.seen().isEmpty());
        // The data folder still holds the first release's device package, so the unfinished
        // download did not replace it.
        QCOMPARE(readFile(m_dataDir + "/001203.pkg"), UpdateRelease::sample().firmwareA);
    }
};

QTEST_MAIN(tst_PackageInfoWidget)
#include "tst_packageinfowidget.moc"
