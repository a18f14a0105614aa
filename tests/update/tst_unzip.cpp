/*
 * Tests the UnZip reader against archives built by the Info-ZIP command-line tools from a shared
 * tree of sample files, and against copies of those archives whose header bytes are patched at
 * fixed offsets. Good archives must extract to the same bytes and modification times as the system
 * unzip. Each damaged archive must give its expected error code and leave no file in the target.
 * Further tests cover entry names and symbolic links that would lead writes outside the target,
 * and a reader whose device is closed from outside. Helpers from UpdateTestTools build the
 * archives and read and patch little-endian fields.
 */
#include "UnZip.h"
#include "UpdateTestTools.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace UpdateTestTools;

namespace {

// One password is used both to encrypt test archives and as the default for extraction, so
// encrypted and plain rows share one code path.
const QString Password = QStringLiteral("Hw7Rz2mK9416Tq5");

// Files below root, relative paths, without directories.
QStringList filesBelow(const QString &root)
{
    // Hidden files are included and every subfolder is walked; empty folders add nothing.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorting makes lists from different extractors comparable. The failure tests also call this
    // on folders that may never have been made and expect an empty list.
    files.sort();
    return files;
}

} // namespace

class tst_UnZip : public QObject
{
    Q_OBJECT

private:
    // Holds the sample tree and the built archives for the whole test run.
    QTemporaryDir m_work;
    QString m_sources; // the files every good archive is made from

    QString makeArchive(const QString &name, const QStringList &options, const QStringList &inputs)
    {
        // zip adds to an archive that already exists, so any earlier copy of the same name is
        // deleted first to keep rows from mixing entries.
        const QString path = m_work.filePath(name);
        QFile::remove(path);
        QString error;
        // Comment text is passed to zip only when the options ask for an archive comment.
        const QByteArray comment = options.contains("-z") ? "Zolt update package\n" : "";
        // zip runs inside the sample folder, so the inputs are paths relative to it and become
        // entry names as given.
        if (!zip(m_sources, options + QStringList{path} + inputs, &error, comment))
            qWarning("%s", qPrintable(error));
        return path;
    }

    // A one-entry archive "e.bin" of compressible data.
    QByteArray singleEntryArchive(const QStringList &options)
    {
        // A private folder keeps "a.zip" and "e.bin" as relative names and keeps the entry name
        // fixed at "e.bin", which the patching tests rely on.
        QTemporaryDir dir;
        writeFile(dir.filePath("e.bin"), sampleData(100000, 5));
        QString error;
        if (!zip(dir.path(), options + QStringList{"a.zip", "e.bin"}, &error))
            qWarning("%s", qPrintable(error));
        return readFile(dir.filePath("a.zip"));
    }

    // Extracts every entry and returns the first failing code.
    static int extractAll(const QString &archive, const QString &target, const QString &password = Password)
    {
        UnZip unzip;
        // Stops at the first failure: an open error is returned before any password is set.
        int ec = unzip.openArchive(archive);
        if (ec != UnZip::Ok)
            return ec;
        unzip.setPassword(password);
        // Entries are taken in archive order, and extraction stops at the first entry that does
        // not return Ok, so later entries stay unwritten.
        for (const QString &entry : unzip.fileList()) {
            ec = unzip.extractFile(entry, target);
            if (ec != UnZip::Ok)
                return ec;
        }
        return UnZip::Ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // The file and folder mix covers reads in several buffer rounds, a zero-length entry,
        // nested folders and a folder entry with no files.
        m_sources = m_work.filePath("sources");
        // A block larger than one 256 KiB buffer, an empty file, nested folders.
        QVERIFY(writeFile(m_sources + "/big.bin", sampleData(700 * 1024, 1)));
        QVERIFY(writeFile(m_sources + "/notes.txt", "Release 3.2\n"));
        QVERIFY(writeFile(m_sources + "/empty.dat", QByteArray()));
        QVERIFY(writeFile(m_sources + "/dir/sub/deep.txt", sampleData(3000, 2)));
        QVERIFY(QDir().mkpath(m_sources + "/emptydir"));
        // A time in the past so that a file stamped "now" would be noticed.
        const QDateTime stamp(QDate(2019, 6, 14), QTime(9, 30, 42));
        // setFileTime needs an open file, hence the ReadWrite open. The empty folder holds no
        // files, so it is not stamped.
        for (const QString &file : filesBelow(m_sources)) {
            QFile f(m_sources + '/' + file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
    }

    void extractsLikeInfoZip_data()
    {
        QTest::addColumn<QStringList>("options");
        // "-0" stores entries without compression and "-9" deflates them. The "-P" rows encrypt
        // with the shared password.
        QTest::newRow("stored") << QStringList{"-r", "-0"};
        QTest::newRow("deflated") << QStringList{"-r", "-9"};
        QTest::newRow("stored encrypted") << QStringList{"-r", "-0", "-P", Password};
        QTest::newRow("deflated encrypted") << QStringList{"-r", "-P", Password};
        // "-z" makes makeArchive pass a comment, so this row also checks that a commented archive
        // reads normally.
        QTest::newRow("archive comment") << QStringList{"-r", "-z"};
    }

    void extractsLikeInfoZip()
    {
        QFETCH(QStringList, options);
        const QString archive = makeArchive("good.zip", options, {"."});
        QTemporaryDir ours;
        QTemporaryDir infoZip;
        QString error;
        // The password is passed even for unencrypted rows, where unzip has nothing to decrypt.
        // This gives a second reference extraction to compare against.
        QVERIFY2(run("unzip", {"-q", "-P", Password, archive, "-d", infoZip.path()}, m_work.path(), &error), qPrintable(error));

        UnZip unzip;
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        // Names use forward slashes, and folder entries keep their trailing slash.
        QVERIFY(unzip.contains("dir/sub/deep.txt"));
        QVERIFY(unzip.contains("emptydir/"));
        unzip.setPassword(Password);
        for (const QString &entry : unzip.fileList())
            QVERIFY2(unzip.extractFile(entry, ours.path()) == UnZip::Ok, qPrintable(entry));
        // filesBelow lists only files, so the empty folder is checked on its own.
        QVERIFY(QFileInfo(ours.filePath("emptydir")).isDir());

        const QStringList files = filesBelow(m_sources);
        QCOMPARE(filesBelow(ours.path()), files);
        for (const QString &file : files) {
            const QByteArray extracted = readFile(ours.path() + '/' + file);
            QVERIFY2(extracted == readFile(m_sources + '/' + file), qPrintable(file));
            QVERIFY2(extracted == readFile(infoZip.path() + '/' + file), qPrintable(file));
            // DOS times keep even seconds; both readers must agree exactly.
            const QDateTime ourTime = QFileInfo(ours.path() + '/' + file).lastModified();
            QCOMPARE(ourTime, QFileInfo(infoZip.path() + '/' + file).lastModified());
            // Either reader's time may be up to two seconds from the source because of the DOS
            // time step.
            QVERIFY(qAbs(ourTime.secsTo(QFileInfo(m_sources + '/' + file).lastModified())) <= 2);
        }
    }

    void archiveCommentIsFound_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::newRow("short") << QByteArray("v3.2");
        QTest::newRow("longer than the end record") << QByteArray("Zolt update package, build of the release branch");
        QTest::newRow("looks like an end record") << QByteArray("PK\x05\x06", 4) + " inside the comment";
    }

    void archiveCommentIsFound()
    {
        QFETCH(QByteArray, comment);
        const QString archive = makeArchive("comment.zip", {"-z"}, {"notes.txt"});
        QByteArray data = readFile(archive);
        // The fixed part of the end record is 22 bytes, and its comment length is the 16-bit field
        // at offset 20. The old comment is cut off and the row's comment is appended with a
        // matching length.
        const int end = endRecordOffset(data);
        data.truncate(end + 22);
        setU16(data, end + 20, quint16(comment.size()));
        data.append(comment);
        QVERIFY(writeFile(archive, data));

        QTemporaryDir target;
        UnZip unzip;
        // Only the row whose comment carries the end-record signature takes this branch.
        if (comment.contains("PK\x05\x06")) {
            // A signature inside the comment is found first, but its record is
            // cut short by the end of the file.
            QCOMPARE(unzip.openArchive(archive), UnZip::ReadFailed);
            return;
        }
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        // The comment is read as Latin-1, so the ASCII rows compare byte for byte.
        QCOMPARE(unzip.archiveComment(), QString::fromLatin1(comment));
        QCOMPARE(unzip.extractFile("notes.txt", target.path()), UnZip::Ok);
        QCOMPARE(readFile(target.filePath("notes.txt")), QByteArray("Release 3.2\n"));
    }

    void dataDescriptors_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("dropSignature");
        QTest::newRow("with signature") << false << false;
        QTest::newRow("without signature") << false << true;
        QTest::newRow("encrypted") << true << false;
    }

    void dataDescriptors()
    {
        QFETCH(bool, encrypted);
        QFETCH(bool, dropSignature);
        // 400 KiB of sample data is read from standard input; the entry is named "-", which is why
        // the output is found at "out/-".
        const QByteArray payload = sampleData(400 * 1024, 3);
        QTemporaryDir dir;
        const QString archive = dir.filePath("streamed.zip");
        QString error;
        if (encrypted) {
            // Encrypting while reading standard input needs a descriptor.
            QVERIFY2(zip(dir.path(), {"-fz-", "-P", Password, archive, "-"}, &error, payload), qPrintable(error));
        } else {
            // Writing to a pipe cannot go back to fill in the local header.
            QByteArray streamed;
            // Piping through cat turns the output into a non-seekable stream, so zip must write
            // sizes after the data.
            QVERIFY2(run("sh", {"-c", "zip -q -fz- - - | cat"}, dir.path(), &error, payload, &streamed), qPrintable(error));
            QVERIFY(writeFile(archive, streamed));
        }
        QByteArray data = readFile(archive);
        // Bit 3 of the general-purpose flags at local header offset 6 marks sizes that follow the
        // data in a descriptor.
        QVERIFY(getU16(data, 6) & 0x0008);
        if (dropSignature) {
            const int descriptor = data.indexOf(QByteArray("PK\x07\x08", 4));
            QVERIFY(descriptor > 0);
            // Dropping the optional 4-byte "PK\x07\x08" signature shifts the central directory
            // back by 4. The directory offset at end-record offset 16 is lowered to match; the
            // entry's local header offset, 0, is unchanged.
            data.remove(descriptor, 4);
            const int end = endRecordOffset(data);
            setU32(data, end + 16, getU32(data, end + 16) - 4);
            QVERIFY(writeFile(archive, data));
        }

        UnZip unzip;
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        unzip.setPassword(Password);
        QCOMPARE(unzip.extractFile("-", dir.filePath("out")), UnZip::Ok);
        QVERIFY(readFile(dir.filePath("out/-")) == payload);
    }

    void damagedArchives_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("code");
        // A code of -1 accepts any failure, for damage whose detection point depends on where
        // inflating breaks.
        QTest::newRow("ten bytes") << "ten bytes" << int(UnZip::InvalidArchive);
        QTest::newRow("no end record") << "no end record" << int(UnZip::InvalidArchive);
        QTest::newRow("central directory cut in first record") << "cut first" << int(UnZip::Corrupted);
        QTest::newRow("flipped CRC") << "crc" << int(UnZip::Corrupted);
        QTest::newRow("flipped compressed byte") << "data" << -1;
        QTest::newRow("local name differs") << "local name" << int(UnZip::HeaderConsistencyError);
        QTest::newRow("local method differs") << "local method" << int(UnZip::HeaderConsistencyError);
        QTest::newRow("local size differs") << "local size" << int(UnZip::HeaderConsistencyError);
        QTest::newRow("no local signature") << "local signature" << int(UnZip::InvalidArchive);
        QTest::newRow("wrong password") << "password" << int(UnZip::WrongPassword);
        QTest::newRow("encrypted entry shorter than its header") << "short encrypted" << int(UnZip::Corrupted);
        QTest::newRow("inflates past its declared size") << "bomb" << int(UnZip::Corrupted);
        QTest::newRow("stored data past its declared size") << "stored bomb" << int(UnZip::Corrupted);
        QTest::newRow("stored data short of its declared size") << "stored short" << int(UnZip::Corrupted);
        QTest::newRow("data runs past the end of the file") << "truncated data" << int(UnZip::Corrupted);
        QTest::newRow("unsupported method") << "method" << int(UnZip::FileNotFound);
        QTest::newRow("version 2.1 needed") << "version" << int(UnZip::FileNotFound);
    }

    void damagedArchives()
    {
        QFETCH(QString, damage);
        QFETCH(int, code);

        QStringList options{"-P", Password};
        // Without a password Info-ZIP writes the sizes into the local header with no descriptor.
        // This lets the local-size row disagree with the central directory, and lets the
        // truncation row's patch cover both headers.
        if (damage == "local size" || damage == "truncated data")
            options.clear(); // sizes in the local header count only without a descriptor
        // The stored rows need compressed size to track uncompressed size, and the short encrypted
        // row needs the 12-byte encryption header to be plain bytes.
        if (damage.startsWith("stored") || damage == "short encrypted")
            options << "-0";
        QByteArray data = singleEntryArchive(options);
        QVERIFY(!data.isEmpty());
        const int central = centralDirectoryOffset(data);
        // Entry data starts after the 30-byte local header, its name (length at offset 26) and its
        // extra field (length at offset 28).
        const int dataStart = 30 + getU16(data, 26) + getU16(data, 28);
        // Encrypted entries from Info-ZIP carry a descriptor after the data.
        const int descriptor = (getU16(data, 6) & 0x0008) ? dataStart + int(getU32(data, 18)) : -1;
        QVERIFY(descriptor < 0 || getU32(data, descriptor) == 0x08074b50);
        // Changes CRC (0), compressed (4) or uncompressed size (8) everywhere.
        auto patch = [&](int field, quint32 value) {
            setU32(data, 14 + field, value);
            setU32(data, central + 16 + field, value);
            if (descriptor >= 0)
                setU32(data, descriptor + 4 + field, value);
        };
        QString password = Password;

        if (damage == "ten bytes") {
            data.truncate(10);
        } else if (damage == "no end record") {
            data.truncate(endRecordOffset(data));
        } else if (damage == "cut first") {
            QByteArray end = data.mid(endRecordOffset(data));
            // Cutting 20 bytes into the 46-byte fixed part of the first central record leaves no
            // whole record. The copied end record still claims the full directory size.
            data.truncate(central + 20);
            setU32(end, 16, quint32(central));
            data.append(end);
        } else if (damage == "crc") {
            // Flipping one CRC bit leaves sizes intact, so only the check after extraction can
            // catch it.
            patch(0, getU32(data, 14) ^ 0x00400000);
        } else if (damage == "data") {
            // The 12 skips the encryption header that "-P" adds, so a byte of the encrypted
            // deflate stream is flipped 200 bytes in.
            data[dataStart + 12 + 200] = char(data[dataStart + 12 + 200] ^ 0x10);
        } else if (damage == "local name") {
            // The local name starts at offset 30, so "e.bin" becomes "f.bin" while the central
            // record keeps "e.bin".
            data[30] = 'f';
        } else if (damage == "local method") {
            // The local method is set to stored while the central record still says deflated.
            setU16(data, 8, 0);
        } else if (damage == "local size") {
            setU32(data, 22, getU32(data, 22) + 1);
        } else if (damage == "local signature") {
            // The third signature byte is replaced, so the local header no longer begins with
            // "PK\x03\x04".
            data[2] = 'X';
        } else if (damage == "password") {
            // A password that differs from the one used to encrypt.
            password = "Hw7Rz2mK9416Tq6";
        } else if (damage == "short encrypted") {
            // The descriptor moves with the declared size.
            data.remove(dataStart + 5, getU32(data, 18) - 5);
            setU32(data, endRecordOffset(data) + 16, quint32(centralDirectoryOffset(data) - (getU32(data, 18) - 5)));
            const int shortCentral = centralDirectoryOffset(data);
            setU32(data, 18, 5);
            setU32(data, shortCentral + 20, 5);
            // The descriptor now starts at dataStart + 5; its compressed size is at +8, after the
            // signature and CRC.
            setU32(data, dataStart + 5 + 8, 5);
        } else if (damage == "bomb") {
            // The data inflates to 100000 bytes but claims 1000, so the reader must stop once
            // output exceeds the declared size.
            patch(8, 1000);
        } else if (damage == "stored bomb" || damage == "stored short") {
            // For stored encrypted data the uncompressed size at local offset 22 equals the data
            // length. Moving it 1000 down or up makes the data run long or short of its claim.
            patch(8, getU32(data, 22) + (damage == "stored bomb" ? -1000 : 1000));
        } else if (damage == "truncated data") {
            // The declared size reaches past the end of the file.
            patch(4, getU32(data, 18) + 100000);
        } else if (damage == "method") {
            // Method 12 is written at local offset 8 and central offset 10. The test expects such
            // entries to be reported as not found.
            setU16(data, 8, 12);
            setU16(data, central + 10, 12);
        } else if (damage == "version") {
            // Version needed to extract is at central offset 6; 21 means 2.1. Only the central
            // record is changed, and the test expects FileNotFound.
            setU16(data, central + 6, 21);
        }

        QTemporaryDir dir;
        const QString archive = dir.filePath("damaged.zip");
        QVERIFY(writeFile(archive, data));
        const QString target = dir.filePath("out");
        UnZip unzip;
        int ec = unzip.openArchive(archive);
        // Extraction is tried only after a successful open. Rows that fail at open keep that code.
        if (ec == UnZip::Ok) {
            unzip.setPassword(password);
            ec = unzip.extractFile("e.bin", target);
        }
        if (code < 0)
            QVERIFY2(ec != UnZip::Ok, qPrintable(UnZip::formatError(ec)));
        else
            QCOMPARE(ec, code);
        // Whatever the damage, no partial file may remain in the target.
        QVERIFY2(filesBelow(target).isEmpty(), qPrintable(filesBelow(target).join(' ')));
    }

    void descriptorDisagrees()
    {
        QTemporaryDir dir;
        QByteArray streamed;
        QString error;
        QVERIFY2(run("sh", {"-c", "zip -q -fz- - - | cat"}, dir.path(), &error, sampleData(5000, 4), &streamed),
                 qPrintable(error));
        const int descriptor = streamed.indexOf(QByteArray("PK\x07\x08", 4));
        QVERIFY(descriptor > 0);
        // The descriptor's uncompressed size sits at +12, after signature, CRC and compressed
        // size. Only this copy changes, so extraction must fail as a header mismatch.
        setU32(streamed, descriptor + 12, getU32(streamed, descriptor + 12) + 1); // uncompressed size
        QVERIFY(writeFile(dir.filePath("a.zip"), streamed));
        QCOMPARE(extractAll(dir.filePath("a.zip"), dir.filePath("out")), int(UnZip::HeaderConsistencyError));
        QVERIFY(filesBelow(dir.filePath("out")).isEmpty());
    }

    void partiallyCorruptedDirectory()
    {
        // Three entries, the directory cut inside the second record: the
        // first entry stays readable.
        const QString archive = makeArchive("three.zip", {}, {"notes.txt", "big.bin", "empty.dat"});
        QByteArray data = readFile(archive);
        QByteArray end = data.mid(endRecordOffset(data));
        // Ten bytes into the second central record leaves the first record whole. The end record
        // is appended again so the archive can still be opened.
        data.truncate(centralRecordOffset(data, 1) + 10);
        data.append(end);
        QVERIFY(writeFile(archive, data));

        UnZip unzip;
        QCOMPARE(unzip.openArchive(archive), UnZip::PartiallyCorrupted);
        // Only entries before the damaged record are listed.
        QCOMPARE(unzip.fileList(), QStringList{"notes.txt"});
        QTemporaryDir target;
        QCOMPARE(unzip.extractFile("notes.txt", target.path()), UnZip::Ok);
    }

    void wrongPasswordPassingHeaderCheck()
    {
        // One wrong password in about 256 passes the header byte; the data
        // check must still refuse it and leave nothing behind.
        QTemporaryDir dir;
        const QString archive = dir.filePath("a.zip");
        QVERIFY(writeFile(archive, singleEntryArchive({"-P", Password})));
        UnZip unzip;
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        int passed = 0;
        // Messages from the reader are silenced during the many failed attempts and restored after
        // the loop.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // With roughly one wrong password in 256 passing the header check, 4000 tries leave a very
        // small chance of none passing. The loop stops after three.
        for (int i = 0; i < 4000 && passed < 3; ++i) {
            unzip.setPassword(QStringLiteral("wrong%1").arg(i));
            const UnZip::ErrorCode ec = unzip.extractFile("e.bin", dir.filePath("out"));
            if (ec == UnZip::WrongPassword)
                continue;
            ++passed;
            QVERIFY2(ec != UnZip::Ok, qPrintable(unzip.fileList().join(' ')));
            QVERIFY(filesBelow(dir.filePath("out")).isEmpty());
        }
        qInstallMessageHandler(previous);
        QVERIFY(passed > 0);
        QCOMPARE(UnZip::formatError(UnZip::WrongPassword), QStringLiteral("Wrong password."));
    }

    void bombStopsAtDeclaredSize()
    {
#ifdef Q_OS_UNIX
        // 32 MiB of zeros declared as 1000 bytes, extracted under a 4 MiB
        // file size limit: reading on past the declared size would hit it.
        QTemporaryDir dir;
        QString error;
        QVERIFY2(zip(dir.path(), {"-fz-", "a.zip", "-"}, &error, QByteArray(32 << 20, '\0')), qPrintable(error));
        QByteArray data = readFile(dir.filePath("a.zip"));
        // Uncompressed size is 1000 at local offset 22 and central offset 24, while the data
        // inflates to 32 MiB.
        setU32(data, 22, 1000);
        setU32(data, centralDirectoryOffset(data) + 24, 1000);
        QVERIFY(writeFile(dir.filePath("a.zip"), data));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = 4 << 20;
        // SIGXFSZ is ignored so a write past the limit fails with an error and does not end the
        // test process. The limit is set after this and both are restored in reverse order.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int ec = extractAll(dir.filePath("a.zip"), dir.filePath("out"));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(ec, int(UnZip::Corrupted));
        QVERIFY(filesBelow(dir.filePath("out")).isEmpty());
#else
        QSKIP("needs a file size limit");
#endif
    }

    void failureKeepsExistingFile()
    {
        QTemporaryDir dir;
        QByteArray data = singleEntryArchive({"-P", Password});
        QVERIFY(writeFile(dir.filePath("a.zip"), data));
        QVERIFY(writeFile(dir.filePath("out/e.bin"), "previous"));
        // The wrong password fails before anything is written, so the existing file must keep its
        // content and no temporary file may remain next to it.
        QCOMPARE(extractAll(dir.filePath("a.zip"), dir.filePath("out"), "nope"), int(UnZip::WrongPassword));
        QCOMPARE(readFile(dir.filePath("out/e.bin")), QByteArray("previous"));
        QCOMPARE(filesBelow(dir.filePath("out")), QStringList{"e.bin"});
    }

    void entriesLeavingTheTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // Backslashes, drive prefixes and ".." at any position must all be refused; dots inside a
        // name, and a leading "./", must not.
        QTest::newRow("parent") << "../x" << int(UnZip::InvalidArchive);
        QTest::newRow("parent, backslash") << "..\\x" << int(UnZip::InvalidArchive);
        QTest::newRow("absolute") << "/tmp/x" << int(UnZip::InvalidArchive);
        QTest::newRow("absolute, backslash") << "\\tmp\\x" << int(UnZip::InvalidArchive);
        QTest::newRow("drive") << "C:\\x" << int(UnZip::InvalidArchive);
        QTest::newRow("drive, slash") << "c:/x" << int(UnZip::InvalidArchive);
        QTest::newRow("drive relative") << "C:x" << int(UnZip::InvalidArchive);
        QTest::newRow("inner parent") << "a/../../x" << int(UnZip::InvalidArchive);
        QTest::newRow("mixed separators") << "a\\..\\../x" << int(UnZip::InvalidArchive);
        QTest::newRow("dot then parent") << "./../x" << int(UnZip::InvalidArchive);
        QTest::newRow("trailing parent") << "a/b/.." << int(UnZip::InvalidArchive);
        QTest::newRow("dots in a name") << "a..b/x..y" << int(UnZip::Ok);
        QTest::newRow("current folder") << "./a/x" << int(UnZip::Ok);
    }

    void entriesLeavingTheTarget()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        // Info-ZIP cleans such names, so write a placeholder of the same
        // length and put the name into both headers.
        QTemporaryDir dir;
        // A run of 'q' with the same length as the name keeps every header size unchanged when the
        // real name is written over it.
        const QString placeholder(name.size(), QLatin1Char('q'));
        QVERIFY(writeFile(dir.filePath(placeholder), "payload"));
        QString error;
        QVERIFY2(zip(dir.path(), {"-P", Password, "a.zip", placeholder}, &error), qPrintable(error));
        QByteArray data = readFile(dir.filePath("a.zip"));
        const QByteArray raw = name.toLatin1();
        // The name is written at local offset 30 and central offset 46, so both headers agree and
        // only the name check can refuse it.
        data.replace(30, raw.size(), raw);
        data.replace(centralDirectoryOffset(data) + 46, raw.size(), raw);
        QVERIFY(writeFile(dir.filePath("a.zip"), data));

        // Two levels below the archive folder, an escaping name such as "../x" would still land
        // inside dir and appear in filesBelow.
        const QString target = dir.filePath("deep/target");
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(extractAll(dir.filePath("a.zip"), target), code);
        const QStringList written = filesBelow(dir.path());
        // For "./a/x" cleanPath gives "a/x", so the expected sorted list is "a.zip",
        // "deep/target/a/x", then the 'q' placeholder.
        const QStringList expected = code == UnZip::Ok
                                         ? QStringList{"a.zip", "deep/target/" + QDir::cleanPath(name), placeholder}
                                         : QStringList{"a.zip", placeholder};
        QCOMPARE(written, expected);
    }

    void linkInsideTargetIsNotFollowed()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("lnk/x"), "payload"));
        QString error;
        QVERIFY2(zip(dir.path(), {"a.zip", "lnk/x"}, &error), qPrintable(error));
        QVERIFY(QDir().mkpath(dir.filePath("target")));
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        // The link inside the target points at a folder outside it. The entry "lnk/x" would be
        // written through the link, so extraction must refuse it and leave elsewhere empty.
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("target/lnk")));
        QCOMPARE(extractAll(dir.filePath("a.zip"), dir.filePath("target")), int(UnZip::InvalidArchive));
        QVERIFY(filesBelow(dir.filePath("elsewhere")).isEmpty());
    }

    void linkedFolderGetsNoFoldersMadeBeyondIt()
    {
        // The entry's folders below the link would be made outside before
        // the entry itself is refused.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("lnk/deeper/still/x"), "payload"));
        QString error;
        QVERIFY2(zip(dir.path(), {"a.zip", "lnk/deeper/still/x"}, &error), qPrintable(error));
        QVERIFY(QDir().mkpath(dir.filePath("target")));
        QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("target/lnk")));
        QCOMPARE(extractAll(dir.filePath("a.zip"), dir.filePath("target")), int(UnZip::InvalidArchive));
        // entryList also sees folders, so "deeper" made through the link would fail this check
        // even with no file written.
        QVERIFY(QDir(dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void fileLinkIsReplacedNotWrittenThrough()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("src/notes.txt"), "from the archive"));
        QString error;
        QVERIFY2(zip(dir.filePath("src"), {"../a.zip", "notes.txt"}, &error), qPrintable(error));
        QVERIFY(writeFile(dir.filePath("outside.txt"), "outside file"));
        QVERIFY(QDir().mkpath(dir.filePath("target")));
        // A file link in the target points at a file outside. The outside file must keep its
        // content, and the link must be replaced by a regular file.
        QVERIFY(QFile::link(dir.filePath("outside.txt"), dir.filePath("target/notes.txt")));
        QCOMPARE(extractAll(dir.filePath("a.zip"), dir.filePath("target")), int(UnZip::Ok));
        QCOMPARE(readFile(dir.filePath("outside.txt")), QByteArray("outside file"));
        QVERIFY(!QFileInfo(dir.filePath("target/notes.txt")).isSymLink());
        QCOMPARE(readFile(dir.filePath("target/notes.txt")), QByteArray("from the archive"));
    }

    void openAndUseErrors()
    {
        QTemporaryDir dir;
        UnZip unzip;
        // A missing path gives FileNotFound, while an existing path that cannot be opened as a
        // file gives OpenFailed.
        QCOMPARE(unzip.openArchive(dir.filePath("missing.zip")), UnZip::FileNotFound);
        QCOMPARE(unzip.openArchive(dir.path()), UnZip::OpenFailed);
        // Extracting before any archive is open returns NoOpenArchive.
        QCOMPARE(unzip.extractFile("notes.txt", dir.path()), UnZip::NoOpenArchive);

        const QString archive = makeArchive("one.zip", {}, {"notes.txt"});
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        QCOMPARE(unzip.extractFile("other.txt", dir.path()), UnZip::FileNotFound);

        // An empty archive opens with nothing in it.
        QByteArray empty("PK\x05\x06", 4);
        // The smallest valid archive is a 22-byte end record with every count, size and offset
        // zero.
        empty.append(QByteArray(18, '\0'));
        QVERIFY(writeFile(dir.filePath("empty.zip"), empty));
        QCOMPARE(unzip.openArchive(dir.filePath("empty.zip")), UnZip::Ok);
        QVERIFY(unzip.fileList().isEmpty());

        // The output folder cannot be made where a file stands.
        QCOMPARE(unzip.openArchive(archive), UnZip::Ok);
        QVERIFY(writeFile(dir.filePath("blocker"), "file"));
        // "blocker" is a file, so the folder "blocker/sub" cannot be made.
        QCOMPARE(unzip.extractFile("notes.txt", dir.filePath("blocker/sub")), UnZip::CreateDirFailed);
    }

    void deviceClosedElsewhere()
    {
        QBuffer buffer;
        buffer.setData(readFile(makeArchive("one.zip", {}, {"notes.txt"})));
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        UnZip unzip;
        // The device overload reads from the caller's buffer, so closing that buffer elsewhere
        // must leave the reader closed and empty.
        QCOMPARE(unzip.openArchive(&buffer), UnZip::Ok);
        QVERIFY(unzip.isOpen());
        buffer.close();
        QVERIFY(!unzip.isOpen());
        QVERIFY(unzip.fileList().isEmpty());
        QTemporaryDir dir;
        QCOMPARE(unzip.extractFile("notes.txt", dir.path()), UnZip::NoOpenArchive);
    }
};

QTEST_GUILESS_MAIN(tst_UnZip)
#include "tst_unzip.moc"
