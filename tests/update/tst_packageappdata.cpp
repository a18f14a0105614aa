/*
 * Tests PackageAppData, the per-application update store. The tests cover where the store keeps
 * manifests, downloads, staged files and device packages, and how it checksums files. They also
 * cover how it unpacks password-protected packages without leaving partial files, and when it
 * reports an update ready. init() empties the store folder and a temporary application folder
 * before each test. initTestCase() installs the test public key so signatures made with
 * signWithTestKey() verify.
 */
#include "PackageAppData.h"
#include "PackageUpdateServer.h"
#include "UpdateTestTools.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>


using namespace UpdateTestTools;

namespace {

const QString AppName = QStringLiteral("ZoltProgrammer");
// Checksum 0 here; tests that unpack copy the entry and set the CRC-32 of the content they zip.
const PackageEntry AppPackage{AppName, true, 0};
const PackageEntry HelperPackage{QStringLiteral("helper.dll"), false, 0};

// A manifest for the application whose staged file holds appContent.
QByteArray manifest(int major, int minor, const QByteArray &appContent = "v3.2", const QByteArray &extra = {})
{
    // Version 2 format with just the app element, its checksum the CRC-32 of appContent; extra is
    // spliced in before the closing tag, e.g. a file element for a second package.
    return QStringLiteral(R"(<m><version Value="2"/><app MajorVersion="%1" MinorVersion="%2" Checksum="%3"/>)")
               .arg(major)
               .arg(minor)
               .arg(crc32Of(appContent))
               .toLatin1()
           + extra + "</m>";
}

} // namespace

Q_DECLARE_METATYPE(PackageEntry)

class tst_PackageAppData : public QObject
{
    Q_OBJECT

private:
    // Used as the application folder by the update-ready tests, through setApplicationDirectory().
    QTemporaryDir m_appDir;
    QString m_dataDir;

    // A package as the server holds it: the file zipped with the password.
    QString makePackage(const PackageAppData &store, const PackageEntry &entry, const QByteArray &content,
                        const QString &password = PackageAppData::PackagePassword)
    {
        QTemporaryDir dir;
        const QString fileName = store.packageFileName(entry);
        writeFile(dir.filePath(fileName), content);
        QString error;
        // The archive goes straight to the store's download path and holds one entry under the
        // package file name; a zip failure only warns, so the test then fails on its own checks.
        if (!zip(dir.path(), {"-P", password, store.getDownloadPath(entry), fileName}, &error))
            qWarning("%s", qPrintable(error));
        // Returned so a caller can move the archive, as the entry-missing case does.
        return store.getDownloadPath(entry);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zolt");
        QCoreApplication::setApplicationName(AppName);
        QVERIFY(m_appDir.isValid());
        // Sets the key for the whole run; a test that replaces it restores it with useTestKey() at
        // its end.
        useTestKey();
    }

    void init()
    {
        // The location depends on the organization and application names set in initTestCase(), so
        // it ends in /Zolt/ZoltProgrammer.
        m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        // Removing the folder gives each test an empty store; constructing a PackageAppData makes
        // it again, as storeLayout checks.
        QDir(m_dataDir).removeRecursively();
        QDir(m_appDir.path()).removeRecursively();
        QDir().mkpath(m_appDir.path());
    }

    void storeLayout()
    {
        const PackageAppData store(AppName, QString());
        QCOMPARE(store.getDataDirectory(), m_dataDir);
        QVERIFY(m_dataDir.endsWith("/Zolt/ZoltProgrammer"));
        QVERIFY(QFileInfo(m_dataDir).isDir());
        QCOMPARE(store.getManifestPath(), m_dataDir + "/ZoltProgrammer.pkm");
        // Downloads end in .pkz, staged files in .pkg and the manifest in .pkm; installed files
        // sit beside the test executable unless setApplicationDirectory() moves them.
        QCOMPARE(store.getDownloadPath(HelperPackage), m_dataDir + "/helper.dll.pkz");
        QCOMPARE(store.getStagedPath(AppPackage), m_dataDir + "/ZoltProgrammer.pkg");
        QCOMPARE(store.getInstalledPath(HelperPackage), QCoreApplication::applicationDirPath() + "/helper.dll");
#ifdef Q_OS_WIN
        QCOMPARE(store.packageFileName(AppPackage), QStringLiteral("ZoltProgrammer.exe"));
#else
        QCOMPARE(store.packageFileName(AppPackage), AppName);
#endif
        // A non-empty second argument puts the store in a subfolder of that name, created at
        // construction.
        const PackageAppData sub(AppName, "beta");
        QCOMPARE(sub.getDataDirectory(), m_dataDir + "/beta");
        QVERIFY(QFileInfo(m_dataDir + "/beta").isDir());
    }

    void devicePackageName_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("0/7") << 0 << 7 << "000007.pkg";
        QTest::newRow("12/3") << 12 << 3 << "001203.pkg";
        // Id padded to four digits and version to two: 12/3 gives 0012 + 03; a wider id is not
        // cut, so 12345 and 67 give seven digits.
        QTest::newRow("wider than six") << 12345 << 67 << "1234567.pkg";
    }

    void devicePackageName()
    {
        QFETCH(int, id);
        QFETCH(int, version);
        QFETCH(QString, name);
        PackageFirmwareEntry entry;
        entry.deviceId = id;
        entry.deviceVersion = version;
        QCOMPARE(PackageAppData::devicePackageName(entry), name);
    }

    void checksums()
    {
        bool ok = false;
        QVERIFY(writeFile(m_appDir.filePath("check"), "123456789"));
        // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
        QCOMPARE(PackageAppData::fileChecksum(m_appDir.filePath("check"), &ok), 0xCBF43926u);
        QVERIFY(ok);
        // Larger than one read block.
        const QByteArray big = sampleData(200000, 9);
        QVERIFY(writeFile(m_appDir.filePath("big"), big));
        QCOMPARE(PackageAppData::fileChecksum(m_appDir.filePath("big"), &ok),
                 crc32Of(big));
        // A missing file gives 0 with ok false, so callers must look at ok rather than the value.
        QCOMPARE(PackageAppData::fileChecksum(m_appDir.filePath("missing"), &ok), 0u);
        QVERIFY(!ok);
    }

    void manifestFile()
    {
        const PackageAppData store(AppName, QString());
        QVERIFY(!store.manifestExists());
        QVERIFY(store.readManifest().isEmpty());
        QVERIFY(store.writeManifest(manifest(3, 2)));
        QVERIFY(store.manifestExists());
        QCOMPARE(store.readManifest(), manifest(3, 2));
        // A folder where the manifest belongs: the write fails.
        QVERIFY(QFile::remove(store.getManifestPath()));
        QVERIFY(QDir().mkpath(store.getManifestPath()));
        QVERIFY(!store.writeManifest(manifest(3, 3)));
    }

    void saveDevicePackage()
    {
        const PackageAppData store(AppName, QString());
        PackageFirmwareEntry entry;
        entry.deviceId = 12;
        entry.deviceVersion = 3;
        // Older, longer contents check that the save replaces both files whole rather than writing
        // over their start.
        QVERIFY(writeFile(store.getDevicePackagePath(entry), "older and longer image"));
        QVERIFY(writeFile(store.getDevicePackagePath(entry) + ".sig", "older signature"));
        QVERIFY(store.saveDevicePackage(entry, "image", signWithTestKey("image")));
        QCOMPARE(readFile(m_dataDir + "/001203.pkg"), QByteArray("image"));
        QCOMPARE(readFile(m_dataDir + "/001203.pkg.sig"), signWithTestKey("image"));
        QVERIFY(store.devicePackageExists(entry));
        bool ok = false;
        QCOMPARE(store.devicePackageChecksum(entry, &ok), PackageAppData::fileChecksum(m_dataDir + "/001203.pkg", &ok));

        entry.deviceVersion = 4;
        // A non-empty folder at the package path makes the save fail.
        QVERIFY(QDir().mkpath(store.getDevicePackagePath(entry) + "/blocked"));
        QVERIFY(!store.saveDevicePackage(entry, "image", signWithTestKey("image")));
    }

    void linksInTheStoreAreReplaced()
    {
        // Links placed in the store point outside; saving never writes there.
        QTemporaryDir outside;
        // Each store path is made a symlink to this one file outside the store; saving must
        // replace the links, not write through them.
        const QString target = outside.filePath("victim");
        QVERIFY(writeFile(target, "outside file"));
        const PackageAppData store(AppName, QString());
        PackageFirmwareEntry entry;
        entry.deviceId = 12;
        entry.deviceVersion = 3;
        const QStringList links{store.getDevicePackagePath(entry), store.getDevicePackagePath(entry) + ".sig",
                                store.getManifestPath(), store.getSignedManifestPath()};
        for (const QString &link : links)
            QVERIFY(QFile::link(target, link));
        QVERIFY(store.saveDevicePackage(entry, "image", signWithTestKey("image")));
        // Takes the plain XML, its compressed form and a signature over the compressed bytes, and
        // replaces both manifest links set above.
        QVERIFY(store.writeVerifiedManifest("<m/>", qCompress("<m/>"), signWithTestKey(qCompress("<m/>"))));
        QCOMPARE(readFile(target), QByteArray("outside file"));
        for (const QString &link : links)
            QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(link));
        QCOMPARE(readFile(store.getDevicePackagePath(entry)), QByteArray("image"));

        // The unpacked file and the download, too.
        const PackageEntry app{AppName, true, crc32Of("new version")};
        // Where the archive entry unpacks to: the store folder plus the package file name, beside
        // the download.
        const QString extracted = m_dataDir + '/' + store.packageFileName(app);
        makePackage(store, app, "new version");
        QVERIFY(QFile::link(target, extracted));
        // Both the unpack target and the staged path are links; afterwards the outside file is
        // unchanged and the staged path is a regular file.
        QVERIFY(QFile::link(target, store.getStagedPath(app)));
        QString error;
        QVERIFY2(store.unpackFilePackage(app, true, &error), qPrintable(error));
        QCOMPARE(readFile(target), QByteArray("outside file"));
        QCOMPARE(readFile(store.getStagedPath(app)), QByteArray("new version"));
        QVERIFY(!QFileInfo(store.getStagedPath(app)).isSymLink());
    }

    void unpackStagesPackage_data()
    {
        QTest::addColumn<PackageEntry>("entry");
        QTest::newRow("application") << AppPackage;
        QTest::newRow("file") << HelperPackage;
    }

    void unpackStagesPackage()
    {
        QFETCH(PackageEntry, entry);
        const PackageAppData store(AppName, QString());
        const QByteArray content = sampleData(300000, 11);
        // The real content's checksum, so the unpacked file passes the check against the entry.
        entry.checksum = crc32Of(content);
        // An earlier staged file that the unpack must replace.
        QVERIFY(writeFile(store.getStagedPath(entry), "previous version"));
        makePackage(store, entry, content);
        QString error;
        QVERIFY2(store.unpackFilePackage(entry, true, &error), qPrintable(error));
        QCOMPARE(readFile(store.getStagedPath(entry)), content);
        // A successful unpack deletes the download.
        QVERIFY(!QFile::exists(store.getDownloadPath(entry)));
        // Only the staged file remains of the unpack.
        QCOMPARE(QDir(m_dataDir).entryList(QDir::Files), QStringList{QFileInfo(store.getStagedPath(entry)).fileName()});
    }

    void unpackFailureLeavesNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "password" << "Wrong password.";
        QTest::newRow("entry missing") << "entry" << "File or directory does not exist.";
        QTest::newRow("not an archive") << "garbage" << "Invalid or incompatible zip archive.";
        QTest::newRow("no download") << "missing" << "File or directory does not exist.";
        // The second argument false makes the call only clean up: it returns true with no error,
        // removes the garbage download and leaves the staged file.
        QTest::newRow("download failed") << "download" << QString();
        // The archive is valid but holds other content, so its CRC-32 differs from the entry's
        // checksum and mismatch is reported.
        QTest::newRow("not the file the manifest names") << "checksum"
                                                         << "The package ZoltProgrammer is not the one the manifest names.";
    }

    void unpackFailureLeavesNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        const PackageAppData store(AppName, QString());
        const PackageEntry app{AppName, true, crc32Of("new version")};
        QVERIFY(writeFile(store.getStagedPath(app), "previous version"));
        // Each case leaves a different bad download; "missing" writes none at all.
        if (failure == "password")
            makePackage(store, app, "new version", "other");
        else if (failure == "checksum")
            makePackage(store, app, "another version");
        else if (failure == "entry") // an archive holding another file
            QVERIFY(QFile::rename(makePackage(store, HelperPackage, "new version"), store.getDownloadPath(app)));
        else if (failure == "garbage" || failure == "download")
            QVERIFY(writeFile(store.getDownloadPath(app), QByteArray(100, 'x')));

        QString error;
        // Starts true so the check proves the call clears it in every case but the checksum one.
        bool mismatch = true;
        const bool ok = store.unpackFilePackage(app, failure != "download", &error, &mismatch);
        QCOMPARE(error, message);
        QCOMPARE(ok, failure == "download");
        QCOMPARE(mismatch, failure == "checksum");
        // The download is gone, nothing new is staged, the earlier staged
        // file stays as it was.
        QCOMPARE(QDir(m_dataDir).entryList(QDir::Files), QStringList{"ZoltProgrammer.pkg"});
        QCOMPARE(readFile(store.getStagedPath(app)), QByteArray("previous version"));
    }

    void updateReady_data()
    {
        QTest::addColumn<QByteArray>("manifestXml");
        QTest::addColumn<QByteArray>("staged");    // empty: not staged
        QTest::addColumn<QByteArray>("installed"); // empty: not installed
        QTest::addColumn<bool>("ready");
        const QByteArray newer = manifest(3, 2);
        // Against running version 3.1, the rows need a newer manifest version, a staged file
        // matching the manifest checksum, and an installed file that differs or is absent.
        QTest::newRow("newer and different") << newer << QByteArray("v3.2") << QByteArray("v3.1") << true;
        QTest::newRow("newer major") << manifest(4, 0, "v4") << QByteArray("v4") << QByteArray("v3.1") << true;
        QTest::newRow("staged equals installed") << manifest(3, 2, "same") << QByteArray("same") << QByteArray("same") << false;
        QTest::newRow("same version") << manifest(3, 1) << QByteArray("v3.2") << QByteArray("v3.1") << false;
        QTest::newRow("older version") << manifest(2, 9) << QByteArray("v3.2") << QByteArray("v3.1") << false;
        QTest::newRow("nothing installed") << newer << QByteArray("v3.2") << QByteArray() << true;
        QTest::newRow("nothing staged") << newer << QByteArray() << QByteArray("v3.1") << false;
        QTest::newRow("nothing staged or installed") << newer << QByteArray() << QByteArray() << false;
        QTest::newRow("staged from an earlier manifest") << newer << QByteArray("v3.1.5") << QByteArray("v3.1") << false;
        QTest::newRow("empty manifest") << QByteArray() << QByteArray("v3.2") << QByteArray("v3.1") << false;
        QTest::newRow("broken manifest") << QByteArray("<m>") << QByteArray("v3.2") << QByteArray("v3.1") << false;
    }

    void updateReady()
    {
        QFETCH(QByteArray, manifestXml);
        QFETCH(QByteArray, staged);
        QFETCH(QByteArray, installed);
        QFETCH(bool, ready);
        PackageAppData store(AppName, QString());
        store.setApplicationDirectory(m_appDir.path());
        // Writes the compressed copy and its signature too; the signed-manifest test below shows
        // isUpdateReady() depends on them.
        QVERIFY(storeSignedManifest(m_dataDir, AppName, manifestXml));
        if (!staged.isEmpty())
            QVERIFY(writeFile(store.getStagedPath(AppPackage), staged));
        if (!installed.isEmpty())
            QVERIFY(writeFile(store.getInstalledPath(AppPackage), installed));
        QCOMPARE(store.isUpdateReady(3, 1), ready);
    }

    void updateReadyLooksAtEveryPackage()
    {
        // The application is current, but a second file package differs.
        PackageAppData store(AppName, QString());
        store.setApplicationDirectory(m_appDir.path());
        const QByteArray helper = QStringLiteral(R"(<file Name="helper.dll" Checksum="%1"/>)")
                                      .arg(crc32Of("new helper")).toLatin1();
        // The manifest names helper.dll with the CRC-32 of "new helper", while the installed
        // helper holds "same", so only the helper makes an update.
        QVERIFY(storeSignedManifest(m_dataDir, AppName, manifest(3, 2, "same", helper)));
        for (const QString &path : {store.getStagedPath(AppPackage), store.getInstalledPath(AppPackage),
                                    store.getInstalledPath(HelperPackage)})
            QVERIFY(writeFile(path, "same"));
        QVERIFY(!store.isUpdateReady(3, 1)); // helper.dll is not staged
        QVERIFY(writeFile(store.getStagedPath(HelperPackage), "new helper"));
        QVERIFY(store.isUpdateReady(3, 1));
    }

    void updateReadyOnlyFromTheSignedManifest_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("signed copy missing") << "no copy";
        QTest::newRow("signature missing") << "no signature";
        QTest::newRow("signature cut short") << "short signature";
        QTest::newRow("signed with another key") << "other key";
        QTest::newRow("signed copy changed") << "copy changed";
        QTest::newRow("no key in this build") << "no key";
    }

    void updateReadyOnlyFromTheSignedManifest()
    {
        QFETCH(QString, change);
        PackageAppData store(AppName, QString());
        store.setApplicationDirectory(m_appDir.path());
        QVERIFY(storeSignedManifest(m_dataDir, AppName, manifest(3, 2)));
        QVERIFY(writeFile(store.getStagedPath(AppPackage), "v3.2"));
        // Ready before the change, so the not-ready result below comes from the change alone.
        QVERIFY(store.isUpdateReady(3, 1));

        const QString copy = store.getSignedManifestPath();
        const QByteArray signature = readFile(copy + ".sig");
        if (change == "no copy")
            QVERIFY(QFile::remove(copy));
        else if (change == "no signature")
            QVERIFY(QFile::remove(copy + ".sig"));
        else if (change == "short signature")
            QVERIFY(writeFile(copy + ".sig", signature.left(63)));
        else if (change == "other key")
            QVERIFY(writeFile(copy + ".sig", signWithTestKey(readFile(copy), "intruder")));
        else if (change == "copy changed")
            QVERIFY(writeFile(copy, qCompress(manifest(3, 3))));
        else if (change == "no key")
            qputenv("ZOLT_UPDATE_PUBLIC_KEY", "not a key");
        QVERIFY(!store.isUpdateReady(3, 1));
        // Reading through the key the update server code uses must fail as well, so both paths
        // reject the same changes.
        QVERIFY(!store.readVerifiedManifest(PackageUpdateServer::publicKey()).isOk());
        useTestKey();
    }
};

// Runs without a GUI application object, as none of these tests opens a window.
QTEST_GUILESS_MAIN(tst_PackageAppData)
#include "tst_packageappdata.moc"
