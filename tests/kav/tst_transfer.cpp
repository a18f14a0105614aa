/*
 * Drives KAVTransfer against an emulated unit behind EmulatedConnection, and checks what the
 * unit's flash, its recorded command bytes and a RecordingObserver show afterwards. Each test
 * builds a KAVDocument, may preset flash or inject a fault, then runs an upload, download or style
 * upload with a KAVVirtualClock, so waits are counted, not slept. Most tests are data-driven: a
 * slot named X_data fills rows that X reads back with QFETCH, once per row. The tests also check
 * the KAVUnitFamily lookup table and KAVTableFit's per-format refusals and warnings directly,
 * without a unit.
 */
#include "BootloaderImageData.h"
#include "KAVApplicationTraits.h"
#include "KAVProgramsStream.h"
#include "KAVTableFit.h"
#include "KAVUnitFamily.h"
#include "KAVTransfer.h"
#include "ProgramFixtures.h"
#include "TransferFixture.h"

#include <QtTest>

using namespace fixtures;

namespace {

// Counted in the recorded command stream. An upload with verification off sends exactly one per
// page, and each read-back block sends one more.
constexpr char SetPageByte = 0x13;
// Matches the literal 0x14 that must open every upload's command stream. Fault rows aim at it with
// occurrence 2 because connecting already sent one.
constexpr char GetInfoByte = 0x14;

// Programs every format holds exactly: at most 10 programs and 200 entries,
// frequencies on the coarse grid of table format 0.
void fillSmall(KAVDocument &document)
{
    // Durations reach 65535, the largest 16-bit value. Frequencies run from 7.83 to 16000 Hz.
    // Alpha carries one option flag and Beta two, so format III read-back has options to compare.
    document.addProgram(simple("Alpha", {{7.83, 60}, {120.5, 180}, {16000.0, 65535}}, KAVIProgram::OptionBipolar));
    document.addProgram(simple("Beta", ramp(20, 10.0, 30), KAVIProgram::OptionModulation | KAVIProgram::OptionDwell));
    // A name outside ASCII but inside Latin-1. It has one entry, whose second value is zero, and
    // no options.
    document.addProgram(simple(QString("Caf\u00E9"), {{1000.0, 0}}));
}

// About 300 pages of 256 bytes in formats I and III, so two sectors are needed.
void fillLarge(KAVDocument &document)
{
    // 50 programs of 247 ramp entries each. The zero-padded numbers ("Large 00" to "Large 49")
    // keep names distinct and the same length. The image exceeds 256 pages, so a second sector
    // must be erased.
    for (int p = 0; p < 50; ++p)
        document.addProgram(simple(QString("Large %1").arg(p, 2, 10, QChar('0')), ramp(247, 1.0 + p, 60)));
}

// Plans the image exactly as an upload would, so flash can be compared against it. Returns an
// empty array when the plan has no image, e.g. when product or firmware is refused.
QByteArray imageFor(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                    const KAVProgramsStream::FirmwareVersion &firmware)
{
    const KAVTransfer::UploadPlan plan = KAVTransfer::prepareUpload(document, product, firmware);
    return plan.pImage ? plan.pImage->getImage() : QByteArray();
}

// A screen-style image of given bytes.
class StyleImage : public BootloaderImageData
{
public:
    // Assigns the base's m_image directly, so uploadStyle can be fed arbitrary bytes without
    // building a real screen style.
    explicit StyleImage(const QByteArray &bytes) { m_image = bytes; }
};

} // namespace

// Every private slot is a Qt Test case; setup per test comes from EmulatedConnection::setup with a
// serial and firmware version.
class tst_Transfer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so no test starts with a current clock left
    // by an earlier one. Each test passes its own KAVVirtualClock instead.
    void init() { KAVIClock::setCurrent(nullptr); }

    // One row per line of the procedure table: upload, check what reached the
    // flash and in which order, then read it back where the unit allows it.
    void uploadAndReadBack_data()
    {
        // The serial selects the emulated product, and major/minor give the firmware the unit
        // reports.
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("method");
        // The sector numbers the unit reports as erased. The list stays empty for methods that do
        // not erase by sector.
        QTest::addColumn<QList<int>>("sectors");
        // Virtual milliseconds the upload must spend waiting, compared exactly with the clock.
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QString>("readBack"); // names, numbered, or none
        QTest::addColumn<bool>("withOptions");

        const QList<int> none;
        // Format 0 stores no names, so read-back finds "Program 1", "Program 2", ... in document
        // order.
        QTest::newRow("22/1 fw 1: polled, table 0")
            << QByteArray("VKah022010005") << 1 << 0 << false << "polled" << none << 260 << "numbered" << false; // 0.2 s, then three polls after the page
        QTest::newRow("9 fw 1: table erase, table I-fixed")
            << QByteArray("VKah009010001") << 1 << 4 << false << "table" << none << 11000 << "none" << false;
        // The same product at firmware 2.1 erases by sector and keeps names.
        QTest::newRow("9 fw 2.1: sector erase, table I")
            << QByteArray("VKbh009020002") << 2 << 1 << false << "sector" << QList<int>{13} << 1000 << "names"
            << false;
        // The large document fills pages 0 to 255 in sector 13 and the rest in sector 14.
        QTest::newRow("9 fw 2.1, 300 pages")
            << QByteArray("VKbh009030002") << 2 << 1 << true << "sector" << QList<int>{13, 14} << 1000 << "names"
            << false;
        // Product 32 erases by sector but has no download, so its read-back is expected to fail.
        QTest::newRow("32 fw 1: sector erase, table I")
            << QByteArray("VKch032010003") << 1 << 2 << false << "sector" << QList<int>{13} << 1000 << "none"
            << false;
        QTest::newRow("32 fw 3") << QByteArray("VKch032010003") << 3 << 0 << false << "sector" << QList<int>{13}
                                 << 1000 << "none" << false;
        // Only the format III rows set withOptions, since that format keeps option flags.
        QTest::newRow("16 fw 1: sector erase, table III")
            << QByteArray("VKbh016010004") << 1 << 0 << false << "sector" << QList<int>{13} << 1000 << "names"
            << true;
        QTest::newRow("16 fw 3, 300 pages") << QByteArray("VKbh016010004") << 3 << 1 << true << "sector"
                                            << QList<int>{13, 14} << 1000 << "names" << true;
    }

    void uploadAndReadBack()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, large);
        QFETCH(QString, method);
        QFETCH(QList<int>, sectors);
        QFETCH(int, waitMs);
        QFETCH(QString, readBack);
        QFETCH(bool, withOptions);

        // The connection reads the unit's signature on open. If that fails, its error text is
        // shown.
        EmulatedConnection connection(EmulatedConnection::setup(serial, major, minor));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        large ? fillLarge(document) : fillSmall(document);
        // Uses the product identity the driver read from the unit and the row's firmware, so this
        // is the same image uploadPrograms will plan.
        const QByteArray image = imageFor(document, connection.driver().getDevice()->getSerialInfo(), {major, minor});
        // Rounds up to whole 256-byte pages. For example, 257 bytes give (257+255)/256 = 2 pages
        // and 256 bytes give 1.
        const int pages = (image.size() + 255) / 256;
        QVERIFY(!image.isEmpty());

        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        // Verification reads pages back with further SetPage commands (three per 512-byte page in
        // longBootloaderInfo). With it off, the count below is exactly one per page.
        transfer.setVerify(false); // the wire order of the write alone; verify has its own test
        QVERIFY2(transfer.uploadPrograms(document), qPrintable(observer.messages.join('\n')));
        // A successful upload shows no message box and reports begin and end once each.
        QVERIFY(observer.messages.isEmpty());
        QCOMPARE(observer.begun, 1);
        QCOMPARE(observer.ended, 1);
        // The virtual clock moves only by waits the transfer requests, so the total is exact: 260
        // ms polled, 11000 ms table erase, 1000 ms sector erase.
        QCOMPARE(clock.elapsed(), qint64(waitMs));

        // The flash holds the image, erased flash after it.
        QCOMPARE(connection.unit().getTableFlash().left(image.size()), image);
        // The 256 bytes after the image must still read 0xFF, so nothing beyond the image was
        // written.
        QCOMPARE(connection.unit().getTableFlash().mid(image.size(), 256), QByteArray(256, char(0xFF)));
        QCOMPARE(connection.unit().getErasedSectors(), sectors);
        // The unit must have left programming mode by the end.
        QVERIFY(!connection.unit().isProgramming());

        // Wire order: page size first, then 0x20, ..., and 0x21 last; one SetPage per page.
        const QByteArray commands = connection.commands();
        // The page-size query 0x14 comes first and 0x20 second. Each of 0x20 and 0x21 appears
        // exactly once.
        QCOMPARE(commands.left(2), QByteArray("\x14\x20"));
        QCOMPARE(commands.right(1), QByteArray("\x21"));
        QCOMPARE(commands.count(SetPageByte), pages);
        QCOMPARE(commands.count('\x20'), 1);
        QCOMPARE(commands.count('\x21'), 1);
        if (method == "sector") {
            // Each sector is deleted before its first page: 0x26 0x27 then that page's SetPage.
            int page = 0;
            for (int i = 0; i < commands.size(); ++i) {
                if (commands.at(i) != SetPageByte)
                    continue;
                // A sector holds 256 pages, so pages 0 and 256 start one. Only their SetPage may
                // be preceded by 0x26 0x27; any other page's must not be.
                const bool sectorStart = page % 256 == 0;
                QCOMPARE(commands.mid(i - 2, 2) == QByteArray("\x26\x27"), sectorStart);
                ++page;
            }
            // The sector method's progress runs over pages + 10 steps, e.g. 310 for 300 pages. The
            // table method uses pages + 110, and the polled method 16 steps per page.
            QCOMPARE(observer.maximum, pages + 10);
            // Session data is cleared once on every sector-method row. The "Clearing session data"
            // label appears only in the format III rows.
            QCOMPARE(connection.unit().getSessionClearCount(), 1);
            QVERIFY(observer.labels.contains("Deleting sector 13"));
            QCOMPARE(observer.labels.contains("Clearing session data"), withOptions);
        } else if (method == "table") {
            // A single table erase (0x24) precedes the first page.
            QCOMPARE(commands.count('\x24'), 1);
            QVERIFY(commands.indexOf('\x24') < commands.indexOf(SetPageByte));
            QCOMPARE(observer.maximum, pages + 110);
            QVERIFY(observer.labels.contains("Deleting table"));
            // From the 101st reported value on, progress starts at 10 and ends at 109.
            QCOMPARE(observer.values.mid(100, 1000).first(), 10);
            QCOMPARE(observer.values.mid(100, 1000).last(), 109);
        } else {
            QVERIFY(commands.count('\x2A') > pages); // asked before and after each page
            QCOMPARE(observer.maximum, 16 * pages);
            // The polled method must ask for its progress to be shown at once.
            QVERIFY(observer.shownNow);
        }
        // Labels run from entering programming mode to the last page, numbered from zero. For
        // example, 300 pages end with "Programming page 299".
        QCOMPARE(observer.labels.first(), QString("Entering programming mode"));
        QCOMPARE(observer.labels.last(), QString("Programming page %1").arg(pages - 1));

        // Read back through the download procedure.
        KAVDocument downloaded;
        observer.messages.clear();
        // The same transfer reads the table back. Messages are cleared first, so any that appear
        // come from the download.
        const bool read = transfer.downloadPrograms(downloaded);
        // Rows whose unit has no download must refuse here, and the test ends.
        if (readBack == "none") {
            QVERIFY(!read);
            return;
        }
        QVERIFY2(read, qPrintable(observer.messages.join('\n')));
        QCOMPARE(downloaded.getProgramCount(), document.getProgramCount());
        const QStringList names = document.getProgramNames();
        for (int i = 0; i < names.size(); ++i) {
            const KAVProgramPtr pOriginal = document.getProgram(names.at(i));
            // In the numbered format, the i-th program of the document comes back as "Program
            // i+1".
            const QString name = readBack == "numbered" ? QString("Program %1").arg(i + 1) : names.at(i);
            QVERIFY2(downloaded.containsProgram(name), qPrintable(name));
            const KAVProgramPtr pRead = downloaded.getProgram(name);
            QCOMPARE(pRead->getEntries(), pOriginal->getEntries());
            // Options survive only where the format stores them; otherwise they read back as 0.
            QCOMPARE(pRead->getOptions(), withOptions ? pOriginal->getOptions() : 0);
        }
        // Progress reaches 9 % over the first 100 blocks, 100 % over the blocks a larger table needs.
        QCOMPARE(observer.values.last(), readBack == "numbered" ? 75 : large ? 100 : 9);
    }

    // Refusals come before anything is sent to the unit.
    void refusals_data()
    {
        // Each row gives a unit and firmware and whether the document stays empty. The single
        // expected message must appear before anything is sent.
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("message");
        QTest::newRow("9 fw 3") << QByteArray("VKbh009010001") << 3 << false
                                << "Config error: Unsupported firmware version.";
        QTest::newRow("16 fw 4") << QByteArray("VKbh016010001") << 4 << false
                                 << "Config error: Unsupported firmware version.";
        QTest::newRow("22 fw 2") << QByteArray("VKbh022010001") << 2 << false
                                 << "Config error: Unsupported firmware version.";
        QTest::newRow("empty document") << QByteArray("VKbh016010001") << 1 << true
                                        << "No programs: No programs were selected.\nPlease, use at least one program.";
        QTest::newRow("22: 11 programs") << QByteArray("VKbh022010001") << 1 << false
                                         << "Config error: Too many programs. Only 10 programs are supported.";
    }

    void refusals()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        // Minor version 0 for every row.
        EmulatedConnection connection(EmulatedConnection::setup(serial, major, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        if (!empty) {
            fillSmall(document);
            // Only the "22: 11 programs" tag contains "11". The 3 small programs plus 8 extras
            // give 11, one past the 10 that format 0 holds.
            if (QString(QTest::currentDataTag()).contains("11"))
                for (int p = 0; p < 8; ++p)
                    document.addProgram(simple(QString("Extra %1").arg(p), {{10.0, 1}}));
        }
        RecordingObserver observer;
        KAVVirtualClock clock;
        // The refusal must be the only message, come before any command byte, and never report a
        // begun procedure.
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{message});
        QVERIFY(connection.commands().isEmpty());
        QCOMPARE(observer.begun, 0);
    }

    // A failure anywhere ends the procedure with one "Upload error" box
    // carrying the failing command's message; nothing more is sent.
    void faults_data()
    {
        // kind is a Fault::Kind stored as int. The fault hits the occurrence-th sending of
        // commandByte. value is the status byte returned by Status faults.
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("commandByte");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");

        const QString busy = "Target device is busy";
        // The injected value 7 appears in the text as the unexpected return value.
        const QString corrupted = "Instruction stream was corrupted (unexpected return value [7])";
        const QString timedOut = "Communication timed out";
        const QString unplugged = "Communication error";
        using F = USBFtdiEmulatedUnit::Fault;
        struct Unit
        {
            const char *name;
            const char *serial;
            int major;
            // 0x26 for the sector unit, 0x24 for the table unit and 0x2A for the polled unit,
            // whose wait between steps is the same command.
            int deleteByte; // the unit's own erase step
        };
        // All three upload methods get the same eight fault rows, named after the method.
        for (const Unit &unit : {Unit{"sector", "VKbh016010004", 1, 0x26}, Unit{"table", "VKah009010001", 1, 0x24},
                                 Unit{"polled", "VKah022010005", 1, 0x2A}}) {
            const QByteArray serial(unit.serial);
            // The first GetBootloaderInfo was the signature read on connecting.
            QTest::addRow("%s: page size busy", unit.name) << serial << unit.major << int(F::Status) << 0x14 << 2 << 2 << busy;
            QTest::addRow("%s: 0x20 busy", unit.name) << serial << unit.major << int(F::Status) << 0x20 << 1 << 2 << busy;
            // Status 7 on the erase step is reported as a corrupted instruction stream, not as
            // busy.
            QTest::addRow("%s: erase step unknown status", unit.name)
                << serial << unit.major << int(F::Status) << unit.deleteByte << 1 << 7 << corrupted;
            // The second SetPage gets no acknowledgement, which surfaces as a timeout.
            QTest::addRow("%s: second SetPage without acknowledgement", unit.name)
                << serial << unit.major << int(F::MissingAck) << 0x13 << 2 << 0 << timedOut;
            QTest::addRow("%s: WritePage busy", unit.name) << serial << unit.major << int(F::Status) << 0x11 << 1 << 2 << busy;
            QTest::addRow("%s: 0x25 unknown status", unit.name)
                << serial << unit.major << int(F::Status) << 0x25 << 2 << 7 << corrupted;
            // The unit disappears at the third SetPage, i.e. while the third page is starting.
            QTest::addRow("%s: unplugged at the third page", unit.name)
                << serial << unit.major << int(F::Unplug) << 0x13 << 3 << 0 << unplugged;
            QTest::addRow("%s: 0x21 busy", unit.name) << serial << unit.major << int(F::Status) << 0x21 << 1 << 2 << busy;
        }
    }

    void faults()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(int, kind);
        QFETCH(int, commandByte);
        QFETCH(int, occurrence);
        QFETCH(int, value);
        QFETCH(QString, message);

        EmulatedConnection connection(EmulatedConnection::setup(serial, major, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        // Enough for four pages in every format.
        for (int p = 0; p < 10; ++p)
            document.addProgram(simple(QString("P%1").arg(p), ramp(serial.contains("022") ? 20 : 77, 1.0, 60)));

        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = USBFtdiEmulatedUnit::Fault::Kind(kind);
        fault.commandByte = commandByte;
        fault.occurrence = occurrence;
        fault.value = quint8(value);
        // The row's fields are copied into one fault, with the kind cast back from int.
        connection.unit().injectFault(fault);

        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        // Exactly one "Upload error: " box carries the fault's text. End is reported as often as
        // begin, even on failure.
        QCOMPARE(observer.messages, QStringList{"Upload error: " + message});
        QCOMPARE(observer.ended, observer.begun);

        // The failing command was the last one the unit saw; 0x21 came only if it failed.
        const QByteArray commands = connection.commands();
        // The faulted command is the last recorded, so nothing is sent after a failure. The
        // closing 0x21 appears only when it was itself the faulted command.
        QCOMPARE(int(quint8(commands.right(1).at(0))), commandByte);
        QCOMPARE(commands.count('\x21'), commandByte == 0x21 ? 1 : 0);
    }

    void failedPageKeepsEarlierPages()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 1, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        fillLarge(document);
        // The identity and firmware match the serial's setup, giving the same image the upload
        // writes.
        const QByteArray image = imageFor(document, {16, 1}, {1, 0});

        USBFtdiEmulatedUnit::Fault fault;
        fault.commandByte = 0x25;
        // Page 5 is the sixth page, so 0x25 goes out once per page counted from page 0.
        fault.occurrence = 6; // page 5
        fault.value = 2;
        connection.unit().injectFault(fault);
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: Target device is busy"});
        const QByteArray flash = connection.unit().getTableFlash();
        // Pages 0 to 4 (1280 bytes) match the image, and page 5 is still erased 0xFF. Pages
        // written before the failure stay in place, and programming mode is never closed.
        QCOMPARE(flash.left(5 * 256), image.left(5 * 256));
        QCOMPARE(flash.mid(5 * 256, 256), QByteArray(256, char(0xFF)));
        QVERIFY(!connection.commands().contains('\x21'));
    }

    // A screen style goes into the unit's style area; the progress says so.
    void styleUpload()
    {
        // 1000 filler bytes go to a format III unit at firmware 3.0.
        const StyleImage image(QByteArray(1000, char(0x5A)));
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 3, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(KAVTransfer(connection.driver(), observer, clock).uploadStyle(image, KAVUnitFamily::Screen::KAV_III));
        QVERIFY2(observer.messages.isEmpty(), qPrintable(observer.messages.join('\n')));
        // The style area holds the bytes. The labels show the style area erased, not the program
        // table.
        QCOMPARE(connection.unit().getStyleFlash().left(1000), image.getImage());
        QVERIFY2(observer.labels.contains("Deleting screen style"), qPrintable(observer.labels.join('\n')));
        QVERIFY(!observer.labels.contains("Deleting table"));
    }

    // A unit that gives its page size in the 4-byte form is uploaded to with that size.
    void longBootloaderInfo()
    {
        // longInfo makes the unit answer the page-size query in its 4-byte form, here with 512.
        KAVEmulatedUnit::Setup setup = EmulatedConnection::setup("VKbh016010004", 3, 1);
        setup.longInfo = true;
        setup.pageSize = 512;
        EmulatedConnection connection(setup);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        fillLarge(document);
        const QByteArray image = imageFor(document, {16, 1}, {3, 1});

        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        QVERIFY2(transfer.uploadPrograms(document), qPrintable(observer.messages.join('\n')));
        // each 512-byte page is written once and read back as two 256-byte blocks
        QCOMPARE(connection.commands().count(SetPageByte), 3 * ((image.size() + 511) / 512));
        QVERIFY(transfer.getOutcome().verified);
        QCOMPARE(connection.unit().getTableFlash().left(image.size()), image);
    }

    // An older-generation unit that never gets ready is given up on, not polled forever.
    void unitThatStaysBusy()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKah022010005", 1, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        USBFtdiEmulatedUnit::Command alwaysBusy;
        // Every 0x2A reply is the single byte 0x05, so the unit never reports ready.
        alwaysBusy.reply = QByteArray(1, '\x05');
        connection.unit().setCommand(0x2A, alwaysBusy);
        KAVDocument document;
        fillSmall(document);

        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: Target device is busy"});
        // The 200 ms initial wait plus BusyLimitMs of polling, then the upload gives up without
        // closing programming mode.
        QCOMPARE(clock.elapsed(), qint64(200 + KAVTransfer::BusyLimitMs));
        QVERIFY(!connection.commands().contains('\x21'));
    }

    void downloadRefusalsAndFailures_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        // The block number where the read (0x29) fails, or 0 for none. Refusal rows keep 0 and
        // need no table on the unit.
        QTest::addColumn<int>("failAtBlock"); // 0: no fault
        QTest::addColumn<QString>("message");
        QTest::newRow("9 fw 2.0") << QByteArray("VKbh009020002") << 2 << 0 << 0
                                  << "Download programs: Downloading of programs is not supported by the current "
                                     "firmware version";
        QTest::newRow("9 fw 1.4") << QByteArray("VKah009010001") << 1 << 4 << 0
                                  << "Download programs: Downloading of programs is not supported by the current "
                                     "firmware version";
        QTest::newRow("32: no download") << QByteArray("VKch032010003") << 1 << 0 << 0
                                         << "Download programs: The Ondra Vesta (product 32/1) cannot send its program "
                                            "table back: its firmware has no download.";
        QTest::newRow("22 fw 0.9") << QByteArray("VKah022010005") << 0 << 9 << 0
                                   << "Download programs: Downloading of programs is not supported by the current "
                                      "firmware version";
        // Nothing was uploaded, so the table memory is erased and the download must refuse.
        QTest::newRow("16: erased flash") << QByteArray("VKbh016010004") << 3 << 1 << 0
                                          << "Download programs: The unit holds no program table: its table memory "
                                             "is empty.\nUpload programs to it with \"to device\" first.";
        QTest::newRow("22: erased flash") << QByteArray("VKah022010005") << 1 << 0 << 0
                                          << "Download programs: The unit holds no program table: its table memory "
                                             "is empty.\nUpload programs to it with \"to device\" first.";
        // With a valid small table, the fault at the 50th block read is the only thing that can
        // stop the download.
        QTest::newRow("16: block 50 busy") << QByteArray("VKbh016010004") << 3 << 1 << 50
                                           << "Download programs: Downloading of programs failed:\nTarget device is busy";
        QTest::newRow("22: block 3 busy") << QByteArray("VKah022010005") << 1 << 0 << 3
                                          << "Download programs: Downloading of programs failed:\nTarget device is busy";
    }

    void downloadRefusalsAndFailures()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, failAtBlock);
        QFETCH(QString, message);
        EmulatedConnection connection(EmulatedConnection::setup(serial, major, minor));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        if (failAtBlock > 0) {
            // A valid table on the unit, so only the fault can stop the read.
            KAVDocument stored;
            fillSmall(stored);
            // The stored image uses the unit's own identity and the row's firmware, so only the
            // fault differs from a good read.
            connection.unit().setTableFlash(imageFor(stored, connection.driver().getDevice()->getSerialInfo(),
                                                     {major, minor}));
            USBFtdiEmulatedUnit::Fault fault;
            fault.commandByte = 0x29;
            fault.occurrence = failAtBlock;
            fault.value = 2;
            connection.unit().injectFault(fault);
        }
        KAVDocument document;
        const auto pMine = simple("Mine", {{1.0, 1}});
        document.addProgram(pMine);
        RecordingObserver observer;
        KAVVirtualClock clock;
        // Every row fails. The document still holds only "Mine", so a refused or failed download
        // leaves it untouched.
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).downloadPrograms(document));
        QCOMPARE(observer.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(document.getProgramNames(), QStringList{"Mine"});
        QCOMPARE(observer.ended, observer.begun);
    }

    // A table header over erased flash claims 65535 programs of 255 entries,
    // about 100 MB: refused once its counts are in, instead of being read for
    // an hour with block numbers wrapping at 65536.
    void downloadRefusesTablePastTheLastBlock_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("header");
        // Each row writes its header bytes at the start of flash, and the rest of flash stays
        // erased.
        QTest::newRow("format I") << QByteArray("VKbh009020002") << QByteArray::fromHex("ab73e3ffff");
        QTest::newRow("format III") << QByteArray("VKbh016010004") << QByteArray::fromHex("5b7ce3ffff");
    }

    void downloadRefusesTablePastTheLastBlock()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, header);
        // Firmware 2.1 for both rows.
        EmulatedConnection connection(EmulatedConnection::setup(serial, 2, 1));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        connection.unit().setTableFlash(header);
        KAVDocument document;
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).downloadPrograms(document));
        QCOMPARE(observer.messages,
                 QStringList{"Download programs: Downloading of programs failed:\nCorrupted program table."});
        // Only the blocks that hold the counts were read.
        QCOMPARE(connection.commands().count('\x29'), (5 + 0xFFFF + 255) / 256);
        // A refused table adds nothing to the document.
        QCOMPARE(document.getProgramCount(), 0);
    }

    void downloadKeepsProgramsOfTheSameName()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 3, 1));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument stored;
        fillSmall(stored);
        connection.unit().setTableFlash(imageFor(stored, {16, 1}, {3, 1}));

        KAVDocument document;
        const auto pMine = simple("Beta", {{1.0, 1}});
        // A local program with the same name as one in the stored table.
        document.addProgram(pMine);
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(KAVTransfer(connection.driver(), observer, clock).downloadPrograms(document));
        // The name list ends up equal to the stored one, so the clashing name is not added twice.
        QCOMPARE(document.getProgramNames(), stored.getProgramNames());
        // The local "Beta" stays the same object. The stored one does not replace it.
        QCOMPARE(document.getProgram("Beta"), KAVProgramPtr(pMine));
        QCOMPARE(document.getProgram("Alpha")->getEntries(), stored.getProgram("Alpha")->getEntries());
        // The download shows one label, and its progress runs to a maximum of 100.
        QCOMPARE(observer.labels, QStringList{"Downloading program table"});
        QCOMPARE(observer.maximum, 100);
    }

    // The one table every part reads: a row per unit and firmware generation.
    void familyTable_data()
    {
        // The expected format name, method name, download support, screen name and model per
        // product/variant and firmware. A null format marks a pair the application does not serve.
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("model");
        using F = KAVUnitFamily;
        // Some rows use these lookups and others use literal texts, so both the mapping and the
        // wording are pinned.
        const QString fI = F::formatName(F::TableFormat::FormatI);
        const QString sector = F::methodName(F::Method::SectorErase);
        const QString none = F::methodName(F::Method::None);
        const QString noFormat = F::formatName(F::TableFormat::None);
        QTest::newRow("22/1 fw 1.0") << 22 << 1 << 1 << 0 << "table format 0" << "polled upload" << true << ""
                                     << "Ondra (older generation)";
        QTest::newRow("22/1 fw 0.9") << 22 << 1 << 0 << 9 << noFormat << none << false << "" << "Ondra (older generation)";
        QTest::newRow("9/1 fw 1.4") << 9 << 1 << 1 << 4 << "table format I-fixed" << "table-erase upload" << false
                                    << "KAV-I" << "Ondra Vesta";
        QTest::newRow("9/3 fw 2.0") << 9 << 3 << 2 << 0 << fI << sector << false << "KAV-I" << "Ondra Vesta";
        QTest::newRow("9/2 fw 2.1") << 9 << 2 << 2 << 1 << fI << sector << true << "KAV-I" << "Ondra Vesta";
        QTest::newRow("9/1 fw 3.0") << 9 << 1 << 3 << 0 << noFormat << none << true << "KAV-I" << "Ondra Vesta";
        QTest::newRow("32/1 fw 7.3") << 32 << 1 << 7 << 3 << fI << sector << false << "KAV-I" << "Ondra Vesta";
        QTest::newRow("16/1 fw 1.0") << 16 << 1 << 1 << 0 << "table format III" << sector << true << "KAV-III"
                                     << "Ondra Castor";
        QTest::newRow("16/1 fw 3.9") << 16 << 1 << 3 << 9 << "table format III" << sector << true << "KAV-III"
                                     << "Ondra Castor";
        QTest::newRow("16/1 fw 4.0") << 16 << 1 << 4 << 0 << noFormat << none << true << "KAV-III" << "Ondra Castor";
        // QString() rather than a name marks an unserved pair, which must yield no family.
        QTest::newRow("16/2: not served") << 16 << 2 << 3 << 0 << QString() << QString() << false << QString()
                                          << QString();
        QTest::newRow("9/4: not served") << 9 << 4 << 2 << 1 << QString() << QString() << false << QString()
                                         << QString();
    }

    void familyTable()
    {
        QFETCH(int, product);
        QFETCH(int, variant);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, format);
        QFETCH(QString, method);
        QFETCH(bool, download);
        QFETCH(QString, screen);
        QFETCH(QString, model);
        // Looks up by product/variant pair and firmware version, returning null when no family
        // matches.
        const KAVUnitFamily *pFamily = KAVUnitFamily::find({product, variant}, {major, minor});
        // getSupport returns 0 exactly for the pairs that have a family row.
        QCOMPARE(KAVApplicationTraits().getSupport(product, variant) == 0, !format.isNull());
        if (format.isNull()) {
            QVERIFY(!pFamily);
            // With no family, the model name comes from the screen name passed. "KAV-III" gives
            // the same model as the format III units.
            QCOMPARE(KAVUnitFamily::modelName({product, variant}, "KAV-III"), QString("Ondra Castor"));
            return;
        }
        QVERIFY(pFamily);
        QCOMPARE(KAVUnitFamily::formatName(pFamily->format), format);
        QCOMPARE(KAVUnitFamily::methodName(pFamily->method), method);
        QCOMPARE(pFamily->hasDownload({major, minor}), download);
        QCOMPARE(KAVUnitFamily::screenName(pFamily->screen), screen);
        // For a served pair, the model comes from the product, whatever screen name is passed.
        QCOMPARE(KAVUnitFamily::modelName({product, variant}, "whatever"), model);
    }

    // The read-back after an upload catches a page the unit stored wrong and
    // names it as the progress counted it; nothing is sent after the read
    // that showed it. A unit without read-back is not verified.
    void verifyAfterUpload_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("large");
        // flipped counts programmed pages from 1, while the message numbers pages from 0. For
        // example, 261 means page 260, past 256 and so in the second sector.
        QTest::addColumn<int>("flipped"); // n-th programmed page, 0 for none
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("message");
        const QString failed = "Upload error: Verification failed: page %1 reads back different from what was "
                               "written.\nUpload the programs again; if it fails again, the unit's memory may be "
                               "faulty.";
        QTest::newRow("16: clean") << QByteArray("VKbh016010004") << 3 << 1 << true << 0 << true << QString();
        QTest::newRow("16: page 0") << QByteArray("VKbh016010004") << 3 << 1 << false << 1 << false << failed.arg(0);
        QTest::newRow("16: page 260, second sector")
            << QByteArray("VKbh016010004") << 3 << 1 << true << 261 << false << failed.arg(260);
        QTest::newRow("9 fw 2.1: page 2") << QByteArray("VKbh009020002") << 2 << 1 << true << 3 << false
                                          << failed.arg(2);
        QTest::newRow("22: page 0") << QByteArray("VKah022010005") << 1 << 0 << false << 1 << false << failed.arg(0);
        QTest::newRow("22: clean") << QByteArray("VKah022010005") << 1 << 0 << false << 0 << true << QString();
        // Units without read-back upload successfully even with a corrupted page. They report no
        // message and are not marked verified.
        QTest::newRow("9 fw 1.4: no read-back") << QByteArray("VKah009010001") << 1 << 4 << false << 1 << false
                                                << QString();
        QTest::newRow("32: no read-back") << QByteArray("VKch032010003") << 1 << 2 << false << 1 << false << QString();
    }

    void verifyAfterUpload()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, large);
        QFETCH(int, flipped);
        QFETCH(bool, verified);
        QFETCH(QString, message);
        EmulatedConnection connection(EmulatedConnection::setup(serial, major, minor));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        // Set up before the upload, so that page is stored wrong when written.
        if (flipped > 0)
            connection.unit().corruptProgrammedPage(flipped);
        KAVDocument document;
        large ? fillLarge(document) : fillSmall(document);

        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        // The upload succeeds exactly when no message is expected.
        QCOMPARE(transfer.uploadPrograms(document), message.isEmpty());
        QCOMPARE(observer.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(transfer.getOutcome().verified, verified);
        QCOMPARE(observer.ended, observer.begun);
        const QByteArray commands = connection.commands();
        if (!message.isEmpty()) {
            // A mismatch stops right after the block read (0x29) that showed it, and the last
            // label is a verifying one.
            QCOMPARE(commands.right(1), QByteArray("\x29"));
            QVERIFY(observer.labels.last().startsWith("Verifying page"));
        } else if (verified) {
            // A clean check runs through every page, so the last label names page maximum - 1 and
            // the outcome counts all programs.
            QCOMPARE(observer.labels.last(), QString("Verifying page %1").arg(observer.maximum - 1));
            QCOMPARE(transfer.getOutcome().programs, document.getProgramCount());
        } else {
            // Without read-back, the closing 0x21 is the last command.
            QCOMPARE(commands.right(1), QByteArray("\x21")); // nothing read back
        }
    }

    // A unit connected without its signature has no known firmware: nothing
    // is chosen by a guessed version, every procedure refuses before sending.
    void unknownFirmwareRefusesEveryProcedure()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 3, 1));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        // Clearing the firmware version leaves the device as if connected without its signature.
        connection.driver().getDevice()->clearFirmwareVersion();
        KAVDocument document;
        fillSmall(document);
        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        QVERIFY(!transfer.uploadPrograms(document));
        QVERIFY(!transfer.downloadPrograms(document));
        // A default-constructed style, enough since the refusal comes before any sending.
        const BootloaderImageData style;
        QVERIFY(!transfer.uploadStyle(style, KAVUnitFamily::Screen::KAV_III));
        const QString text = KAVTransfer::unknownFirmwareText();
        QVERIFY(text.contains("connect it again"));
        // Three refusals in call order, each under its own procedure's prefix, with the same text.
        QCOMPARE(observer.messages, (QStringList{"Upload error: " + text, "Download programs: " + text,
                                                  "Upload error: " + text}));
        QVERIFY(connection.commands().isEmpty());
        QCOMPARE(observer.begun, 0);
    }

    // Each family's tab sends styles only to units of its own family.
    void styleGoesOnlyToItsFamily_data()
    {
        QTest::addColumn<QByteArray>("serial");
        // screen is a KAVUnitFamily::Screen stored as int. An empty refusal means the style must
        // be accepted.
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("refusal");
        const int kav1 = int(KAVUnitFamily::Screen::KAV_I);
        const int kav3 = int(KAVUnitFamily::Screen::KAV_III);
        // %1 is the model, %2 the unit's screen name or its product/variant pair, and %3 the tab's
        // screen.
        const QString other = "Upload error: The connected unit is an %1 (%2), which does not take %3 styles.\n"
                              "This tab styles %3 units only; connect one of them.";
        QTest::newRow("KAV-I tab, product 9") << QByteArray("VKbh009020002") << kav1 << QString();
        QTest::newRow("KAV-I tab, product 32") << QByteArray("VKch032010003") << kav1 << QString();
        QTest::newRow("KAV-I tab, Castor")
            << QByteArray("VKbh016010004") << kav1 << other.arg("Ondra Castor", "KAV-III", "KAV-I");
        QTest::newRow("KAV-I tab, older generation")
            << QByteArray("VKah022010005") << kav1 << other.arg("Ondra (older generation)", "product 22/1", "KAV-I");
        QTest::newRow("KAV-III tab, Castor") << QByteArray("VKbh016010004") << kav3 << QString();
        QTest::newRow("KAV-III tab, product 9")
            << QByteArray("VKbh009020002") << kav3 << other.arg("Ondra Vesta", "KAV-I", "KAV-III");
        QTest::newRow("KAV-III tab, older generation")
            << QByteArray("VKah022010005") << kav3 << other.arg("Ondra (older generation)", "product 22/1", "KAV-III");
    }

    void styleGoesOnlyToItsFamily()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, screen);
        QFETCH(QString, refusal);
        // Serials with "022" get firmware 1.1, the others 2.1.
        EmulatedConnection connection(EmulatedConnection::setup(serial, serial.contains("022") ? 1 : 2, 1));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        const QByteArray stored(300, 'S');
        // 300 bytes of 'S' in the style area, so a refusal can be shown to leave them unchanged.
        connection.unit().setStyleFlash(stored);
        const StyleImage image(QByteArray(600, 'N'));
        RecordingObserver observer;
        KAVVirtualClock clock;
        const bool sent = KAVTransfer(connection.driver(), observer, clock)
                              .uploadStyle(image, KAVUnitFamily::Screen(screen));
        QCOMPARE(sent, refusal.isEmpty());
        QCOMPARE(observer.messages, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        if (refusal.isEmpty()) {
            // An accepted style replaces at least the first 600 bytes.
            QCOMPARE(connection.unit().getStyleFlash().left(600), QByteArray(600, 'N'));
        } else {
            QCOMPARE(connection.unit().getStyleFlash().left(300), stored); // the unit's own style is untouched
            QVERIFY(connection.commands().isEmpty());
        }
    }

    // The whole built-in list to a Castor: the programs format III cannot
    // carry are named at once; "Upload without them" writes the others, and a
    // download gives back exactly those.
    void builtinsWithoutUnfitPrograms()
    {
        KAVEmulatedUnit::Setup setup = EmulatedConnection::setup("VKbh016010004", 3, 1);
        // 4096 table pages leave room for the whole built-in list.
        setup.tablePages = 4096;
        EmulatedConnection connection(setup);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument builtins;
        QString errorText;
        // On failure, readBuiltins leaves its reason in errorText.
        QVERIFY2(builtins.readBuiltins(errorText), qPrintable(errorText));
        // Computed independently to give the expected unfit count and names.
        const KAVTableFit fit(builtins, KAVUnitFamily::TableFormat::FormatIII);
        QVERIFY(!fit.getUnfit().isEmpty());

        RecordingObserver observer;
        // Answers the unfit question with "Cancel".
        observer.acceptUnfit = false;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        // The question comes before any command byte.
        QVERIFY(!transfer.uploadPrograms(builtins)); // "Cancel"
        QVERIFY(connection.commands().isEmpty());
        QCOMPARE(observer.questions.size(), 1);
        const QString question = observer.questions.first();
        // The question opens with the unfit count out of the total, then the count outside the
        // frequency range.
        QVERIFY2(question.startsWith(QString("The Ondra Castor (table format III) cannot hold %1 of the %2 programs:\n"
                                             "- %1 with a frequency outside 0 to 4294967.295 Hz\n")
                                         .arg(fit.getUnfit().size())
                                         .arg(builtins.getProgramCount())),
                 qPrintable(question));
        // The first ten names are quoted (indices 0 to 9), then " and N more". For example, 14
        // unfit programs give " and 4 more".
        QVERIFY2(question.contains(QString(" and %1 more.").arg(fit.getUnfit().size() - 10)), qPrintable(question));
        QVERIFY(question.contains("\"" + fit.getUnfitNames().at(9) + "\""));
        QVERIFY(!question.contains("\"" + fit.getUnfitNames().at(10) + "\""));

        observer.acceptUnfit = true;
        // Accepting the question uploads the programs that fit, verified.
        QVERIFY2(transfer.uploadPrograms(builtins), qPrintable(observer.messages.join('\n')));
        QVERIFY(transfer.getOutcome().verified);
        // The outcome counts the programs written: the total minus the unfit ones.
        QCOMPARE(transfer.getOutcome().programs, builtins.getProgramCount() - fit.getUnfit().size());

        KAVDocument downloaded;
        QVERIFY2(transfer.downloadPrograms(downloaded), qPrintable(observer.messages.join('\n')));
        QStringList expected = builtins.getProgramNames();
        // The expected list keeps the built-ins' order minus the unfit names, and must match the
        // download exactly.
        for (const QString &name : fit.getUnfitNames())
            expected.removeOne(name);
        QCOMPARE(downloaded.getProgramNames(), expected);
        QCOMPARE(transfer.getOutcome().added, expected.size());
        // Only the first 50 programs have their options compared.
        for (const QString &name : expected.mid(0, 50))
            QCOMPARE(downloaded.getProgram(name)->getOptions(), builtins.getProgram(name)->getOptions());
    }

    // What each format cannot hold is refused per program, what it does not
    // keep is only warned about.
    void tableFit_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("unfit");
        QTest::addColumn<QStringList>("warnings");
        using F = KAVUnitFamily::TableFormat;
        // Format 0 refuses 4 of the 8 programs, so the 4 that remain lose their names.
        QTest::newRow("format 0") << int(F::Format0) << QStringList{"High", "Long", "Many", "Radio"}
                                  << QStringList{"the options (bipolar, modulation, dwell) of 1 program: table format 0 "
                                                 "has no option byte",
                                                 "the names of 4 programs: table format 0 stores none, they come back "
                                                 "as \"Program 1\", \"Program 2\", ..."};
        QTest::newRow("format I-fixed")
            << int(F::FormatIFixed) << QStringList{"Long", "Radio"}
            << QStringList{"the options (bipolar, modulation, dwell) of 1 program: table format I-fixed has no option "
                           "byte",
                           "the full name of 1 program: names are cut to 50 characters",
                           "the full name of 1 program: a name ends at its first character outside Latin-1",
                           "the entries after the 77th of 2 programs: table format I-fixed has 77 entry slots per "
                           "program"};
        QTest::newRow("format III") << int(F::FormatIII) << QStringList{"Long", "Many", "Radio"}
                                    << QStringList{"the full name of 1 program: names are cut to 49 characters",
                                                   "the full name of 1 program: a name ends at its first character "
                                                   "outside Latin-1"};
    }

    void tableFit()
    {
        QFETCH(int, format);
        QFETCH(QStringList, unfit);
        QFETCH(QStringList, warnings);
        KAVDocument document;
        document.addProgram(simple("High", {{200000.0, 10}}));          // beyond format 0 only
        document.addProgram(simple("Radio", {{5000000.0, 10}}));        // beyond 32-bit millihertz
        document.addProgram(simple("Long", {{10.0, 70000}}));           // beyond 16-bit seconds
        document.addProgram(simple("Many", ramp(300, 1.0, 1)));         // beyond a count byte
        // The only program with an option flag, so formats without an option byte warn about 1
        // program.
        document.addProgram(simple("Options", {{10.0, 1}}, KAVIProgram::OptionBipolar));
        // 51 characters exceed both the 50-character and the 49-character name fields.
        document.addProgram(simple(QString(51, 'N'), {{10.0, 1}}));     // over the name field
        document.addProgram(simple(QString("Z\u0141oty"), {{10.0, 1}})); // outside Latin-1
        document.addProgram(simple("Wide", ramp(80, 1.0, 1)));          // past the fixed 77 slots
        const KAVTableFit fit(document, KAVUnitFamily::TableFormat(format));
        // Sorted, since the order of unfit names is not asserted.
        QStringList names = fit.getUnfitNames();
        names.sort();
        QCOMPARE(names, unfit);
        QCOMPARE(fit.getWarnings(), warnings);
        // what the box names is what the writer refuses: the rest encodes
        KAVDocument fitting;
        // Copies only the programs that fit into the new document.
        fit.copyFitting(document, fitting);
        // The format III row is planned as product 16/1, the others as 9/1. Firmware is 1.1 for
        // format I-fixed and 2.1 otherwise.
        const KAVTransfer::UploadPlan plan = KAVTransfer::prepareUpload(
            document, format == int(KAVUnitFamily::TableFormat::FormatIII) ? qMakePair(16, 1) : qMakePair(9, 1),
            {format == int(KAVUnitFamily::TableFormat::FormatIFixed) ? 1 : 2, 1}, true);
        if (format != int(KAVUnitFamily::TableFormat::Format0)) {
            QVERIFY2(plan.isReady(), qPrintable(plan.refusalText));
            // The plan's program count must match the fitting copy, so the writer refuses exactly
            // what the fit names.
            QCOMPARE(plan.programCount, fitting.getProgramCount());
        }
    }
};

// QTEST_MAIN builds main to run every slot. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_MAIN(tst_Transfer)
#include "tst_transfer.moc"
