#include "AssertRecorder.h"
#include "KAV_0_ProgramsStream.h"
#include "KAV_III_ProgramsStream.h"
#include "KAV_I_ProgramsStream.h"
#include "ProgramFixtures.h"

#include <QtTest>
#include <functional>

using namespace fixtures;

namespace {

using Fill = std::function<void(KAVDocument &)>;

// Firmware 1 puts the product-9 format-I writer in its fixed-slot form (3B73E3) and firmware 2 in
// its counted form (AB73E3), per formatByUnit.
const KAVProgramsStream::FirmwareVersion Firmware1{1, 0};
const KAVProgramsStream::FirmwareVersion Firmware2{2, 0};

// Builds each format's image for the unit that uses it.
std::unique_ptr<KAVProgramsStream> encode(const QString &format, const KAVDocument &document)
{
    if (format == "0")
        return std::make_unique<KAV_0_ProgramsStream>(document, Firmware1);
    if (format == "I-fixed")
        return std::make_unique<KAV_I_ProgramsStream>(document, qMakePair(9, 1), Firmware1);
    if (format == "I")
        return std::make_unique<KAV_I_ProgramsStream>(document, qMakePair(9, 1), Firmware2);
    // Any other label, "III" included, gets the format-III writer.
    return std::make_unique<KAV_III_ProgramsStream>(document, Firmware1);
}

// Names are P00, P01 and so on, so they keep their insertion order when sorted.
void fillPrograms(KAVDocument &document, int programs, int entriesEach)
{
    for (int p = 0; p < programs; ++p)
        document.addProgram(simple(QString("P%1").arg(p, 2, 10, QChar('0')), ramp(entriesEach)));
}

} // namespace

// Lets a std::function be stored in a QTest data column.
Q_DECLARE_METATYPE(Fill)

class tst_ProgramsStream : public QObject
{
    Q_OBJECT

private slots:
    void tableZeroFrequencyWord_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("readBack");
        // V * 4 + scale code; the finest scale that keeps V within 16000 wins.
        QTest::newRow("160 Hz") << 160.0 << (16000 * 4 + 3) << 160.0;
        // 160.01 Hz needs V 16001 in hundredths, over 16000, so the next scale, tenths, stores
        // 1600 and drops the hundredth.
        QTest::newRow("160.01 Hz loses hundredths") << 160.01 << (1600 * 4 + 2) << 160.0;
        QTest::newRow("1600 Hz") << 1600.0 << (16000 * 4 + 2) << 1600.0;
        QTest::newRow("16000 Hz") << 16000.0 << (16000 * 4 + 1) << 16000.0;
        // At 16001 Hz the tens scale keeps 1600 and truncates the 1 Hz.
        QTest::newRow("16001 Hz") << 16001.0 << (1600 * 4 + 0) << 16000.0;
        QTest::newRow("0.05 Hz") << 0.05 << (5 * 4 + 3) << 0.05;
        QTest::newRow("7.83 Hz") << 7.83 << (783 * 4 + 3) << 7.83;
        // 163839 Hz in tens is 16383.9, truncated to the 14-bit maximum 16383, so it reads back as
        // 163830.
        QTest::newRow("largest V") << 163839.0 << (16383 * 4 + 0) << 163830.0;
    }

    void tableZeroFrequencyWord()
    {
        QFETCH(double, frequency);
        QFETCH(int, word);
        QFETCH(double, readBack);
        quint16 encoded = 0;
        // frequencyWord reports success and writes the word through its second argument.
        QVERIFY(KAV_0_ProgramsStream::frequencyWord(frequency, encoded));
        QCOMPARE(int(encoded), word);
        QCOMPARE(KAV_0_ProgramsStream::frequencyOfWord(encoded), readBack);
    }

    void tableZeroImage()
    {
        KAVDocument document;
        document.addProgram(simple("B", {{0.05, 65535}}));
        document.addProgram(simple("A", {{160.0, 180}, {16001.0, 60}}, KAVIProgram::OptionBipolar));
        const KAV_0_ProgramsStream stream(document, Firmware1);
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        QCOMPARE(stream.errorString(), QString("Success"));
        // Format 0 reports "Success". The image is the header, the program count 02, and ten
        // per-program entry counts (A 2, B 1, rest 0). Then each entry is a frequency word and a
        // duration: 160 Hz is FA03 = 16000*4+3, 16001 Hz is 1900 = 1600*4, 0.05 Hz is 0017 =
        // 5*4+3. Options are not stored.
        QCOMPARE(stream.getImage(), hex("52A33D 02"
                                        "02 01 00 00 00 00 00 00 00 00"
                                        "FA03 00B4  1900 003C" // A
                                        "0017 FFFF"));         // B
    }

    void tableIImage()
    {
        KAVDocument document;
        document.addProgram(simple("Beta", {{1.001, 180}}));
        // The top value 4294967.295 Hz is 4294967295 mHz, all ones in the 32-bit field.
        document.addProgram(simple("Alpha", {{7.83, 60}, {4294967.295, 0}}, KAVIProgram::OptionDwell));
        const KAV_I_ProgramsStream stream(document, qMakePair(32, 1), qMakePair(5, 3));
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        QVERIFY(stream.errorString().isEmpty());
        // 1.001 Hz is 1000.9999... mHz in double precision and truncates to 1000.
        QCOMPARE(stream.getImage(), hex("AB73E3 0002 02 01") + nameField("Alpha") + hex("00001E96 003C FFFFFFFF 0000")
                                        + nameField("Beta") + hex("000003E8 00B4"));
    }

    void tableIIIImage()
    {
        KAVDocument document;
        const QString sixty = QString("N").repeated(60);
        // Sixty characters; format III keeps 49, written as nameField(49 'N').
        document.addProgram(simple(sixty, {{10.0, 1}}, KAVIProgram::OptionBipolar | KAVIProgram::OptionModulation));
        // No entries and options 0xFF: the count byte is 00 and the options byte written is 07.
        document.addProgram(simple(QString("Caf\u00E9 \u0100x"), {}, 0xFF));
        // Format III adds one options byte after each name field; bipolar plus modulation gives
        // 03, and 10 Hz is 10000 mHz = 2710.
        const KAV_III_ProgramsStream stream(document, qMakePair(3, 0));
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        // U+00E9 is one byte, U+0100 becomes 0; options keep bits 0 to 2 only.
        QCOMPARE(stream.getImage(), hex("5B7CE3 0002 00 01") + nameField(QByteArray("Caf\xE9 \0x", 7)) + hex("07")
                                        + nameField(QByteArray(49, 'N')) + hex("03 00002710 0001"));
    }

    void tableIFixedImage()
    {
        KAVDocument document;
        document.addProgram(simple(QString("L").repeated(60), ramp(80, 1.0, 10)));
        document.addProgram(simple("S", {{2.0, 5}}));
        const KAV_I_ProgramsStream stream(document, qMakePair(9, 3), Firmware1);
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        const QByteArray image = stream.getImage();
        // Fixed form: a 5-byte header, then a 512-byte record per program, 50 name bytes plus 77
        // slots of 6 bytes (50 + 462 = 512), with no count bytes.
        QCOMPARE(image.size(), 5 + 2 * 512);
        QCOMPARE(image.left(5), hex("3B73E3 0002"));

        // Long names are cut to their field, so the next record stays in place.
        QCOMPARE(image.mid(5, 50), QByteArray(50, 'L'));
        // Only the first 77 of 80 entries fit; the last slot holds entry 77 (77 Hz).
        QCOMPARE(image.mid(5 + 50, 6), hex("000003E8 000A"));
        // Slot 76 sits at 5 + 50 + 76*6 = 511; 77000 mHz is 12CC8.
        QCOMPARE(image.mid(5 + 506, 6), hex("00012CC8 000A"));

        // The second record starts at 5 + 512 = 517.
        QCOMPARE(image.mid(517, 50), nameField("S"));
        QCOMPARE(image.mid(567, 6), hex("000007D0 0005"));
        // The 76 slots "S" leaves unused stay zero, not 0xFF.
        QCOMPARE(image.mid(573), QByteArray(76 * 6, '\0'));
    }

    // Format 0 still writes its count byte and ten zero counts; the other formats write only the
    // header and a zero count.
    void emptyDocument_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("0") << "0" << hex("52A33D 00 00000000000000000000");
        QTest::newRow("I-fixed") << "I-fixed" << hex("3B73E3 0000");
        QTest::newRow("I") << "I" << hex("AB73E3 0000");
        QTest::newRow("III") << "III" << hex("5B7CE3 0000");
    }

    void emptyDocument()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, image);
        const KAVDocument document;
        const auto stream = encode(format, document);
        QVERIFY(stream->isValid());
        QCOMPARE(stream->getImage(), image);
    }

    // Which format each unit gets; firmware without a format leaves the image empty and valid.
    void formatByUnit_data()
    {
        // Rows with an empty magic are firmware the writer has no format for; product 32 gets the
        // counted form for any firmware shown.
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("major");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("0 fw 1") << "0" << 22 << 1 << hex("52A33D");
        QTest::newRow("0 fw 2") << "0" << 22 << 2 << QByteArray();
        QTest::newRow("9 fw 1") << "I" << 9 << 1 << hex("3B73E3");
        QTest::newRow("9 fw 2") << "I" << 9 << 2 << hex("AB73E3");
        QTest::newRow("9 fw 3") << "I" << 9 << 3 << QByteArray();
        QTest::newRow("32 fw 1") << "I" << 32 << 1 << hex("AB73E3");
        QTest::newRow("32 fw 3") << "I" << 32 << 3 << hex("AB73E3");
        QTest::newRow("III fw 0") << "III" << 16 << 0 << QByteArray();
        QTest::newRow("III fw 1") << "III" << 16 << 1 << hex("5B7CE3");
        QTest::newRow("III fw 3") << "III" << 16 << 3 << hex("5B7CE3");
        QTest::newRow("III fw 4") << "III" << 16 << 4 << QByteArray();
    }

    void formatByUnit()
    {
        QFETCH(QString, writer);
        QFETCH(int, product);
        QFETCH(int, major);
        QFETCH(QByteArray, magic);
        KAVDocument document;
        document.addProgram(simple("A", {{10.0, 60}}));
        const KAVProgramsStream::FirmwareVersion firmware(major, 0);
        std::unique_ptr<KAVProgramsStream> stream;
        if (writer == "0")
            stream = std::make_unique<KAV_0_ProgramsStream>(document, firmware);
        else if (writer == "I")
            stream = std::make_unique<KAV_I_ProgramsStream>(document, qMakePair(product, 1), firmware);
        else
            stream = std::make_unique<KAV_III_ProgramsStream>(document, firmware);
        QVERIFY(stream->isValid());
        QCOMPARE(stream->getImage().left(3), magic);
        // pageCount is above zero exactly when an image was produced.
        QCOMPARE(stream->pageCount(256) > 0, !magic.isEmpty());
    }

    // What the unit cannot hold as the user sees it is refused with a text
    // naming the program and the limit; the rest is accepted.
    void limits_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QString>("error");

        // Format 0 allows at most 10 programs and 200 entries in total; both edges are accepted.
        QTest::newRow("0: 10 programs, 200 entries")
            << "0" << Fill([](KAVDocument &d) { fillPrograms(d, 10, 20); }) << QString();
        QTest::newRow("0: 11 programs")
            << "0" << Fill([](KAVDocument &d) { fillPrograms(d, 11, 1); })
            << "Too many programs. Only 10 programs are supported.";
        QTest::newRow("0: 201 entries")
            << "0" << Fill([](KAVDocument &d) {
                   fillPrograms(d, 9, 20);
                   d.addProgram(simple("Last", ramp(21)));
               })
            << "The total number of frequency entries exceeds 200. Only 200 are supported";
        // 163840 Hz is one past the 163830 Hz that the 14-bit word at the tens scale can hold.
        QTest::newRow("0: frequency beyond 14 bits")
            << "0" << Fill([](KAVDocument &d) { d.addProgram(simple("High", {{163840.0, 60}})); })
            << "Program \"High\" has an entry of 163840 Hz. Frequencies from 0 to 163830 Hz are supported.";
        QTest::newRow("0: long duration")
            << "0" << Fill([](KAVDocument &d) { d.addProgram(simple("Long", {{10.0, 65536}})); })
            << "Program \"Long\" has an entry of 65536 s. Durations from 0 to 65535 s are supported.";

        for (const char *format : {"I", "III"}) {
            const QString f = format;
            QTest::addRow("%s: 255 entries", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Many", ramp(255))); }) << QString();
            QTest::addRow("%s: 256 entries", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Many", ramp(256))); })
                << "Program \"Many\" has 256 frequency entries. Only 255 are supported.";
        }
        for (const char *format : {"I-fixed", "I", "III"}) {
            const QString f = format;
            // 65535 s and 0 Hz with 0 s are the accepted edges.
            QTest::addRow("%s: 65535 s", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Edge", {{10.0, 65535}, {0.0, 0}})); })
                << QString();
            QTest::addRow("%s: 65536 s", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Long", {{10.0, 65536}})); })
                << "Program \"Long\" has an entry of 65536 s. Durations from 0 to 65535 s are supported.";
            QTest::addRow("%s: negative duration", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Neg", {{10.0, -1}})); })
                << "Program \"Neg\" has an entry of -1 s. Durations from 0 to 65535 s are supported.";
            // 4294967.296 Hz is 2^32 mHz, one past the 32-bit field.
            QTest::addRow("%s: 2^32 mHz", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Top", {{4294967.296, 60}})); })
                << "Program \"Top\" has an entry of 4294967.296 Hz. Frequencies from 0 to 4294967.295 Hz are "
                   "supported.";
            QTest::addRow("%s: 7.53 MHz", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("Radio", {{7530000.0, 60}})); })
                << "Program \"Radio\" has an entry of 7530000 Hz. Frequencies from 0 to 4294967.295 Hz are "
                   "supported.";
            // NaN is refused and printed as "nan".
            QTest::addRow("%s: not a number", format)
                << f << Fill([](KAVDocument &d) { d.addProgram(simple("NaN", {{qQNaN(), 60}})); })
                << "Program \"NaN\" has an entry of nan Hz. Frequencies from 0 to 4294967.295 Hz are supported.";
        }
        // I-fixed has no count byte and leaves entries past its 77 slots out, unchecked.
        QTest::newRow("I-fixed: 300 entries")
            << "I-fixed" << Fill([](KAVDocument &d) { d.addProgram(simple("Many", ramp(300))); }) << QString();
        // 70000 s would be refused in slot 77, but the fixed form keeps only slots 0 to 76.
        QTest::newRow("I-fixed: bad entry past the slots")
            << "I-fixed" << Fill([](KAVDocument &d) {
                   KAVFrequencyEntries entries = ramp(77);
                   entries.append({10.0, 70000});
                   d.addProgram(simple("Tail", entries));
               })
            << QString();
    }

    void limits()
    {
        QFETCH(QString, format);
        QFETCH(Fill, fill);
        QFETCH(QString, error);
        KAVDocument document;
        fill(document);
        const auto stream = encode(format, document);
        // A valid stream must have no error text here, and an invalid one the exact text.
        QCOMPARE(stream->isValid(), error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(stream->errorString(), error);
    }

    void pagesOfAnImage()
    {
        KAVDocument document;
        // 5 + 1 + 50 + 6n bytes: n = 156 gives a 992-byte image.
        document.addProgram(simple("P", ramp(156)));
        // One program of 156 entries: 5 + 1 + 50 + 936 = 992 bytes.
        const KAV_I_ProgramsStream stream(document, qMakePair(32, 1), Firmware1);
        const QByteArray image = stream.getImage();
        QCOMPARE(image.size(), 992);
        // 992 bytes span four 256-byte pages, the last holding 224.
        QCOMPARE(stream.pageCount(256), 4);
        QCOMPARE(stream.pageData(256, 1), image.mid(256, 256));
        // The last page is padded to full size with 0xFF, 32 bytes here.
        QCOMPARE(stream.pageData(256, 3), image.mid(768) + QByteArray(32, char(0xFF)));
        QVERIFY(stream.isWritable());
    }

    // Encoding then decoding gives back names, entries and (format III) options;
    // format 0 names its programs by position.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("keepsOptions");
        QTest::newRow("0") << "0" << QStringList{"Program 1", "Program 2", "Program 3"} << false;
        QTest::newRow("I") << "I" << QStringList{"Alpha", "Caf\u00E9", "Zeta"} << false;
        QTest::newRow("III") << "III" << QStringList{"Alpha", "Caf\u00E9", "Zeta"} << true;
    }

    void roundTrip()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, names);
        QFETCH(bool, keepsOptions);
        KAVDocument document;
        document.addProgram(simple("Zeta", {{0.05, 0}, {120.5, 65535}}, KAVIProgram::OptionDwell));
        document.addProgram(simple("Alpha", ramp(3, 10.0, 180), KAVIProgram::OptionBipolar));
        document.addProgram(simple(QString("Caf\u00E9"), {{1000.0, 60}}));
        const auto stream = encode(format, document);
        QVERIFY(stream->isValid());
        // The unit hands back whole blocks; what follows the table is erased flash.
        const QByteArray stored = stream->getImage() + QByteArray(1024, char(0xFF));

        KAVProgramsStream::Programs programs;
        if (format == "0")
            QVERIFY(KAV_0_ProgramsStream::decodeTable(stored, programs));
        else
            QVERIFY(KAVProgramsStream::decodeCountedTable(stored, format == "I" ? "\xAB\x73\xE3" : "\x5B\x7C\xE3",
                                                          keepsOptions, programs));
        // Decoded programs come back in name order, matching getProgramNames, so index i compares
        // with the i-th original.
        QCOMPARE(programs.size(), 3);
        const QStringList originals = document.getProgramNames();
        for (int i = 0; i < programs.size(); ++i) {
            const KAVProgramPtr pOriginal = document.getProgram(originals.at(i));
            QCOMPARE(programs.at(i)->getName(), names.at(i));
            QCOMPARE(programs.at(i)->getEntries(), pOriginal->getEntries());
            QCOMPARE(programs.at(i)->getOptions(), keepsOptions ? pOriginal->getOptions() : 0);
        }
    }

    // The name field is 50 bytes; a one-byte é and its UTF-8 pair both decode to U+00E9, and a
    // field without a zero yields all 50 characters.
    void decodeName_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << nameField("Alpha") << "Alpha";
        QTest::newRow("as written, one byte per character") << nameField("Caf\xE9") << QString("Caf\u00E9");
        QTest::newRow("UTF-8") << nameField("Caf\xC3\xA9") << QString("Caf\u00E9");
        QTest::newRow("stops at the first zero") << nameField(QByteArray("Ab\0cd", 5)) << "Ab";
        QTest::newRow("full field") << QByteArray(50, 'x') << QString(50, 'x');
    }

    void decodeName()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, name);
        QCOMPARE(KAVProgramsStream::decodeName(field.constData()), name);
    }

    // Corrupt tables decode to nothing; nothing past the bytes held is read.
    void corruptTables_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("table");
        const QByteArray counts0 = hex("01 00000000000000000000");
        QTest::newRow("0: erased flash") << "0" << QByteArray(1024, char(0xFF));
        // 0B is 11 programs, more than format 0 allows.
        QTest::newRow("0: 11 programs") << "0" << (hex("52A33D 0B") + QByteArray(1020, '\0'));
        // Counts of FF FF would place entries beyond the 1024-byte block.
        QTest::newRow("0: entries past the block")
            << "0" << (hex("52A33D 02 FF FF 0000000000000000") + QByteArray(1010, '\0'));
        // The table ends before its ten counts do.
        QTest::newRow("0: shorter than its counts") << "0" << hex("52A33D 01 02");
        QTest::newRow("I: erased flash") << "I" << QByteArray(1024, char(0xFF));
        // A format-III header is not accepted by the format-I decoder.
        QTest::newRow("I: other magic") << "I" << (hex("5B7CE3 0000") + QByteArray(100, '\0'));
        // A count of 5 with only one count byte present.
        QTest::newRow("I: counts past the end") << "I" << hex("AB73E3 0005 01");
        QTest::newRow("I: entries past the end") << "I" << (hex("AB73E3 0001 02") + nameField("A") + hex("00000001"));
        QTest::newRow("III: body past the end") << "III" << (hex("5B7CE3 0001 00") + nameField("A"));
    }

    void corruptTables()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, table);
        KAVProgramsStream::Programs programs;
        bool ok = true;
        if (format == "0")
            ok = KAV_0_ProgramsStream::decodeTable(table, programs);
        else
            ok = KAVProgramsStream::decodeCountedTable(table, format == "I" ? "\xAB\x73\xE3" : "\x5B\x7C\xE3",
                                                       format == "III", programs);
        // Decoding fails as a whole and leaves the output list empty, with no partial programs.
        QVERIFY(!ok);
        QVERIFY(programs.isEmpty());
    }

    // addNewPrograms adds only names the document lacks.
    void addOnlyNewNames()
    {
        KAVDocument document;
        const auto pMine = simple("Program 1", {{5.0, 5}});
        document.addProgram(pMine);
        KAVProgramsStream::Programs downloaded{simple("Program 1", {{1.0, 1}}), simple("Program 2", {{2.0, 2}}),
                                               simple("Program 2", {{3.0, 3}})};
        // "Program 1" is already present, and of the two "Program 2" entries only the first is
        // added.
        KAVProgramsStream::addNewPrograms(document, downloaded);
        QCOMPARE(document.getProgramNames(), (QStringList{"Program 1", "Program 2"}));
        // The document keeps the same program object it already had, not the downloaded copy.
        QCOMPARE(document.getProgram("Program 1"), KAVProgramPtr(pMine));
        // The added "Program 2" is the first downloaded one, whose entry is 2 Hz.
        QCOMPARE(document.getProgram("Program 2")->getEntries().first().frequency, 2.0);
    }
};

QTEST_MAIN(tst_ProgramsStream)
#include "tst_programsstream.moc"
