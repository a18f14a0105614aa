/*
 * Checks PackageUpdaterManifest::read, which turns manifest XML plus the application name into a
 * PackageUpdaterResult, and PackageAppData::uncompressManifest, which unpacks the server's
 * compressed manifest. The data-driven read test pairs each XML sample with the expected message,
 * where an empty message means success. Only on success does it compare the version, package names
 * and release notes. Separate tests pin the application entry's numbers and version comparison,
 * the firmware map keyed by device, the parser's own error text for broken XML, and the size limit
 * on unpacking.
 */
#include "PackageAppData.h"
#include "PackageUpdaterManifest.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {
const QString Invalid = QStringLiteral("Update package contains invalid information.");
// The checksum 4000000000 lies above the signed 32-bit maximum of 2147483647, so reading it
// through a signed int would not give this value back.
const QByteArray App = R"(<app MajorVersion="3" MinorVersion="2" Checksum="4000000000"/>)";
// The release notes value is escaped markup; the reader is expected to return it unescaped as
// "<b>New</b> table".
const QByteArray Extras = R"(<file Name="helper.dll" Checksum="17"/><releasenotes Value="&lt;b&gt;New&lt;/b&gt; table"/>)";
} // namespace

class tst_PackageManifest : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message"); // empty when the manifest is good
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QString>("notes");

        // Without a version element the manifest counts as version 1. File and releasenotes are
        // skipped, an unknown element such as other is accepted, and only the application entry,
        // named by read's second argument, is listed.
        QTest::newRow("version 1 ignores file and releasenotes")
            << "<m>" + App + Extras + "<other/></m>" << QString() << 1 << QStringList{"ZoltProgrammer"} << QString();
        QTest::newRow("version 2 reads them")
            << R"(<m><version Value="2"/>)" + App + Extras + "</m>" << QString() << 2
            << QStringList{"ZoltProgrammer", "helper.dll"} << "<b>New</b> table";
        // The version is checked after the whole root is read, so 3 followed by 2 ends as 2 with
        // no error; without an app element only helper.dll is listed.
        QTest::newRow("the last version element counts")
            << R"(<m><version Value="3"/><version Value="2"/>)" + Extras + "</m>" << QString() << 2
            << QStringList{"helper.dll"} << "<b>New</b> table";
        // An XML declaration and whitespace between elements are accepted, unlike the comment and
        // text rows below.
        QTest::newRow("XML declaration")
            << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n<m>\n  ") + App + "\n</m>\n" << QString() << 1
            << QStringList{"ZoltProgrammer"} << QString();
        QTest::newRow("version 3") << R"(<m><version Value="3"/>)" + App + "</m>" << "Unsupported manifest version 3."
                                   << 0 << QStringList() << QString();
        // A Value that does not parse becomes 0, which is reported as unsupported just like 3.
        QTest::newRow("version that is no number") << QByteArray(R"(<m><version Value="two"/></m>)")
                                                   << "Unsupported manifest version 0." << 0 << QStringList() << QString();
        // A comment or non-whitespace text, inside the root or beside it, makes the manifest
        // invalid.
        QTest::newRow("comment in the root") << "<m><!-- staging -->" + App + "</m>" << Invalid << 0 << QStringList() << QString();
        QTest::newRow("text in the root") << "<m>text" + App + "</m>" << Invalid << 0 << QStringList() << QString();
        QTest::newRow("comment beside the root") << "<!-- c --><m>" + App + "</m>" << Invalid << 0 << QStringList() << QString();
        // A missing required attribute gives the generic Invalid message rather than a default,
        // unlike a Checksum that is present but unparsable.
        QTest::newRow("app without Checksum") << QByteArray(R"(<m><app MajorVersion="3" MinorVersion="2"/></m>)") << Invalid << 0
                                              << QStringList() << QString();
        QTest::newRow("version without Value") << QByteArray("<m><version/></m>") << Invalid << 0 << QStringList() << QString();
        QTest::newRow("file without Name") << QByteArray(R"(<m><version Value="2"/><file Checksum="1"/></m>)") << Invalid << 0
                                           << QStringList() << QString();
        // A file Name with a folder part is refused, so each name stays a plain file name in the
        // store.
        QTest::newRow("file name with a folder") << QByteArray(R"(<m><version Value="2"/><file Name="../evil" Checksum="1"/></m>)")
                                                 << Invalid << 0 << QStringList() << QString();
        QTest::newRow("firmware without DeviceVersion")
            << QByteArray(R"(<m><firmware DeviceID="1" MajorVersion="1" MinorVersion="0" Checksum="1"/></m>)") << Invalid << 0
            << QStringList() << QString();
    }

    void read()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QFETCH(int, version);
        QFETCH(QStringList, packages);
        QFETCH(QString, notes);

        const PackageUpdaterResult result = PackageUpdaterManifest::read(xml, "ZoltProgrammer");
        QCOMPARE(result.getMessage(), message);
        // Success and an empty message must go together; on failure the other getters are not
        // compared.
        QCOMPARE(result.isOk(), message.isEmpty());
        if (!result.isOk())
            return;
        QCOMPARE(result.getManifestVersion(), version);
        QStringList names;
        // Only the names are compared, in the order read, so the application entry comes before
        // file entries in the version 2 row.
        for (const PackageEntry &entry : result.getPackages())
            names << entry.name;
        QCOMPARE(names, packages);
        QCOMPARE(result.getReleaseNotes(), notes);
    }

    void applicationEntry()
    {
        const PackageUpdaterResult result = PackageUpdaterManifest::read("<m>" + App + "</m>", "ZoltProgrammer");
        QVERIFY(result.isOk());
        QCOMPARE(result.getMajorVersion(), 3);
        QCOMPARE(result.getMinorVersion(), 2);
        // Checksums are unsigned 32-bit.
        QCOMPARE(result.getPackages().value(0), (PackageEntry{"ZoltProgrammer", true, 4000000000u}));
        // isNewerThan(major, minor) compares this 3.2 with the given version: 3.1 and 2.9 are
        // older, so true; 3.2 itself and 4.0 give false.
        QVERIFY(result.isNewerThan(3, 1));
        QVERIFY(result.isNewerThan(2, 9));
        QVERIFY(!result.isNewerThan(3, 2));
        QVERIFY(!result.isNewerThan(4, 0));
    }

    void firmwareEntries()
    {
        // Three firmware entries, but two share DeviceID 12 and DeviceVersion 3, so the map keyed
        // by {DeviceID, DeviceVersion} ends with two.
        const QByteArray xml = R"(<m><version Value="2"/>)" + App
                               + R"(<firmware DeviceID="12" DeviceVersion="3" MajorVersion="1" MinorVersion="4" Checksum="10"/>
                                    <firmware DeviceID="0" DeviceVersion="7" MajorVersion="2" MinorVersion="0" Checksum="x"/>
                                    <firmware DeviceID="12" DeviceVersion="3" MajorVersion="1" MinorVersion="5" Checksum="11"/></m>)";
        const PackageUpdaterResult result = PackageUpdaterManifest::read(xml, "ZoltProgrammer");
        QVERIFY2(result.isOk(), qPrintable(result.getMessage()));
        QCOMPARE(result.getFirmware().size(), 2);
        // The later element for the same device type wins.
        const PackageFirmwareEntry later = result.getFirmware().value({12, 3});
        QCOMPARE(later.minorVersion, 5);
        QCOMPARE(later.checksum, 11u);
        // A value that does not parse reads as 0.
        QCOMPARE(result.getFirmware().value({0, 7}).checksum, 0u);
        // The unparsable Checksum does not stop the rest of that entry being read: MajorVersion
        // still comes through as 2, and DeviceID 0 is an accepted key.
        QCOMPARE(result.getFirmware().value({0, 7}).majorVersion, 2);
    }

    void syntaxErrorGivesParserText()
    {
        // The app element is never closed, so the parser stops at the mismatched end tag.
        const QByteArray broken = "<m><app MajorVersion=\"3\"></m>";
        // Running QXmlStreamReader over the same bytes yields the exact error text that read is
        // expected to pass on unchanged.
        QXmlStreamReader parser(broken);
        while (!parser.atEnd())
            parser.readNext();
        QVERIFY(parser.hasError());
        const QString parserError = parser.errorString();
        const PackageUpdaterResult result = PackageUpdaterManifest::read(broken, "ZoltProgrammer");
        QVERIFY(!result.isOk());
        QCOMPARE(result.getMessage(), parserError);
        // Empty input also fails rather than producing an empty manifest.
        QVERIFY(!PackageUpdaterManifest::read(QByteArray(), "ZoltProgrammer").isOk());
    }

    // The server's compressed form unpacks as qUncompress would, but a manifest
    // that claims or unpacks to more than 4 MB is refused.
    void uncompress_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray xml = "<m>" + App + "</m>";
        // qCompress prefixes the zlib stream with the unpacked length as four big-endian bytes;
        // the rows below alter that prefix or the stream.
        const QByteArray packed = qCompress(xml);
        QTest::newRow("as the server keeps it") << packed << xml;
        // A claimed length of 1 byte, far below the real size, still unpacks fully, so the prefix
        // is not treated as a hard size.
        QTest::newRow("length smaller than the data") << QByteArray::fromHex("00000001") + packed.mid(4) << xml;
        QTest::newRow("stream cut short") << packed.left(packed.size() - 3) << QByteArray();
        QTest::newRow("not compressed") << xml << QByteArray();
        // 0xffffffff claims about 4 GB and is refused from the header alone.
        QTest::newRow("length of 4 GB") << QByteArray::fromHex("ffffffff") + packed.mid(4) << QByteArray();
        const QByteArray large(PackageUpdaterManifest::MaxSize + 1, ' ');
        // Here the header claims only 16 bytes while the stream unpacks to MaxSize + 1 bytes, so
        // the limit must hold on the unpacked data as well as on the header.
        QTest::newRow("one byte over 4 MB, length hidden")
            << QByteArray::fromHex("00000010") + qCompress(large).mid(4) << QByteArray();
        // Exactly MaxSize bytes are accepted, so the limit is inclusive.
        QTest::newRow("exactly 4 MB") << qCompress(large.left(PackageUpdaterManifest::MaxSize))
                                      << large.left(PackageUpdaterManifest::MaxSize);
    }

    void uncompress()
    {
        QFETCH(QByteArray, compressed);
        // QTEST compares the result with the "expected" column, where an empty QByteArray stands
        // for refusal.
        QTEST(PackageAppData::uncompressManifest(compressed), "expected");
    }
};

QTEST_GUILESS_MAIN(tst_PackageManifest)
#include "tst_packagemanifest.moc"
