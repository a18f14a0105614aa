/*
 * Drives PackageUpdateDownloader against local FtpServer instances and checks the local package
 * store, the server's request log, the result message and the update lock. initTestCase starts the
 * regular server and points the ZOLT_UPDATE_HOST environment variable at it. init empties both the
 * store and the server root before each test, so every test publishes its own UpdateRelease first.
 * runCheck starts an online or offline check and waits for its single checkFinished signal, whose
 * PackageUpdaterResult the tests inspect. Tests that need a slow, silent, stalling or unreachable
 * server repoint ZOLT_UPDATE_HOST and restore it once the check returns, or in SlowServer's
 * destructor.
 */
#include "FtpServer.h"
#include "PackageAppData.h"
#include "PackageUpdateDownloader.h"
#include "PackageUpdateLock.h"
#include "PackageUpdateServer.h"
#include "UpdateRelease.h"
#include "UpdateTestTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace UpdateTestTools;

namespace {

const QString AppName = QStringLiteral("ZoltProgrammer");
const QString User = QStringLiteral("k5930417");
const QString ServerPassword = QStringLiteral("pqmvx8ka");

} // namespace

class tst_PackageUpdateDownloader : public QObject
{
    Q_OBJECT

private:
    // Serves at 200 kB/s while it lives, in place of the regular server.
    struct SlowServer
    {
        // Members initialise in declaration order: the throttled server starts first (200000 is
        // its 200 kB/s rate), then the regular server is moved out of the test. The old
        // ZOLT_UPDATE_HOST value is saved before the body repoints it.
        explicit SlowServer(tst_PackageUpdateDownloader *pTest)
            : server(User, ServerPassword, 200000)
            , test(pTest)
            , regular(std::move(pTest->m_server))
            , savedHost(qgetenv("ZOLT_UPDATE_HOST"))
        {
            qputenv("ZOLT_UPDATE_HOST", server.host().toUtf8());
            // m_server now points at a member it does not own, so publish() and takeDownloads()
            // reach the slow server through the usual path.
            test->m_server.reset(&server);
        }
        ~SlowServer()
        {
            // release() must come before the move-assign; otherwise m_server would delete the
            // member server, which this struct destroys itself.
            test->m_server.release();
            test->m_server = std::move(regular);
            qputenv("ZOLT_UPDATE_HOST", savedHost);
        }
        FtpServer server;
        tst_PackageUpdateDownloader *test;
        std::unique_ptr<FtpServer> regular;
        QByteArray savedHost;
    };

    // Owns the regular server for the whole test case, except while a SlowServer has swapped it
    // out.
    std::unique_ptr<FtpServer> m_server;
    // The AppLocalDataLocation for the organisation and application names set in initTestCase,
    // where the downloader keeps its store.
    QString m_dataDir;
    QString m_folder; // the server folder of this platform

    // QVERIFY2 inside this helper only returns from the helper, so the calling test carries on
    // after a failed publish.
    void publish(const UpdateRelease &release, const QString &area = "downloads")
    {
        QString error;
        QVERIFY2(release.publish(*m_server, area, &error), qPrintable(error));
    }

    static UpdateRelease sample(const QByteArray &tag = "1") { return UpdateRelease::sample(tag); }

    // An application package that takes the slow server about three seconds.
    static UpdateRelease slowSample()
    {
        // 600000 bytes at 200 kB/s take about three seconds, long enough to catch the application
        // package while it downloads; seed 7 gives the same bytes on each run.
        UpdateRelease p = sample();
        QRandomGenerator random(7);
        p.app.resize(600000);
        for (char &c : p.app)
            c = char(random.bounded(256));
        return p;
    }

    static PackageUpdaterResult runCheck(PackageUpdateDownloader &downloader, bool online = true)
    {
        // The spy exists before the check starts, so a checkFinished emitted synchronously is
        // still caught and the wait is skipped.
        QSignalSpy finished(&downloader, &PackageUpdateDownloader::checkFinished);
        if (online)
            downloader.checkOnline();
        else
            downloader.checkOffline();
        // On a 30 s timeout a default PackageUpdaterResult is returned, and the caller's own
        // checks then fail.
        if (finished.isEmpty() && !finished.wait(30000))
            return PackageUpdaterResult();
        // QCOMPARE returns from its enclosing function, which must return void; the lambda gives
        // it one, so a second emission is recorded as a failure and the first result is still
        // returned.
        [&] { QCOMPARE(finished.count(), 1); }();
        return finished.first().first().value<PackageUpdaterResult>();
    }

    // Only files are listed, sorted by name, so the directories that some failure rows plant at
    // file paths never appear in the comparisons.
    QStringList storeFiles() const { return QDir(m_dataDir).entryList(QDir::Files, QDir::Name); }

    QStringList serverPaths(const QStringList &names, const QString &area = "downloads") const
    {
        QStringList paths;
        for (const QString &name : names)
            paths << '/' + area + '/' + m_folder + '/' + name;
        return paths;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zolt");
        QCoreApplication::setApplicationName(AppName);
        // The platform folder must be known before serverPaths or any base URL is compared.
        m_folder = PackageUpdateServer::platformFolder();
        m_server.reset(new FtpServer(User, ServerPassword));
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        qputenv("ZOLT_UPDATE_HOST", m_server->host().toUtf8());
        useTestKey();
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }

    void init()
    {
        // A check leaves files in the store, so each test starts with an empty store and an empty
        // server root.
        QDir(m_dataDir).removeRecursively();
        QDir(m_server->root()).removeRecursively();
        QDir().mkpath(m_server->root());
        // Clears the server's request log so that takeDownloads in a test sees only that test's
        // requests.
        m_server->takeDownloads(); // forget earlier requests
    }

    void serverAddress()
    {
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        // The base URL is ftp, then the host from the environment, the area downloads or staging,
        // and the platform folder, ending in a slash.
        QCOMPARE(downloader.getBaseUrl().toString(), "ftp://" + m_server->host() + "/downloads/" + m_folder + "/");
        downloader.setStaging(true);
        QCOMPARE(downloader.getBaseUrl().toString(), "ftp://" + m_server->host() + "/staging/" + m_folder + "/");
        PackageUpdateDownloader sub(AppName, "beta");
        sub.setStaging(false);
        // A non-empty second constructor argument adds a sub-folder below the platform folder.
        QCOMPARE(sub.getBaseUrl().path(), "/downloads/" + m_folder + "/beta/");
        QVERIFY(PackageUpdateServer::isStaging({"ZoltProgrammer", "--update-staging"}));
        // Only the exact flag switches staging on; a form carrying a value does not.
        QVERIFY(!PackageUpdateServer::isStaging({"ZoltProgrammer", "--update-staging=1"}));
#ifdef Q_OS_WIN
        QCOMPARE(m_folder, QStringLiteral("win32"));
#endif
    }

    void freshStoreDownloadsEverything()
    {
        const UpdateRelease p = sample();
        publish(p);
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        QSignalSpy progress(&downloader, &PackageUpdateDownloader::checkProgress);
        const PackageUpdaterResult result = runCheck(downloader);
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        QVERIFY(downloader.isIdle());
        QCOMPARE(result.getReleaseNotes(), QStringLiteral("Faster uploads"));

        // Sorted store names: each device package keeps its .pkg name and signature, and each file
        // package fetched as .pkz is stored as .pkg without a signature. The manifest is kept as
        // .pkm together with .pkm.qz and its signature.
        const QStringList expectedFiles{"000007.pkg", "000007.pkg.sig", "001203.pkg", "001203.pkg.sig",
                                        "ZoltProgrammer.pkg", "ZoltProgrammer.pkm", "ZoltProgrammer.pkm.qz",
                                        "ZoltProgrammer.pkm.qz.sig", "helper.dll.pkg"};
        QCOMPARE(storeFiles(), expectedFiles);
        QVERIFY(readFile(m_dataDir + "/ZoltProgrammer.pkg") == p.app);
        QCOMPARE(readFile(m_dataDir + "/helper.dll.pkg"), p.helper);
        QCOMPARE(readFile(m_dataDir + "/001203.pkg"), p.firmwareA);
        QCOMPARE(readFile(m_dataDir + "/000007.pkg"), p.firmwareB);
        QVERIFY(readFile(m_dataDir + "/ZoltProgrammer.pkm").contains("<releasenotes"));

        // Manifest first, device packages next, file packages from the end of the list.
        // Each file's signature is fetched right after the file.
        const QStringList all = m_server->takeDownloads(true);
        // Five files, each followed by its signature, make ten requests.
        QCOMPARE(all.size(), 10);
        QStringList requested;
        // Odd positions hold the signatures; the loop checks each against the path before it and
        // collects the file paths.
        for (int i = 1; i < all.size(); i += 2) {
            QCOMPARE(all.at(i), all.at(i - 1) + ".sig");
            requested << all.at(i - 1);
        }
        QCOMPARE(requested.first(), serverPaths({"ZoltProgrammer.pkm"}).first());
        // The two device packages may come in either order, so they are compared as a set.
        QCOMPARE(QSet<QString>(requested.begin() + 1, requested.begin() + 3),
                 QSet<QString>({serverPaths({"001203.pkg", "000007.pkg"})[0], serverPaths({"001203.pkg", "000007.pkg"})[1]}));
        QCOMPARE(requested.mid(3), serverPaths({"helper.dll.pkz", "ZoltProgrammer.pkz"}));
        // The store keeps the verified signatures.
        QCOMPARE(readFile(m_dataDir + "/001203.pkg.sig"), signWithTestKey(p.firmwareA));
        // The stored .pkm.qz.sig signs the server's .pkm, which is the compressed form, while the
        // stored .pkm holds the unpacked XML checked above.
        QCOMPARE(readFile(m_dataDir + "/ZoltProgrammer.pkm.qz.sig"), signWithTestKey(readFile(m_server->root() + "/downloads/" + m_folder + "/ZoltProgrammer.pkm")));

        QStringList phases;
        for (const QList<QVariant> &report : progress) {
            // Each progress report carries the phase text first and a percentage from 0 to 100
            // second.
            QVERIFY(report.at(1).toInt() >= 0 && report.at(1).toInt() <= 100);
            if (!phases.contains(report.at(0).toString()))
                phases << report.at(0).toString();
        }
        QVERIFY2(phases.contains("Downloading update manifest"), qPrintable(phases.join('|')));
        QVERIFY2(phases.contains("Downloading file package ZoltProgrammer.pkz"), qPrintable(phases.join('|')));
    }

    void upToDateStoreDownloadsOnlyTheManifest()
    {
        const UpdateRelease p = sample();
        publish(p);
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        QVERIFY(runCheck(downloader).isOk());
        m_server->takeDownloads();

        // Nothing changed on the server, so the second check fetches only the manifest.
        const PackageUpdaterResult again = runCheck(downloader);
        QVERIFY2(again.isOk(), qPrintable(again.getMessage()));
        QCOMPARE(m_server->takeDownloads(), serverPaths({"ZoltProgrammer.pkm"}));

        // One changed package on the server: only that one comes down.
        UpdateRelease changed = p;
        changed.helper = "helper 2";
        publish(changed);
        m_server->takeDownloads();
        QVERIFY(runCheck(downloader).isOk());
        // The changed helper comes down as helper.dll.pkz and replaces the stored helper.dll.pkg.
        QCOMPARE(m_server->takeDownloads(), serverPaths({"ZoltProgrammer.pkm", "helper.dll.pkz"}));
        QCOMPARE(readFile(m_dataDir + "/helper.dll.pkg"), QByteArray("helper 2"));
    }

    void stagingArea()
    {
        // The staging check reads its manifest from the staging area, so the release is published
        // there only.
        publish(sample(), "staging");
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(true);
        const PackageUpdaterResult result = runCheck(downloader);
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        QCOMPARE(m_server->takeDownloads().first(), serverPaths({"ZoltProgrammer.pkm"}, "staging").first());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message"); // a regular expression
        QTest::addColumn<QStringList>("storeAfter");
        // These are the two files that failures() plants before the check, so a failure before any
        // package is saved leaves exactly these.
        const QStringList untouched{"ZoltProgrammer.pkg", "ZoltProgrammer.pkm"};
        // Device packages come before file packages, helper.dll before the application.
        const QStringList devicesSaved =
            QStringList{"000007.pkg", "000007.pkg.sig", "001203.pkg", "001203.pkg.sig"} + untouched;
        // The pattern has no anchors, so "is not retrievable" may appear anywhere in the message.
        QTest::newRow("no manifest on the server") << "no manifest" << "is not retrievable" << untouched;
        QTest::newRow("package missing on the server") << "no package" << "is not retrievable" << devicesSaved;
        QTest::newRow("manifest not compressed")
            << "plain manifest" << "^Update package contains invalid information\\.$" << untouched;
        QTest::newRow("manifest version 3") << "version 3" << "^Unsupported manifest version 3\\.$" << untouched;
        QTest::newRow("package locked with another password")
            << "package password" << "^Unable to save file package helper\\.dll\\.pkz\\.$" << devicesSaved;
        QTest::newRow("device package cannot be written")
            << "device blocked" << "^Unable to save device package (001203|000007)\\.pkg\\.$" << untouched;
        QTest::newRow("file package cannot be written")
            << "pkz blocked" << "^Unable to save file package helper\\.dll\\.pkz\\.$" << devicesSaved;
        // The manifest is saved last. By the time writing it fails, the device packages,
        // helper.dll.pkg and a new ZoltProgrammer.pkg are stored, and the old .pkm was removed to
        // plant the directory.
        QTest::newRow("manifest cannot be written")
            << "pkm blocked" << "^Unable to save update manifest .*ZoltProgrammer\\.pkm\\.$"
            << QStringList{"000007.pkg", "000007.pkg.sig", "001203.pkg", "001203.pkg.sig", "ZoltProgrammer.pkg", "helper.dll.pkg"};
        // The login and unreachable rows match the network error text loosely and
        // case-insensitively.
        QTest::newRow("wrong server password") << "login" << "(?i)log.*in|authentication" << untouched;
        // This row points at port 1 on the local host, where the connection is expected to be
        // refused.
        QTest::newRow("server not reachable") << "unreachable" << "(?i)refused" << untouched;

        // Signatures: whatever is wrong, nothing of that file is stored.
        const QString manifestUnsigned = "^The update manifest ZoltProgrammer\\.pkm is not signed by the maker\\.$";
        // The five manifest rows change only ZoltProgrammer.pkm.sig on the server, in the way
        // failures() reads from the part after the colon.
        QTest::newRow("manifest unsigned") << "ZoltProgrammer.pkm:none" << manifestUnsigned << untouched;
        QTest::newRow("manifest signature cut short") << "ZoltProgrammer.pkm:short" << manifestUnsigned << untouched;
        QTest::newRow("manifest signature too long") << "ZoltProgrammer.pkm:long" << manifestUnsigned << untouched;
        QTest::newRow("manifest signed with another key") << "ZoltProgrammer.pkm:other key" << manifestUnsigned << untouched;
        QTest::newRow("manifest with the signature of another file")
            << "ZoltProgrammer.pkm:other file" << manifestUnsigned << untouched;
        const QString helperUnsigned = "^The update package helper\\.dll\\.pkz is not signed by the maker\\.$";
        QTest::newRow("package unsigned") << "helper.dll.pkz:none" << helperUnsigned << devicesSaved;
        QTest::newRow("package signature cut short") << "helper.dll.pkz:short" << helperUnsigned << devicesSaved;
        QTest::newRow("package signed with another key") << "helper.dll.pkz:other key" << helperUnsigned << devicesSaved;
        QTest::newRow("device packages unsigned")
            << "devices unsigned" << "^The update package (001203|000007)\\.pkg is not signed by the maker\\.$" << untouched;
        // Signed by the maker, but not the files this manifest names.
        QTest::newRow("device packages swapped")
            << "devices swapped" << "^The update package (001203|000007)\\.pkg does not match the update manifest\\.$"
            << untouched;
        // A helper.dll.pkz with other contents and a valid maker signature must still be rejected
        // because it does not match the manifest.
        QTest::newRow("package of an older release")
            << "older package" << "^The update package helper\\.dll\\.pkz does not match the update manifest\\.$"
            << devicesSaved;
    }

    void failures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(QStringList, storeAfter);

        // What an earlier run left: an old manifest and a staged application.
        QVERIFY(writeFile(m_dataDir + "/ZoltProgrammer.pkm", "<m/>"));
        QVERIFY(writeFile(m_dataDir + "/ZoltProgrammer.pkg", "old staged version"));

        UpdateRelease p = sample();
        publish(p);
        // The server-side folder of the published release, where the failure rows edit files in
        // place.
        const QString dir = m_server->root() + "/downloads/" + m_folder + '/';
        // A file changed on the server, signed again by the maker.
        const auto replace = [&](const QString &name, const QByteArray &data) {
            // A fresh maker signature means only the comparison with the manifest can catch the
            // change.
            return writeFile(dir + name, data) && writeFile(dir + name + ".sig", signWithTestKey(data));
        };
        std::unique_ptr<FtpServer> other;
        QByteArray savedHost;
        QString error;
        // Rows of the form file:how name a server file and change only its signature; all other
        // rows are matched by full name below.
        if (failure.contains(':')) {
            const QString name = failure.section(':', 0, 0);
            const QString how = failure.section(':', 1);
            const QString signature = dir + name + ".sig";
            // short keeps 63 bytes, long adds one zero byte, other key signs the same data with a
            // second test key, and other file puts helper.dll.pkz's valid signature in place.
            if (how == "none")
                QVERIFY(QFile::remove(signature));
            else if (how == "short")
                QVERIFY(writeFile(signature, readFile(signature).left(63)));
            else if (how == "long")
                QVERIFY(writeFile(signature, readFile(signature) + '\0'));
            else if (how == "other key")
                QVERIFY(writeFile(signature, signWithTestKey(readFile(dir + name), "intruder")));
            else if (how == "other file")
                QVERIFY(QFile::remove(signature) && QFile::copy(dir + "helper.dll.pkz.sig", signature));
        } else if (failure == "devices unsigned") {
            QVERIFY(QFile::remove(dir + "001203.pkg.sig") && QFile::remove(dir + "000007.pkg.sig"));
        } else if (failure == "devices swapped") {
            // Each device package gets the other's contents with a valid signature, so both are
            // signed, yet neither matches the manifest.
            QVERIFY(replace("001203.pkg", p.firmwareB) && replace("000007.pkg", p.firmwareA));
        } else if (failure == "older package") {
            QVERIFY(replace("helper.dll.pkz", packageArchive("helper.dll", "helper 0", PackageAppData::PackagePassword, &error)));
        } else if (failure == "no manifest") {
            QVERIFY(QFile::remove(dir + "ZoltProgrammer.pkm"));
        } else if (failure == "no package") {
            QVERIFY(QFile::remove(dir + "helper.dll.pkz"));
        } else if (failure == "plain manifest") {
            QVERIFY(replace("ZoltProgrammer.pkm", "<manifest/>"));
        } else if (failure == "version 3") {
            // Compressed and signed, this manifest passes unpacking and the signature check and
            // fails only on its version.
            QVERIFY(replace("ZoltProgrammer.pkm", qCompress(R"(<m><version Value="3"/></m>)")));
        } else if (failure == "package password") {
            // The archive is locked with a password other than PackageAppData::PackagePassword,
            // and the expected message reports it as unable to save.
            QVERIFY(replace("helper.dll.pkz", packageArchive("helper.dll", p.helper, "other", &error)));
        } else if (failure == "device blocked") {
            // A non-empty directory stands where each device package would be written, so saving
            // it fails.
            QVERIFY(QDir().mkpath(m_dataDir + "/001203.pkg/x"));
            QVERIFY(QDir().mkpath(m_dataDir + "/000007.pkg/x"));
        } else if (failure == "pkz blocked") {
            QVERIFY(QDir().mkpath(m_dataDir + "/helper.dll.pkz/x"));
        } else if (failure == "pkm blocked") {
            // The planted old manifest must go first so that a directory can take its path.
            QVERIFY(QFile::remove(m_dataDir + "/ZoltProgrammer.pkm"));
            QVERIFY(QDir().mkpath(m_dataDir + "/ZoltProgrammer.pkm/x"));
        } else if (failure == "login") {
            // This server expects a different password, so the login is refused.
            other.reset(new FtpServer(User, "another password"));
            QVERIFY2(other->isRunning(), qPrintable(other->errorString()));
            savedHost = qgetenv("ZOLT_UPDATE_HOST");
            qputenv("ZOLT_UPDATE_HOST", other->host().toUtf8());
        } else if (failure == "unreachable") {
            savedHost = qgetenv("ZOLT_UPDATE_HOST");
            qputenv("ZOLT_UPDATE_HOST", "127.0.0.1:1");
        }

        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        const PackageUpdaterResult result = runCheck(downloader);
        // Restored before the assertions, which return early on failure; savedHost stays empty for
        // rows that never changed it.
        if (!savedHost.isEmpty())
            qputenv("ZOLT_UPDATE_HOST", savedHost);

        QVERIFY(!result.isOk());
        QVERIFY2(QRegularExpression(message).match(result.getMessage()).hasMatch(), qPrintable(result.getMessage()));
        QVERIFY(downloader.isIdle());
        QCOMPARE(storeFiles(), storeAfter);
        // The application staged before stays, unless the check got past it.
        if (failure != "pkm blocked")
            QCOMPARE(readFile(m_dataDir + "/ZoltProgrammer.pkg"), QByteArray("old staged version"));
        // Where the old manifest is still listed it must be unchanged, so a failed check does not
        // overwrite it.
        if (storeAfter.contains("ZoltProgrammer.pkm"))
            QCOMPARE(readFile(m_dataDir + "/ZoltProgrammer.pkm"), QByteArray("<m/>"));
        // The lock is free again.
        QVERIFY(PackageUpdateLock::tryLock());
        PackageUpdateLock::unlock();
    }

    void lockHeldElsewhere()
    {
        publish(sample());
        QProcess holder;
        // ZOLT_LOCK_HOLDER is a path set at build time to a helper program that prints LOCKED once
        // it holds the update lock.
        holder.start(QStringLiteral(ZOLT_LOCK_HOLDER), QStringList());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("LOCKED"));

        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        PackageUpdaterResult result = runCheck(downloader);
        QCOMPARE(result.getMessage(), QStringLiteral("Update packages are currently in use."));
        // The check is refused before any request, so the server log stays empty.
        QVERIFY(m_server->takeDownloads().isEmpty());
        QVERIFY(downloader.isIdle());
        // The offline check is refused too while the lock is held elsewhere.
        result = runCheck(downloader, false);
        QCOMPARE(result.getMessage(), QStringLiteral("Update packages are currently in use."));

#ifdef Q_OS_UNIX
        // A holder that dies without letting go leaves its segment behind;
        // the next check clears it.
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        result = runCheck(downloader);
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
#else
        // Elsewhere the holder is let finish by closing its input, and it must exit within 5 s
        // before the next test.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
#endif
    }

    void secondCheckInThisProcess()
    {
        publish(sample());
        PackageUpdateDownloader first(AppName, QString());
        first.setStaging(false);
        QSignalSpy firstFinished(&first, &PackageUpdateDownloader::checkFinished);
        // The first check is started but not waited for, so it still holds the lock when the
        // second starts in the same process.
        first.checkOnline();
        PackageUpdateDownloader second(AppName, QString());
        QCOMPARE(runCheck(second).getMessage(), QStringLiteral("Update packages are currently in use."));
        // The refused second check does not disturb the first, which still completes successfully.
        QVERIFY(firstFinished.wait(30000));
        QVERIFY(firstFinished.first().first().value<PackageUpdaterResult>().isOk());
    }

    void abortDuringDownload()
    {
        // A slow server, so that the download is caught while it runs.
        SlowServer slow(this);
        // SlowServer is already in place, so the publish below uploads to the throttled server.
        QVERIFY2(slow.server.isRunning(), qPrintable(slow.server.errorString()));
        publish(slowSample());
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        QSignalSpy finished(&downloader, &PackageUpdateDownloader::checkFinished);
        downloader.checkOnline();
        // A status naming ZoltProgrammer.pkz shows the application package, the last one fetched,
        // is downloading.
        QTRY_VERIFY_WITH_TIMEOUT(downloader.getStatus().contains("ZoltProgrammer.pkz"), 20000);
        QVERIFY(finished.isEmpty());
        downloader.abort();
        // abort may emit checkFinished at once; otherwise up to 10 s are allowed.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        const PackageUpdaterResult result = finished.first().first().value<PackageUpdaterResult>();
        QVERIFY(!result.isOk());
        QVERIFY2(result.getMessage().contains("cancel", Qt::CaseInsensitive), qPrintable(result.getMessage()));
        QVERIFY(downloader.isIdle());
        // Neither the partial package nor an unpacked application is left in the store.
        QVERIFY(!storeFiles().contains("ZoltProgrammer.pkz"));
        QVERIFY(!storeFiles().contains("ZoltProgrammer.pkg"));
        QVERIFY(PackageUpdateLock::tryLock());
        PackageUpdateLock::unlock();
    }

    void destroyedDuringDownload()
    {
        SlowServer slow(this);
        QVERIFY2(slow.server.isRunning(), qPrintable(slow.server.errorString()));
        publish(slowSample());
        auto *pDownloader = new PackageUpdateDownloader(AppName, QString());
        pDownloader->setStaging(false);
        QSignalSpy finished(pDownloader, &PackageUpdateDownloader::checkFinished);
        pDownloader->checkOnline();
        QTRY_VERIFY_WITH_TIMEOUT(pDownloader->getStatus().contains("ZoltProgrammer.pkz"), 20000);
        // Deleting the downloader mid-transfer must emit no checkFinished, leave no partial file
        // and free the lock.
        delete pDownloader;
        QVERIFY(finished.isEmpty());
        QVERIFY(!storeFiles().contains("ZoltProgrammer.pkz"));
        QVERIFY(PackageUpdateLock::tryLock());
        PackageUpdateLock::unlock();
    }

    void progressWithoutTotalIsSilent()
    {
        PackageUpdateDownloader downloader(AppName, QString());
        QSignalSpy progress(&downloader, &PackageUpdateDownloader::checkProgress);
        // A total of 0 gives no report, since no percentage can be derived.
        downloader.onDownloadProgress(10, 0);
        QVERIFY(progress.isEmpty());
        // 3000000000 of 4000000000 is 75%; both numbers exceed the signed 32-bit range, and the
        // report must still be 75.
        downloader.onDownloadProgress(3000000000LL, 4000000000LL); // past 32 bits
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.first().at(1).toInt(), 75);
        // No size from the server: -1, a busy indicator, never a negative percentage.
        downloader.onDownloadProgress(5000, -1);
        QCOMPARE(progress.count(), 2);
        QCOMPARE(progress.last().at(1).toInt(), -1);
    }

    void serverWithoutSizes()
    {
        // --no-size makes the server withhold file sizes.
        FtpServer noSizes(User, ServerPassword, 200000, {"--no-size"}); // slow enough for reports mid-file
        QVERIFY2(noSizes.isRunning(), qPrintable(noSizes.errorString()));
        // The previous host is saved so that later tests use the regular server again.
        const QByteArray savedHost = qgetenv("ZOLT_UPDATE_HOST");
        qputenv("ZOLT_UPDATE_HOST", noSizes.host().toUtf8());
        QString error;
        QVERIFY2(slowSample().publish(noSizes, "downloads", &error), qPrintable(error));
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        QSignalSpy progress(&downloader, &PackageUpdateDownloader::checkProgress);
        const PackageUpdaterResult result = runCheck(downloader);
        qputenv("ZOLT_UPDATE_HOST", savedHost);
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        // While the size is unknown: -1 (busy); Qt reports 100% once a file is in.
        int unknown = 0;
        for (const QList<QVariant> &report : progress) {
            const int percent = report.at(1).toInt();
            // Without a size only -1 and a final 100 may appear, never another percentage.
            QVERIFY2(percent == -1 || percent == 100, qPrintable(QString::number(percent)));
            unknown += percent == -1 ? 1 : 0;
        }
        // At least one busy report shows that progress was reported while sizes were unknown.
        QVERIFY(unknown > 0);
    }

    void serverThatStopsAnswering_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("accepts and never greets") << "silent";
        QTest::newRow("stalls in the middle of a transfer") << "stalling";
    }

    void serverThatStopsAnswering()
    {
        QFETCH(QString, server);
        QVERIFY(writeFile(m_dataDir + "/ZoltProgrammer.pkg", "old staged version"));
        QTcpServer silent;
        QList<QTcpSocket *> held; // accepted, never answered
        // Accepted sockets are kept open and never written to, so the client waits for a greeting
        // that does not come.
        connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
        std::unique_ptr<FtpServer> stalling;
        QString host;
        if (server == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        } else {
            // The stalling server stops answering partway through, at the point its option gives;
            // the test expects this while ZoltProgrammer.pkz is downloading.
            stalling.reset(new FtpServer(User, ServerPassword, 0, {"--stall-after", "20000"}));
            QVERIFY2(stalling->isRunning(), qPrintable(stalling->errorString()));
            QString error;
            QVERIFY2(slowSample().publish(*stalling, "downloads", &error), qPrintable(error));
            host = stalling->host();
        }
        const QByteArray savedHost = qgetenv("ZOLT_UPDATE_HOST");
        qputenv("ZOLT_UPDATE_HOST", host.toUtf8());
        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        // A 1500 ms limit on silence, which the expected message reports as 2 seconds.
        downloader.setTimeout(1500);
        QElapsedTimer clock;
        clock.start();
        const PackageUpdaterResult result = runCheck(downloader);
        const qint64 elapsed = clock.elapsed();
        qputenv("ZOLT_UPDATE_HOST", savedHost);

        QVERIFY(!result.isOk());
        QCOMPARE(result.getMessage(), QStringLiteral("The update server did not answer within 2 seconds."));
        // Under 15 s shows the timeout ended the check, not the 30 s wait in runCheck.
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
        if (server == "silent")
            QVERIFY(!held.isEmpty());
        else
            QVERIFY(downloader.getStatus().contains("ZoltProgrammer.pkz"));
        QVERIFY(downloader.isIdle());
        QVERIFY(!storeFiles().contains("ZoltProgrammer.pkz"));
        // The staged application written before the check survives the timeout.
        QCOMPARE(readFile(m_dataDir + "/ZoltProgrammer.pkg"), QByteArray("old staged version"));

        // The lock is free: a later check runs, against a server that answers.
        publish(sample());
        // The same downloader runs again, now that ZOLT_UPDATE_HOST points back at the regular
        // server.
        const PackageUpdaterResult later = runCheck(downloader);
        QVERIFY2(later.isOk(), qPrintable(later.getMessage()));
        qDeleteAll(held);
    }

    void noHostOrKeyNoCheck_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("no public key") << "key";
        QTest::newRow("no host") << "host";
        QTest::newRow("a key that is no key") << "bad key";
    }

    void noHostOrKeyNoCheck()
    {
        QFETCH(QString, missing);
        // The listener stands in for a server: any connection it counts means the check went ahead
        // despite the missing host or key.
        QTcpServer listener;
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, [&] { ++connections; });
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QByteArray savedHost = qgetenv("ZOLT_UPDATE_HOST");
        const QByteArray savedKey = qgetenv("ZOLT_UPDATE_PUBLIC_KEY");
        qputenv("ZOLT_UPDATE_HOST", QStringLiteral("127.0.0.1:%1").arg(listener.serverPort()).toUtf8());
        if (missing == "key")
            qunsetenv("ZOLT_UPDATE_PUBLIC_KEY");
        else if (missing == "host")
            qunsetenv("ZOLT_UPDATE_HOST");
        else
            qputenv("ZOLT_UPDATE_PUBLIC_KEY", "0123456789abcdef");
        // When the build carries its own key or host, removing the variable does not disable
        // checks, so the row is skipped after the environment is restored.
        const bool builtIn = missing == "key" ? !PackageUpdateServer::publicKey().isEmpty()
                                              : missing == "host" && !PackageUpdateServer::host().isEmpty();

        PackageUpdateDownloader downloader(AppName, QString());
        downloader.setStaging(false);
        const PackageUpdaterResult result = runCheck(downloader);
        // A connection would arrive well within 300 ms, so a zero count afterwards means none was
        // attempted.
        QTest::qWait(300); // a connection would arrive by now
        qputenv("ZOLT_UPDATE_HOST", savedHost);
        qputenv("ZOLT_UPDATE_PUBLIC_KEY", savedKey);
        if (builtIn)
            QSKIP("this build has its own update host or key");

        // No connection, no store files and a free lock: the check stops before both the network
        // and the store.
        QCOMPARE(result.getMessage(), QStringLiteral("Update checks are not set up in this build."));
        QCOMPARE(connections, 0);
        QVERIFY(downloader.isIdle());
        QVERIFY(storeFiles().isEmpty());
        QVERIFY(PackageUpdateLock::tryLock());
        PackageUpdateLock::unlock();
    }

    void offlineCheck()
    {
        PackageUpdateDownloader downloader(AppName, QString());
        // Offline with an empty store, the message points to an online check or the maker's web
        // address.
        PackageUpdaterResult result = runCheck(downloader, false);
        QCOMPARE(result.getMessage(), "Update information not available. Check for updates online or visit "
                                          + PackageUpdateServer::makerWebAddress() + ".");
        // An empty manifest file is present but invalid.
        QVERIFY(writeFile(m_dataDir + "/ZoltProgrammer.pkm", QByteArray()));
        result = runCheck(downloader, false);
        QCOMPARE(result.getMessage(),
                 "Invalid update information. Check for updates online or visit " + PackageUpdateServer::makerWebAddress() + ".");
        // The offline check reads the stored .pkm as plain XML, whereas the online check requires
        // the compressed form from the server.
        QVERIFY(writeFile(m_dataDir + "/ZoltProgrammer.pkm", R"(<m><app MajorVersion="3" MinorVersion="4" Checksum="1"/></m>)"));
        result = runCheck(downloader, false);
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        QCOMPARE(result.getMinorVersion(), 4);
        // Offline checks make no server requests.
        QVERIFY(m_server->takeDownloads().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PackageUpdateDownloader)
#include "tst_packageupdatedownloader.moc"
