#include "UpdateTestTools.h"

#include <QDir>
#include <QProcess>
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
    QTemporaryDir m_dir;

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
        if (!process.waitForFinished(30000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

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
        QVERIFY(sodium_init() >= 0);
        QVERIFY(m_dir.isValid());
    }

    void keygenSignVerify()
    {
        const Run keygen = sign({"keygen", "--key", "maker.key"});
        QCOMPARE(keygen.exitCode, 0);
        const QRegularExpressionMatch match = QRegularExpression("Public key: ([0-9a-f]{64})\n").match(keygen.out);
        QVERIFY2(match.hasMatch(), qPrintable(keygen.out));
        const QByteArray publicKey = QByteArray::fromHex(match.captured(1).toLatin1());
        QVERIFY(keygen.out.contains("-DZOLT_UPDATE_PUBLIC_KEY=" + match.captured(1)));
        // The secret key is libsodium's: its second half is the public key.
        const QByteArray secretKey = readFile(m_dir.filePath("maker.key"));
        QCOMPARE(secretKey.size(), int(crypto_sign_SECRETKEYBYTES));
        QCOMPARE(secretKey.mid(32), publicKey);
        // Readable by the maker only.
        const QFile::Permissions permissions = QFile::permissions(m_dir.filePath("maker.key"));
        QVERIFY(permissions & QFile::ReadOwner);
        QCOMPARE(int(permissions & 0x0077), 0);

        // A second keygen never overwrites the key.
        const Run again = sign({"keygen", "--key", "maker.key"});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("never overwritten"), qPrintable(again.err));
        QCOMPARE(readFile(m_dir.filePath("maker.key")), secretKey);

        const QByteArray package = sampleData(100000, 3);
        QVERIFY(writeFile(m_dir.filePath("ZoltProgrammer.pkz"), package));
        QVERIFY(writeFile(m_dir.filePath("001203.pkg"), "firmware"));
        const Run signing = sign({"sign", "--key", "maker.key", "ZoltProgrammer.pkz", "001203.pkg"});
        QCOMPARE(signing.exitCode, 0);
        const QByteArray signature = readFile(m_dir.filePath("ZoltProgrammer.pkz.sig"));
        QVERIFY(sodiumVerifies(package, signature, publicKey));
        QVERIFY(sodiumVerifies("firmware", readFile(m_dir.filePath("001203.pkg.sig")), publicKey));
        QVERIFY(!sodiumVerifies(package + 'x', signature, publicKey));

        const Run verify = sign({"verify", "--public-key", match.captured(1), "ZoltProgrammer.pkz", "001203.pkg"});
        QCOMPARE(verify.exitCode, 0);
        QCOMPARE(verify.out, QStringLiteral("ZoltProgrammer.pkz: signature OK\n001203.pkg: signature OK\n"));

        // A changed file, or another key, fails.
        QVERIFY(writeFile(m_dir.filePath("001203.pkg"), "firmware, changed"));
        const Run changed = sign({"verify", "--public-key", match.captured(1), "ZoltProgrammer.pkz", "001203.pkg"});
        QCOMPARE(changed.exitCode, 1);
        QVERIFY(changed.out.contains("001203.pkg: NOT signed with this key"));
        const Run otherKey = sign({"verify", "--public-key", QString(testPublicKey().toHex()), "ZoltProgrammer.pkz"});
        QCOMPARE(otherKey.exitCode, 1);
    }

    void manifestHelpers()
    {
        QVERIFY(writeFile(m_dir.filePath("ZoltProgrammer"), "the program"));
        const Run checksum = sign({"checksum", "ZoltProgrammer"});
        QCOMPARE(checksum.exitCode, 0);
        QCOMPARE(checksum.out, QString::number(crc32Of("the program")) + "  ZoltProgrammer\n");

        const QByteArray manifest = "<manifest><version Value=\"2\"/></manifest>\n";
        QVERIFY(writeFile(m_dir.filePath("manifest.xml"), manifest));
        QCOMPARE(sign({"compress", "manifest.xml", "ZoltProgrammer.pkm"}).exitCode, 0);
        QCOMPARE(qUncompress(readFile(m_dir.filePath("ZoltProgrammer.pkm"))), manifest);
    }

    void usageErrors()
    {
        QCOMPARE(sign({}).exitCode, 2);
        QCOMPARE(sign({"frobnicate"}).exitCode, 2);
        QCOMPARE(sign({"sign", "--key", "maker.key"}).exitCode, 2);
        QCOMPARE(sign({"sign", "--key", "missing.key", "x"}).exitCode, 1);
        QCOMPARE(sign({"verify", "--public-key", "1234", "x"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(tst_ZoltSign)
#include "tst_zoltsign.moc"
