/*
 * Tests that the main window starts an update check on its own once built, and that closing it
 * lets the update panel ask about a staged version. A local FTP server holding a published sample
 * release answers the checks, and an environment variable picks the host, so each test sets it
 * before constructing the window. waitForCheck finds the panel's downloader and waits for its
 * check to end. ModalAnswerer records and answers the message boxes raised while the window
 * closes. init empties the data directory, so a version staged by one test is never offered in the
 * next.
 */
#include "FtpServer.h"
#include "KAVMainWindow.h"
#include "KAVTableTab.h"
#include "ModalAnswerer.h"
#include "PackageInfoWidget.h"
#include "PackageUpdateDownloader.h"
#include "UpdateRelease.h"
#include "UpdateTestTools.h"

#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace UpdateTestTools;

// The main window starts the update check once built and lets the update
// panel offer a staged version when it closes.
class tst_MainWindowUpdate : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FtpServer> m_server;
    QTemporaryDir m_appDir;
    QString m_dataDir;

    static PackageInfoWidget *panel(KAVMainWindow &window) { return window.getTableTab()->getUpdatePanel(); }

    // Returns false when the panel has no downloader. A check that has already ended counts
    // through isIdle without waiting; otherwise it waits up to 30 s for checkFinished.
    static bool waitForCheck(KAVMainWindow &window)
    {
        const auto pDownloader = panel(window)->getDownloader();
        if (!pDownloader)
            return false;
        QSignalSpy finished(pDownloader.get(), &PackageUpdateDownloader::checkFinished);
        return pDownloader->isIdle() || finished.wait(30000);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zolt");
        QCoreApplication::setApplicationName("ZoltProgrammer");
        m_server.reset(new FtpServer("k5930417", "pqmvx8ka"));
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        useTestKey();
        // Read only after the organization and application names are set, because Qt builds the
        // writable location from them.
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QString error;
        // Published once and shared by every test in this class.
        QVERIFY2(UpdateRelease::sample().publish(*m_server, "downloads", &error), qPrintable(error));
    }

    void init() { QDir(m_dataDir).removeRecursively(); }

    void unreachableServerIsReported()
    {
        // ctest points the check at a closed loopback port.
        qputenv("ZOLT_UPDATE_HOST", "127.0.0.1:9");
        KAVMainWindow window;
        QVERIFY(waitForCheck(window));
        const QString text = panel(window)->getStatusLabel()->text();
        QVERIFY2(text.startsWith("Unable to check for updates. ") && text.contains("refused", Qt::CaseInsensitive),
                 qPrintable(text));
    }

    void closeOffersStagedVersion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("yes, no updater") << int(QMessageBox::Yes);
    }

    void closeOffersStagedVersion()
    {
        QFETCH(int, answer);
        // The window reads the host when it is built, so the variable must be set first.
        qputenv("ZOLT_UPDATE_HOST", m_server->host().toUtf8());
        KAVMainWindow window;
        panel(window)->setApplicationDirectory(m_appDir.path());
        window.show();
        QVERIFY(waitForCheck(window));
        QVERIFY2(panel(window)->getStatusLabel()->text().startsWith("A new version of ZoltProgrammer is available."),
                 qPrintable(panel(window)->getStatusLabel()->text()));

        // Each box gets the row's button. With Yes, the program folder is an empty temporary
        // directory with no updater, so a second box reports that the launch failed.
        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QStringList texts;
        for (const ModalAnswerer::Seen &seen : answerer.seen())
            texts << seen.title + ": " + seen.text;
        QStringList expected{"Updates: A new update for ZoltProgrammer is available.\nUpdate now?"};
        if (answer == QMessageBox::Yes)
            expected << "Updates: Unable to launch the updater.\nZoltProgrammer must be re-installed.";
        QCOMPARE(texts, expected);
    }

    void closeWithoutUpdateAsksNothing()
    {
        qputenv("ZOLT_UPDATE_HOST", "127.0.0.1:9");
        KAVMainWindow window;
        window.show();
        QVERIFY(waitForCheck(window));
        ModalAnswerer answerer(QMessageBox::Yes);
        QVERIFY(window.close());
        // A short wait gives any queued box a chance to appear before checking that none did.
        QTest::qWait(50);
        QVERIFY(answerer.seen().isEmpty());
    }
};

QTEST_MAIN(tst_MainWindowUpdate)
#include "tst_mainwindowupdate.moc"
