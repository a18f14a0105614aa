#include "BootloaderImageData.h"
#include "KAVProgramsStream.h"
#include "KAVTransfer.h"
#include "ProgramFixtures.h"
#include "TransferFixture.h"

#include <QtTest>

using namespace fixtures;

namespace {

constexpr char SetPageByte = 0x13;
constexpr char GetInfoByte = 0x14;

// Programs every format holds exactly: at most 10 programs and 200 entries,
// frequencies on the coarse grid of table format 0.
void fillSmall(KAVDocument &document)
{
    document.addProgram(simple("Alpha", {{7.83, 60}, {120.5, 180}, {16000.0, 65535}}, KAVIProgram::OptionBipolar));
    document.addProgram(simple("Beta", ramp(20, 10.0, 30), KAVIProgram::OptionModulation | KAVIProgram::OptionDwell));
    document.addProgram(simple(QString("Caf\u00E9"), {{1000.0, 0}}));
}

// About 300 pages of 256 bytes in formats I and III, so two sectors are needed.
void fillLarge(KAVDocument &document)
{
    for (int p = 0; p < 50; ++p)
        document.addProgram(simple(QString("Large %1").arg(p, 2, 10, QChar('0')), ramp(247, 1.0 + p, 60)));
}

QByteArray imageFor(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                    const KAVProgramsStream::FirmwareVersion &firmware)
{
    std::unique_ptr<KAVProgramsStream> pImage;
    KAVTransfer::Method method = KAVTransfer::Method::None;
    bool kav3 = false;
    KAVTransfer::selectUpload(document, product, firmware, pImage, method, kav3);
    return pImage ? pImage->getImage() : QByteArray();
}

} // namespace

class tst_Transfer : public QObject
{
    Q_OBJECT

private slots:
    void init() { KAVIClock::setCurrent(nullptr); }

    // One row per line of the procedure table: upload, check what reached the
    // flash and in which order, then read it back where the unit allows it.
    void uploadAndReadBack_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<int>>("sectors");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QString>("readBack"); // names, numbered, or none
        QTest::addColumn<bool>("withOptions");

        const QList<int> none;
        QTest::newRow("22/1 fw 1: polled, table 0")
            << QByteArray("VKah022010005") << 1 << 0 << false << "polled" << none << 260 << "numbered" << false; // 0.2 s, then three polls after the page
        QTest::newRow("9 fw 1: table erase, table I-fixed")
            << QByteArray("VKah009010001") << 1 << 4 << false << "table" << none << 11000 << "none" << false;
        QTest::newRow("9 fw 2.1: sector erase, table I")
            << QByteArray("VKbh009020002") << 2 << 1 << false << "sector" << QList<int>{13} << 1000 << "names"
            << false;
        QTest::newRow("9 fw 2.1, 300 pages")
            << QByteArray("VKbh009030002") << 2 << 1 << true << "sector" << QList<int>{13, 14} << 1000 << "names"
            << false;
        QTest::newRow("32 fw 1: sector erase, table I")
            << QByteArray("VKch032010003") << 1 << 2 << false << "sector" << QList<int>{13} << 1000 << "none"
            << false;
        QTest::newRow("32 fw 3") << QByteArray("VKch032010003") << 3 << 0 << false << "sector" << QList<int>{13}
                                 << 1000 << "none" << false;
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

        EmulatedConnection connection(EmulatedConnection::setup(serial, major, minor));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        large ? fillLarge(document) : fillSmall(document);
        const QByteArray image = imageFor(document, connection.driver().getDevice()->getSerialInfo(), {major, minor});
        const int pages = (image.size() + 255) / 256;
        QVERIFY(!image.isEmpty());

        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(connection.driver(), observer, clock);
        QVERIFY2(transfer.uploadPrograms(document), qPrintable(observer.messages.join('\n')));
        QVERIFY(observer.messages.isEmpty());
        QCOMPARE(observer.begun, 1);
        QCOMPARE(observer.ended, 1);
        QCOMPARE(clock.elapsed(), qint64(waitMs));

        // The flash holds the image, erased flash after it.
        QCOMPARE(connection.unit().getTableFlash().left(image.size()), image);
        QCOMPARE(connection.unit().getTableFlash().mid(image.size(), 256), QByteArray(256, char(0xFF)));
        QCOMPARE(connection.unit().getErasedSectors(), sectors);
        QVERIFY(!connection.unit().isProgramming());

        // Wire order: page size first, then 0x20, ..., and 0x21 last; one SetPage per page.
        const QByteArray commands = connection.commands();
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
                const bool sectorStart = page % 256 == 0;
                QCOMPARE(commands.mid(i - 2, 2) == QByteArray("\x26\x27"), sectorStart);
                ++page;
            }
            QCOMPARE(observer.maximum, pages + 10);
            QCOMPARE(connection.unit().getSessionClearCount(), 1);
            QVERIFY(observer.labels.contains("Deleting sector 13"));
            QCOMPARE(observer.labels.contains("Clearing session data"), withOptions);
        } else if (method == "table") {
            QCOMPARE(commands.count('\x24'), 1);
            QVERIFY(commands.indexOf('\x24') < commands.indexOf(SetPageByte));
            QCOMPARE(observer.maximum, pages + 110);
            QVERIFY(observer.labels.contains("Deleting table"));
            QCOMPARE(observer.values.mid(100, 1000).first(), 10);
            QCOMPARE(observer.values.mid(100, 1000).last(), 109);
        } else {
            QVERIFY(commands.count('\x2A') > pages); // asked before and after each page
            QCOMPARE(observer.maximum, 16 * pages);
            QVERIFY(observer.shownNow);
        }
        QCOMPARE(observer.labels.first(), QString("Entering programming mode"));
        QCOMPARE(observer.labels.last(), QString("Programming page %1").arg(pages - 1));

        // Read back through the download procedure.
        KAVDocument downloaded;
        observer.messages.clear();
        const bool read = transfer.downloadPrograms(downloaded);
        if (readBack == "none") {
            QVERIFY(!read);
            return;
        }
        QVERIFY2(read, qPrintable(observer.messages.join('\n')));
        QCOMPARE(downloaded.getProgramCount(), document.getProgramCount());
        const QStringList names = document.getProgramNames();
        for (int i = 0; i < names.size(); ++i) {
            const KAVProgramPtr pOriginal = document.getProgram(names.at(i));
            const QString name = readBack == "numbered" ? QString("Program %1").arg(i + 1) : names.at(i);
            QVERIFY2(downloaded.containsProgram(name), qPrintable(name));
            const KAVProgramPtr pRead = downloaded.getProgram(name);
            QCOMPARE(pRead->getEntries(), pOriginal->getEntries());
            QCOMPARE(pRead->getOptions(), withOptions ? pOriginal->getOptions() : 0);
        }
        // Progress reaches 9 % over the first 100 blocks, 100 % over the blocks a larger table needs.
        QCOMPARE(observer.values.last(), readBack == "numbered" ? 75 : large ? 100 : 9);
    }

    // Refusals come before anything is sent to the unit.
    void refusals_data()
    {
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
        QTest::newRow("16: beyond 32 bits")
            << QByteArray("VKbh016010001") << 1 << false
            << "Config error: Program \"Radio\" has an entry of 7530000 Hz. Frequencies from 0 to 4294967.295 Hz "
               "are supported.";
    }

    void refusals()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        EmulatedConnection connection(EmulatedConnection::setup(serial, major, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        if (!empty) {
            fillSmall(document);
            if (QString(QTest::currentDataTag()).contains("11"))
                for (int p = 0; p < 8; ++p)
                    document.addProgram(simple(QString("Extra %1").arg(p), {{10.0, 1}}));
            if (QString(QTest::currentDataTag()).contains("32 bits"))
                document.addProgram(simple("Radio", {{7530000.0, 60}}));
        }
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{message});
        QVERIFY(connection.commands().isEmpty());
        QCOMPARE(observer.begun, 0);
    }

    // A failure anywhere ends the procedure with one "Upload error" box
    // carrying the failing command's message; nothing more is sent.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("commandByte");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");

        const QString busy = "Target device is busy";
        const QString corrupted = "Instruction stream was corrupted (unexpected return value [7])";
        const QString timedOut = "Communication timed out";
        const QString unplugged = "Communication error";
        using F = USBFtdiEmulatedUnit::Fault;
        struct Unit
        {
            const char *name;
            const char *serial;
            int major;
            int deleteByte; // the unit's own erase step
        };
        for (const Unit &unit : {Unit{"sector", "VKbh016010004", 1, 0x26}, Unit{"table", "VKah009010001", 1, 0x24},
                                 Unit{"polled", "VKah022010005", 1, 0x2A}}) {
            const QByteArray serial(unit.serial);
            // The first GetBootloaderInfo was the signature read on connecting.
            QTest::addRow("%s: page size busy", unit.name) << serial << unit.major << int(F::Status) << 0x14 << 2 << 2 << busy;
            QTest::addRow("%s: 0x20 busy", unit.name) << serial << unit.major << int(F::Status) << 0x20 << 1 << 2 << busy;
            QTest::addRow("%s: erase step unknown status", unit.name)
                << serial << unit.major << int(F::Status) << unit.deleteByte << 1 << 7 << corrupted;
            QTest::addRow("%s: second SetPage without acknowledgement", unit.name)
                << serial << unit.major << int(F::MissingAck) << 0x13 << 2 << 0 << timedOut;
            QTest::addRow("%s: WritePage busy", unit.name) << serial << unit.major << int(F::Status) << 0x11 << 1 << 2 << busy;
            QTest::addRow("%s: 0x25 unknown status", unit.name)
                << serial << unit.major << int(F::Status) << 0x25 << 2 << 7 << corrupted;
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
        connection.unit().injectFault(fault);

        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: " + message});
        QCOMPARE(observer.ended, observer.begun);

        // The failing command was the last one the unit saw; 0x21 came only if it failed.
        const QByteArray commands = connection.commands();
        QCOMPARE(int(quint8(commands.right(1).at(0))), commandByte);
        QCOMPARE(commands.count('\x21'), commandByte == 0x21 ? 1 : 0);
    }

    void failedPageKeepsEarlierPages()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 1, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        KAVDocument document;
        fillLarge(document);
        const QByteArray image = imageFor(document, {16, 1}, {1, 0});

        USBFtdiEmulatedUnit::Fault fault;
        fault.commandByte = 0x25;
        fault.occurrence = 6; // page 5
        fault.value = 2;
        connection.unit().injectFault(fault);
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: Target device is busy"});
        const QByteArray flash = connection.unit().getTableFlash();
        QCOMPARE(flash.left(5 * 256), image.left(5 * 256));
        QCOMPARE(flash.mid(5 * 256, 256), QByteArray(256, char(0xFF)));
        QVERIFY(!connection.commands().contains('\x21'));
    }

    // A screen style goes into the unit's style area; the progress says so.
    void styleUpload()
    {
        struct StyleImage : BootloaderImageData
        {
            StyleImage() { m_image = QByteArray(1000, char(0x5A)); }
        } image;
        EmulatedConnection connection(EmulatedConnection::setup("VKbh016010004", 3, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(KAVTransfer(connection.driver(), observer, clock).uploadStyle(image));
        QVERIFY2(observer.messages.isEmpty(), qPrintable(observer.messages.join('\n')));
        QCOMPARE(connection.unit().getStyleFlash().left(1000), image.getImage());
        QVERIFY2(observer.labels.contains("Deleting screen style"), qPrintable(observer.labels.join('\n')));
        QVERIFY(!observer.labels.contains("Deleting table"));
    }

    // A unit that gives its page size in the 4-byte form is uploaded to with that size.
    void longBootloaderInfo()
    {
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
        QCOMPARE(connection.commands().count(SetPageByte), (image.size() + 511) / 512);
        QCOMPARE(connection.unit().getTableFlash().left(image.size()), image);
    }

    // An older-generation unit that never gets ready is given up on, not polled forever.
    void unitThatStaysBusy()
    {
        EmulatedConnection connection(EmulatedConnection::setup("VKah022010005", 1, 0));
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        USBFtdiEmulatedUnit::Command alwaysBusy;
        alwaysBusy.reply = QByteArray(1, '\x05');
        connection.unit().setCommand(0x2A, alwaysBusy);
        KAVDocument document;
        fillSmall(document);

        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(connection.driver(), observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: Target device is busy"});
        QCOMPARE(clock.elapsed(), qint64(200 + KAVTransfer::BusyLimitMs));
        QVERIFY(!connection.commands().contains('\x21'));
    }

    void downloadRefusalsAndFailures_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("failAtBlock"); // 0: no fault
        QTest::addColumn<QString>("message");
        QTest::newRow("9 fw 2.0") << QByteArray("VKbh009020002") << 2 << 0 << 0
                                  << "Download programs: Downloading of programs is not supported by the current "
                                     "firmware version";
        QTest::newRow("9 fw 1.4") << QByteArray("VKah009010001") << 1 << 4 << 0
                                  << "Download programs: Downloading of programs is not supported by the current "
                                     "firmware version";
        QTest::newRow("32: no download") << QByteArray("VKch032010003") << 1 << 0 << 0 << QString();
        QTest::newRow("22 fw 0.9") << QByteArray("VKah022010005") << 0 << 9 << 0
                                   << "Download programs: Downloading of programs failed:\nUnsupported firmware version.";
        QTest::newRow("16: erased flash") << QByteArray("VKbh016010004") << 3 << 1 << 0
                                          << "Download programs: Downloading of programs failed:\nCorrupted program table.";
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
        QTest::newRow("format I") << QByteArray("VKbh009020002") << QByteArray::fromHex("ab73e3ffff");
        QTest::newRow("format III") << QByteArray("VKbh016010004") << QByteArray::fromHex("5b7ce3ffff");
    }

    void downloadRefusesTablePastTheLastBlock()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, header);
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
        document.addProgram(pMine);
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(KAVTransfer(connection.driver(), observer, clock).downloadPrograms(document));
        QCOMPARE(document.getProgramNames(), stored.getProgramNames());
        QCOMPARE(document.getProgram("Beta"), KAVProgramPtr(pMine));
        QCOMPARE(document.getProgram("Alpha")->getEntries(), stored.getProgram("Alpha")->getEntries());
        QCOMPARE(observer.labels, QStringList{"Downloading program table"});
        QCOMPARE(observer.maximum, 100);
    }
};

QTEST_MAIN(tst_Transfer)
#include "tst_transfer.moc"
