/*
 * Runs the external signing tool, whose path is built in as ZOLT_SIGN, as a child process and
 * checks its keygen, sign, verify, checksum and compress commands against libsodium and Qt
 * directly. sign() is the shared runner. keygenSignVerify, manifestHelpers and usageErrors all run
 * in m_dir, so files written by an earlier test function are still there for a later one.
 * publishedReleaseIsInstalled works in its own folder instead: it serves the signed files from a
 * local FTP server, lets the downloader stage them and then lets the updater window install them.
 * initTestCase must run first, because sodium_init has to come before any libsodium call.
 */
#include "FtpServer.h"
#include "KAVUpdaterWindow.h"
#include "PackageAppData.h"
#include "PackageUpdateDownloader.h"
#include "PackageUpdateServer.h"
#include "UpdateTestTools.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace UpdateTestTools;

// The maker's signing tool, run as the maker runs it; its keys and
// signatures are checked with libsodium directly.
class tst_ZoltSign : public QObject
{
    Q_OBJECT

private:
    // Working folder for every sign() run; keygenSignVerify creates maker.key here, and
    // usageErrors runs in the same folder afterwards.
    QTemporaryDir m_dir;

    // Result of one tool run; exitCode stays -1 unless the process finished within the timeout and
    // exited normally, so a hang or crash never reads as success (0), failure (1) or a usage error
    // (2).
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run sign(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(ZOLT_SIGN), arguments);
        Run run;
        // On timeout the run is returned with exitCode -1 and empty out and err.
        if (!process.waitForFinished(30000))
            return run;
        // exitCode() is meaningful only after a normal exit, so a crash is mapped to -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Checks both lengths before calling libsodium, because crypto_sign_verify_detached reads
    // exactly crypto_sign_BYTES and crypto_sign_PUBLICKEYBYTES bytes from the pointers it is
    // given; a wrong-length file therefore yields false. The result is true only when libsodium
    // returns 0.
    static bool sodiumVerifies(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
    {
        return signature.size() == crypto_sign_BYTES && publicKey.size() == crypto_sign_PUBLICKEYBYTES
               && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                              reinterpret_cast<const unsigned char *>(data.constData()),
                                              quint64(data.size()),
                                              reinterpret_cast<const unsigned char *>(publicKey.constData()))
                      == 0;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zolt");
        QCoreApplication::setApplicationName("ZoltProgrammer");
        // sodium_init returns 0, or 1 if it was already initialised, and a negative value on
        // failure.
        QVERIFY(sodium_init() >= 0);
        QVERIFY(m_dir.isValid());
    }

    void keygenSignVerify()
    {
        const Run keygen = sign({"keygen", "--key", "maker.key"});
        QCOMPARE(keygen.exitCode, 0);
        // The public key is printed as 64 lowercase hex digits (32 bytes) followed by a newline;
        // the captured text is later passed back to verify unchanged.
        const QRegularExpressionMatch match = QRegularExpression("Public key: ([0-9a-f]{64})\n").match(keygen.out);
        QVERIFY2(match.hasMatch(), qPrintable(keygen.out));
        const QByteArray publicKey = QByteArray::fromHex(match.captured(1).toLatin1());
        // keygen also prints a build define that carries the same hex key.
        QVERIFY(keygen.out.contains("-DZOLT_UPDATE_PUBLIC_KEY=" + match.captured(1)));
        // The secret key is libsodium's: its second half is the public key.
        const QByteArray secretKey = readFile(m_dir.filePath("maker.key"));
        QCOMPARE(secretKey.size(), int(crypto_sign_SECRETKEYBYTES));
        QCOMPARE(secretKey.mid(32), publicKey);
        // Readable by the maker only.
        const QFile::Permissions permissions = QFile::permissions(m_dir.filePath("maker.key"));
        QVERIFY(permissions & QFile::ReadOwner);
        // 0x0077 covers every group and other bit of QFile::Permissions (read, write and execute
        // for each), so the key file must grant nothing beyond its owner.
        QCOMPARE(int(permissions & 0x0077), 0);

        // A second keygen never overwrites the key.
        const Run again = sign({"keygen", "--key", "maker.key"});
        // Exit code 1 is a runtime refusal, as opposed to 2 for the usage errors in usageErrors.
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("never overwritten"), qPrintable(again.err));
        // The key file is compared byte for byte, which shows the refused run left it as it was.
        QCOMPARE(readFile(m_dir.filePath("maker.key")), secretKey);

        const QByteArray package = sampleData(100000, 3);
        QVERIFY(writeFile(m_dir.filePath("ZoltProgrammer.pkz"), package));
        QVERIFY(writeFile(m_dir.filePath("001203.pkg"), "firmware"));
        // One run signs several files, and each one gets a detached signature beside it named
        // after the file with .sig appended.
        const Run signing = sign({"sign", "--key", "maker.key", "ZoltProgrammer.pkz", "001203.pkg"});
        QCOMPARE(signing.exitCode, 0);
        const QByteArray signature = readFile(m_dir.filePath("ZoltProgrammer.pkz.sig"));
        QVERIFY(sodiumVerifies(package, signature, publicKey));
        QVERIFY(sodiumVerifies("firmware", readFile(m_dir.filePath("001203.pkg.sig")), publicKey));
        // Appending a single byte must break the signature, which shows that it covers the whole
        // content.
        QVERIFY(!sodiumVerifies(package + 'x', signature, publicKey));

        // verify takes the public key as hex and prints one line per file, in argument order.
        const Run verify = sign({"verify", "--public-key", match.captured(1), "ZoltProgrammer.pkz", "001203.pkg"});
        QCOMPARE(verify.exitCode, 0);
        QCOMPARE(verify.out, QStringLiteral("ZoltProgrammer.pkz: signature OK\n001203.pkg: signature OK\n"));

        // A changed file, or another key, fails.
        QVERIFY(writeFile(m_dir.filePath("001203.pkg"), "firmware, changed"));
        const Run changed = sign({"verify", "--public-key", match.captured(1), "ZoltProgrammer.pkz", "001203.pkg"});
        // The exit code is 1 once any listed file fails.
        QCOMPARE(changed.exitCode, 1);
        QVERIFY(changed.out.contains("001203.pkg: NOT signed with this key"));
        // testPublicKey() from the test tools is not the key just generated, so even the untouched
        // package fails.
        const Run otherKey = sign({"verify", "--public-key", QString(testPublicKey().toHex()), "ZoltProgrammer.pkz"});
        QCOMPARE(otherKey.exitCode, 1);
    }

    void manifestHelpers()
    {
        QVERIFY(writeFile(m_dir.filePath("ZoltProgrammer"), "the program"));
        const Run checksum = sign({"checksum", "ZoltProgrammer"});
        QCOMPARE(checksum.exitCode, 0);
        // checksum prints the file's CRC-32 in decimal, two spaces, then the file name, and the
        // value must equal crc32Of from the test tools.
        QCOMPARE(checksum.out, QString::number(crc32Of("the program")) + "  ZoltProgrammer\n");

        const QByteArray manifest = "<manifest><version Value=\"2\"/></manifest>\n";
        QVERIFY(writeFile(m_dir.filePath("manifest.xml"), manifest));
        QCOMPARE(sign({"compress", "manifest.xml", "ZoltProgrammer.pkm"}).exitCode, 0);
        // qUncompress restoring the original bytes shows that compress writes Qt's qCompress
        // format.
        QCOMPARE(qUncompress(readFile(m_dir.filePath("ZoltProgrammer.pkm"))), manifest);
    }

    // The README's "Publishing an update", step by step: key, package,
    // manifest, signatures, server; the program stages it, the updater installs.
    void publishedReleaseIsInstalled()
    {
        QTemporaryDir work;
        // Its output, or "FAILED".
        const auto tool = [&](const QStringList &arguments, const QString &folder) {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(QStringLiteral(ZOLT_SIGN), arguments);
            const bool ok = process.waitForFinished(30000) && process.exitCode() == 0;
            return ok ? QString::fromUtf8(process.readAllStandardOutput()) : QStringLiteral("FAILED");
        };
        const QString keygen = tool({"keygen", "--key", "zolt-update.key"}, work.path());
        const QString publicKey = QRegularExpression("Public key: ([0-9a-f]{64})").match(keygen).captured(1);
        QVERIFY2(!publicKey.isEmpty(), qPrintable(keygen));

        // The release: the new program, zipped with the package password.
        const QByteArray program = "#!/bin/sh\necho version 3.2\n";
        QVERIFY(writeFile(work.filePath("release/ZoltProgrammer"), program));
        // Local FTP server from the test tools; the downloader is pointed at it through
        // ZOLT_UPDATE_HOST below.
        FtpServer server("k5930417", "pqmvx8ka");
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // The release files go under downloads/ plus the platform folder of the server root, which
        // is where this test expects the downloader to look.
        const QString folder = server.root() + "/downloads/" + PackageUpdateServer::platformFolder();
        QVERIFY(QDir().mkpath(folder));
        QString error;
        // The archive is encrypted with PackageAppData::PackagePassword through zip's -P option
        // and holds the program under its bare name, relative to release/.
        QVERIFY2(zip(work.filePath("release"), {"-P", PackageAppData::PackagePassword, folder + "/ZoltProgrammer.pkz", "ZoltProgrammer"}, &error),
                 qPrintable(error));
        // section(' ', 0, 0) keeps only the decimal CRC that comes before the two spaces.
        const QString checksum = tool({"checksum", "ZoltProgrammer"}, work.filePath("release")).section(' ', 0, 0);
        QVERIFY(writeFile(work.filePath("manifest.xml"),
                          QStringLiteral("<manifest><version Value=\"2\"/><app MajorVersion=\"3\" MinorVersion=\"2\" "
                                         "Checksum=\"%1\"/><releasenotes Value=\"Faster uploads\"/></manifest>\n")
                              .arg(checksum)
                              .toUtf8()));
        // compress prints nothing on success, so an empty string means it worked and "FAILED"
        // means it did not.
        QCOMPARE(tool({"compress", "manifest.xml", folder + "/ZoltProgrammer.pkm"}, work.path()), QString());
        // sign runs inside the served folder, so the .sig files land beside the files they cover;
        // it prints each signature file name on its own line.
        QCOMPARE(tool({"sign", "--key", work.filePath("zolt-update.key"), "ZoltProgrammer.pkm", "ZoltProgrammer.pkz"}, folder),
                 QStringLiteral("ZoltProgrammer.pkm.sig\nZoltProgrammer.pkz.sig\n"));
        QCOMPARE(tool({"verify", "--public-key", publicKey, "ZoltProgrammer.pkm", "ZoltProgrammer.pkz"}, folder),
                 QStringLiteral("ZoltProgrammer.pkm: signature OK\nZoltProgrammer.pkz: signature OK\n"));

        // The program built with that key stages it...
        qputenv("ZOLT_UPDATE_HOST", server.host().toUtf8());
        qputenv("ZOLT_UPDATE_PUBLIC_KEY", publicKey.toLatin1());
        QTemporaryDir installed;
        // The installed copy reports version 3.1, so the manifest's 3.2 is newer.
        QVERIFY(writeFile(installed.filePath(UpdaterAppData::executableName("ZoltProgrammer")), "#!/bin/sh\necho version 3.1\n"));
        PackageUpdateDownloader downloader("ZoltProgrammer", QString());
        downloader.setStaging(false);
        // The spy exists before checkOnline is called, so the checkFinished emission cannot be
        // missed.
        QSignalSpy finished(&downloader, &PackageUpdateDownloader::checkFinished);
        downloader.checkOnline();
        QVERIFY(finished.wait(30000));
        // The first argument of the first emission carries the check result.
        const PackageUpdaterResult result = finished.first().first().value<PackageUpdaterResult>();
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        PackageAppData store("ZoltProgrammer", QString());
        store.setApplicationDirectory(installed.path());
        // Called with 3 and 1, the version of the copy installed above.
        QVERIFY(store.isUpdateReady(3, 1));

        // ...and the updater installs it.
        KAVUpdaterWindow window(installed.path(), store.getDataDirectory());
        window.show();
        // The install happens within this click, so the label can be checked straight after it.
        QTest::mouseClick(window.getNextButton(), Qt::LeftButton);
        QCOMPARE(window.getLabel()->text(), QStringLiteral("Update completed!"));
        QCOMPARE(readFile(window.getExecutablePath()), program);
    }

    void usageErrors()
    {
        // Exit code 2 covers the usage errors: no command, an unknown command, sign without files,
        // and verify with a key that is not 64 hex digits. A key file that does not exist is a
        // runtime failure, exit code 1.
        QCOMPARE(sign({}).exitCode, 2);
        QCOMPARE(sign({"frobnicate"}).exitCode, 2);
        QCOMPARE(sign({"sign", "--key", "maker.key"}).exitCode, 2);
        QCOMPARE(sign({"sign", "--key", "missing.key", "x"}).exitCode, 1);
        QCOMPARE(sign({"verify", "--public-key", "1234", "x"}).exitCode, 2);
    }
};

QTEST_MAIN(tst_ZoltSign)
#include "tst_zoltsign.moc"
