/*
 * Checks the KAV command layer in two stages. The first stage needs no device: it maps status
 * bytes to result messages and checks expected reply sizes for application and bootloader
 * requests. It also covers both bootloader command numberings, the application traits tables, and
 * how bootloader info replies and signature pages are decoded. The second stage uses connectUnit
 * to build a fresh emulated FTDI bus with one KAVEmulatedUnit and opens it through the real
 * DeviceDriver and DeviceHandshakeProtocol. Those tests then compare the bytes the bus logged and
 * the state of the unit's flash model. cleanup tears this down after every test function, driver
 * first and bus last. AssertRecorder scopes catch the assertions that out-of-range calls are
 * expected to raise.
 */
#include "AssertRecorder.h"
#include "Bootloader.h"
#include "BootloaderCommRequest.h"
#include "BootloaderInfo.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceSerialInfo.h"
#include "KAVApplicationTraits.h"
#include "KAVCommRequest.h"
#include "KAVDemoUnits.h"
#include "KAVEmulatedUnit.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QtEndian>
#include <QtTest>

namespace {

// Message for status bytes a request kind does not map; %1 is the status in decimal, so 0x5B is
// expected as 91.
const QString Corrupted = QStringLiteral("Instruction stream was corrupted (unexpected return value [%1])");

// A signature page built by hand, independent of the emulated unit.
QByteArray signaturePage(int layout, const QByteArray &serial, int size = 256)
{
    // The page starts zero-filled, so every byte not set below reads as 0, and a size of 99 still
    // lays the fields out at the same offsets.
    QByteArray page(size, '\0');
    // Bytes 0 to 2 are a fixed marker and byte 3 is the layout number; the "wrong magic" row
    // overwrites byte 0 and the "layout 3" row passes 3 here.
    page.replace(0, 4, QByteArray::fromHex("3572d1") + char(layout));
    page.replace(4, 5, "Ondra");
    // Only serial.size() bytes are replaced, so a short serial such as "VKbh" leaves the rest of
    // its field zero.
    page.replace(44, serial.size(), serial);
    // signatureDecoding reads these back as firstWord 7 and secondWord 8, firmware "3.1" from the
    // third and fourth words, and the date "14/3/2022" from year, month, day.
    const quint16 words[] = {7, 8, 3, 1, 2022, 3, 14}; // 60 .. 72
    for (int i = 0; i < 7; ++i)
        qToBigEndian<quint16>(words[i], page.data() + 60 + 2 * i);
    // Layout word at 74; decode reports 9 for layout-2 pages and 0 for layout-1 pages, per the
    // check in signatureDecoding.
    qToBigEndian<quint16>(9, page.data() + 74);
    return page;
}

QByteArray moduleRecord(const QByteArray &name, quint16 firstWord)
{
    // One 25-byte module record: byte 0 must be 0x01 for decode to take it, the name starts at
    // byte 1, and the first word is big-endian at byte 17, the rest zero. Two records fill bytes
    // 76 to 125 of a page.
    QByteArray record(25, '\0');
    record[0] = 0x01;
    record.replace(1, name.size(), name);
    qToBigEndian<quint16>(firstWord, record.data() + 17);
    return record;
}

} // namespace

// Holds one emulated connection per test function; the three members are recreated by connectUnit
// and released by cleanup.
class tst_KAVCommands : public QObject
{
    Q_OBJECT

    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    // Kept so tests can inspect the unit's flash, replace its command replies and inject faults
    // after the driver has connected.
    std::shared_ptr<KAVEmulatedUnit> m_pUnit;
    // Reset before a new bus is made and in cleanup, so no driver outlives the bus its device was
    // opened on.
    std::unique_ptr<DeviceDriver> m_pDriver;

    // One unit on a fresh bus, opened through the real driver and protocol.
    void connectUnit(const KAVEmulatedUnit::Setup &setup = KAVEmulatedUnit::Setup())
    {
        // Releases the previous driver while the bus it was opened on still exists.
        m_pDriver.reset();
        m_pBus = std::make_shared<USBFtdiEmulatedBus>();
        m_pUnit = KAVDemoUnits::addUnit(*m_pBus, USBFtdiILibrary::ChipFT232R, "KAV-III", setup);
        // Must precede getAvailableDevices below, which enumerates the bus made current here.
        USBFtdiLibrary::setCurrent(m_pBus);
        m_pDriver = std::make_unique<DeviceDriver>();
        // Installs the protocol at index 0; app, boot and the tests all execute on that same
        // index.
        m_pDriver->setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        // A failed check here returns from connectUnit only; QtTest has already marked the test
        // failed, but the calling function keeps running.
        QCOMPARE(devices.count(), 1);
        const DeviceResult result = m_pDriver->open(devices.first(), 500000);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // Drops the handshake traffic from the log, so hostBytes and unitBytes later start with
        // the exchange the test makes.
        m_pBus->clearLog();
    }

    // Sends one application command with an optional payload and returns only the driver's result;
    // tests that need the reply data build and keep their own request.
    DeviceResult app(quint8 command, const QByteArray &data = QByteArray())
    {
        auto pRequest = std::make_shared<KAVCommRequest>(command);
        pRequest->setData(data);
        return m_pDriver->execute(0, pRequest);
    }

    // Uses command mode 1, the numbering that commandTable checks for the "numbers" set; the page
    // size defaults to 0 for commands that return no page.
    DeviceResult boot(int action, const QByteArray &data = QByteArray(), int pageSize = 0)
    {
        auto pRequest = std::make_shared<BootloaderCommRequest>(1, action, pageSize);
        pRequest->setData(data);
        return m_pDriver->execute(0, pRequest);
    }

private slots:
    // QtTest runs this after each test function. It releases driver and unit before unsetting the
    // current library, and the bus last.
    void cleanup()
    {
        m_pDriver.reset();
        m_pUnit.reset();
        // The library stops pointing at the bus before the test drops its own reference to it.
        USBFtdiLibrary::setCurrent(nullptr);
        m_pBus.reset();
    }

    // Both request kinds agree on statuses 0 to 2. Status 3 means something only to the
    // bootloader, and 0x5B and 0x5C count as success only there. Every other status gives the
    // corrupted-stream text.
    void statusBytes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("bootloader");
        QTest::newRow("0") << 0 << "Success" << "Success";
        QTest::newRow("1") << 1 << "Instruction was not recognised by target device"
                           << "Instruction was not recognised by target device";
        QTest::newRow("2") << 2 << "Target device is busy" << "Target device is busy";
        QTest::newRow("3") << 3 << Corrupted.arg(3) << "Device was not unlocked for write";
        QTest::newRow("7") << 7 << Corrupted.arg(7) << Corrupted.arg(7);
        QTest::newRow("0x5B") << 0x5B << Corrupted.arg(91) << "Success";
        QTest::newRow("0x5C") << 0x5C << Corrupted.arg(92) << "Success";
        QTest::newRow("0xFF") << 0xFF << Corrupted.arg(255) << Corrupted.arg(255);
    }

    void statusBytes()
    {
        QFETCH(int, status);
        // checkStatus is called on a request that never went out, so the mapping depends only on
        // the status byte and the request kind.
        const DeviceResult application = KAVCommRequest(0x20).checkStatus(quint8(status));
        const DeviceResult bootloader = BootloaderCommRequest(1, BootloaderCommRequest::SetPage, 0).checkStatus(quint8(status));
        QTEST(application.message(), "application");
        QTEST(bootloader.message(), "bootloader");
        // Every non-success application result, including statuses 1 and 2, carries 3 as its first
        // argument.
        if (!application.isSuccess())
            QCOMPARE(application.getArg1(), 3);
    }

    void replyCounts()
    {
        // Reply sizes depend on the command byte alone: 0x29 expects a 256-byte block, 0x2A one
        // byte and 0x26 nothing.
        QCOMPARE(KAVCommRequest(0x29).getExpectedReturnDataCount(), 256);
        QCOMPARE(KAVCommRequest(0x2A).getExpectedReturnDataCount(), 1);
        QCOMPARE(KAVCommRequest(0x26).getExpectedReturnDataCount(), 0);
        // A 256-byte ReadPage expects 258 bytes; onTheWire shows that getReturnData strips the two
        // extra bytes.
        QCOMPARE(BootloaderCommRequest(1, BootloaderCommRequest::ReadPage, 256).getExpectedReturnDataCount(), 258);
        QCOMPARE(BootloaderCommRequest(1, BootloaderCommRequest::GetSecondaryPageSize, 0).getExpectedReturnDataCount(), 2);
        QCOMPARE(BootloaderCommRequest(1, BootloaderCommRequest::WritePage, 0).getExpectedReturnDataCount(), 0);
        // GetBootloaderInfo has no fixed count because the unit answers in either a 2-byte or a
        // 4-byte form (see bootloaderInfoForms).
        QVERIFY(BootloaderCommRequest(1, BootloaderCommRequest::GetBootloaderInfo, 0).hasVariableReturnData());
        AssertRecorder assertions;
        // Action 1 has no reply count in mode 1, so the call trips an assertion whose expression
        // is the literal 0.
        BootloaderCommRequest(1, 1, 0).getExpectedReturnDataCount();
        QCOMPARE(assertions.last().expression, QStringLiteral("0"));
        QCOMPARE(assertions.last().source, QStringLiteral("src\\BootloaderCommRequest"));

        auto pOriginal = std::make_shared<KAVCommRequest>(0x26);
        pOriginal->setData(QByteArray(1, 13));
        const auto pCopy = pOriginal->clone();
        QCOMPARE(pCopy->getCommand(), quint8(0x26));
        QCOMPARE(pCopy->getData(), QByteArray(1, 13));
        // The clone gets a new id, one above the original here because no request is made in
        // between.
        QCOMPARE(pCopy->getId(), pOriginal->getId() + 1);
        // Bootloader requests do not clone; clone returns null for them.
        QVERIFY(!BootloaderCommRequest(1, BootloaderCommRequest::SetPage, 0).clone());
    }

    // Command byte for each bootloader action in mode 0 and mode 1. The raw flag is listed for
    // mode 1 only; 0x00 in mode 0 marks actions that set has no command for.
    void commandTable_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("mode0");
        QTest::addColumn<int>("mode1");
        QTest::addColumn<bool>("raw");
        QTest::newRow("0") << 0 << 0x00 << 0x02 << true;
        QTest::newRow("4") << 4 << 0x2A << 0x04 << true;
        QTest::newRow("6") << 6 << 0x43 << 0x10 << false;
        QTest::newRow("WritePage") << 7 << 0x44 << 0x11 << false;
        QTest::newRow("ReadPage") << 8 << 0x64 << 0x12 << false;
        QTest::newRow("SetPage") << 9 << 0x50 << 0x13 << false;
        QTest::newRow("GetBootloaderInfo") << 10 << 0x70 << 0x14 << false;
        QTest::newRow("SelectSignature") << 11 << 0x73 << 0x15 << false;
        QTest::newRow("15") << 15 << 0x00 << 0x06 << true;
        QTest::newRow("16") << 16 << 0x00 << 0x0A << true;
        QTest::newRow("GetSecondaryPageSize") << 17 << 0x00 << 0x19 << false;
        QTest::newRow("20") << 20 << 0x00 << 0x1C << false;
    }

    void commandTable()
    {
        QFETCH(int, action);
        // Same action built in both modes; the names letters and numbers refer to modes 0 and 1.
        const BootloaderCommRequest letters(0, action, 0);
        const BootloaderCommRequest numbers(1, action, 0);
        QTEST(int(letters.getCommand()), "mode0");
        QTEST(int(numbers.getCommand()), "mode1");
        QTEST(numbers.isRaw(), "raw");
        QVERIFY(!letters.isRaw()); // mode 0 acknowledges everything
        // isKind matches only the action the request was built with, not the next one.
        QVERIFY(numbers.isKind(action));
        QVERIFY(!numbers.isKind(action + 1));
    }

    // Support level and checkVersion results for versions 1, 2 and 3 per product/variant pair;
    // 16/2 and 9/4 get 3 everywhere, like pairs the traits do not list.
    void traits_data()
    {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("support");
        QTest::addColumn<QList<int>>("versions"); // checkVersion for versions 1, 2, 3
        QTest::newRow("9/1") << 9 << 1 << 0 << QList<int>{0, 1, 1};
        QTest::newRow("9/3") << 9 << 3 << 0 << QList<int>{0, 1, 1};
        QTest::newRow("16/1") << 16 << 1 << 0 << QList<int>{2, 0, 1};
        QTest::newRow("16/2") << 16 << 2 << 3 << QList<int>{3, 3, 3};
        QTest::newRow("22/1") << 22 << 1 << 0 << QList<int>{0, 1, 1};
        QTest::newRow("32/1") << 32 << 1 << 0 << QList<int>{0, 1, 1};
        QTest::newRow("9/4") << 9 << 4 << 3 << QList<int>{3, 3, 3};
    }

    void traits()
    {
        QFETCH(int, product);
        QFETCH(int, variant);
        QFETCH(QList<int>, versions);
        const KAVApplicationTraits traits;
        QTEST(traits.getSupport(product, variant), "support");
        // Builds the serial from the pair with zero padding, so 16/2 gives "VKbh01602"; traits
        // must answer the same from the serial as from the pair.
        const DeviceSerialInfo info(QStringLiteral("VKbh%1%2").arg(product, 3, 10, QLatin1Char('0')).arg(variant, 2, 10, QLatin1Char('0')));
        QTEST(traits.getSupport(info), "support");
        for (int version = 1; version <= 3; ++version) {
            QCOMPARE(traits.checkVersion(qMakePair(product, variant), version), versions.at(version - 1));
            QCOMPARE(traits.checkVersion(info, version), versions.at(version - 1));
        }
        // One digit short of a product and variant, this serial gets 3 from both calls.
        const DeviceSerialInfo invalid(QStringLiteral("VKbh0160"));
        QCOMPARE(traits.getSupport(invalid), 3);
        QCOMPARE(traits.checkVersion(invalid, 2), 3);
    }

    // The 2-byte form is the page size big-endian (0100 is 256). The 4-byte form is FF, the page
    // size, then a byte whose 01 sets the flag and whose 02 leaves it clear. A 3-byte reply
    // asserts and decodes nothing. A missing FF asserts but still decodes.
    void bootloaderInfo_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("assertions");
        QTest::newRow("2 bytes") << QByteArray::fromHex("0100") << 256 << false << 0;
        QTest::newRow("4 bytes") << QByteArray::fromHex("ff010001") << 256 << true << 0;
        QTest::newRow("4 bytes, flag clear") << QByteArray::fromHex("ff020002") << 512 << false << 0;
        QTest::newRow("3 bytes") << QByteArray::fromHex("ff0100") << 0 << false << 1;
        QTest::newRow("4 bytes without FF") << QByteArray::fromHex("00010001") << 256 << true << 1;
    }

    void bootloaderInfo()
    {
        QFETCH(QByteArray, reply);
        AssertRecorder assertions;
        const BootloaderInfo info(reply);
        QTEST(info.getPageSize(), "pageSize");
        QTEST(info.getFlag(), "flag");
        QTEST(assertions.count(), "assertions");
    }

    void signatureDecoding_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("modules");

        // replace(76, 50, ...) overwrites the zeros after the layout word without changing the
        // page size.
        const QByteArray withModules = signaturePage(2, "VKbh016010004").replace(76, 50, moduleRecord("Display", 2) + moduleRecord("Sound", 5));
        // With layout 1 a "VKa" serial is valid and a "VKb" one is not; layout 2 accepts "VKbh"
        // but not a fourth letter x or a bare 4-character serial. Invalid rows still report the
        // serial read.
        QTest::newRow("layout 1, vka") << signaturePage(1, "VKah009010001") << true << "VKah009010001" << 0;
        QTest::newRow("layout 1, vkb") << signaturePage(1, "VKbh009010001") << false << "VKbh009010001" << 0;
        QTest::newRow("layout 2, vkb") << signaturePage(2, "VKbh009010001") << true << "VKbh009010001" << 0;
        QTest::newRow("layout 2, fourth letter x") << signaturePage(2, "VKbx009010001") << false << "VKbx009010001" << 0;
        QTest::newRow("layout 2, 4 characters") << signaturePage(2, "VKbh") << false << "VKbh" << 0;
        QTest::newRow("layout 2, two modules") << withModules << true << "VKbh016010004" << 2;
        // Layout 1 pages carry no module list, so a well-formed record at 76 is not read.
        QTest::newRow("layout 1 ignores module records")
            << signaturePage(1, "VKah009010001").replace(76, 25, moduleRecord("Display", 2)) << true << "VKah009010001" << 0;
        // A first byte other than 0x01 at 76 ends the module list before it starts, and the page
        // stays valid.
        QTest::newRow("layout 2, byte 76 not 0x01")
            << QByteArray(withModules).replace(76, 1, QByteArray(1, 0x02)) << true << "VKbh016010004" << 0;
        // The last three rows are rejected before any field is read: too short, wrong first byte,
        // or unknown layout.
        QTest::newRow("99 bytes") << signaturePage(1, "VKah009010001", 99) << false << "" << 0;
        QTest::newRow("wrong magic") << QByteArray(signaturePage(1, "VKah009010001")).replace(0, 1, "x") << false << "" << 0;
        QTest::newRow("layout 3") << signaturePage(3, "VKah009010001") << false << "" << 0;
    }

    void signatureDecoding()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, serial);
        const ProductSignature signature = ProductSignature::decode(page);
        QTEST(signature.valid, "valid");
        QCOMPARE(signature.serialNumber, serial);
        QTEST(signature.modules.count(), "modules");
        // Rows with an empty serial are the ones rejected early; their layout and firmware fields
        // keep 0.
        if (serial.isEmpty()) {
            QCOMPARE(signature.layout, 0);
            QCOMPARE(signature.firmwareMajor, 0);
            return;
        }
        QCOMPARE(signature.productText, QStringLiteral("Ondra"));
        QCOMPARE(signature.firstWord, quint16(7));
        QCOMPARE(signature.secondWord, quint16(8));
        QCOMPARE(signature.getFirmwareVersionText(), QStringLiteral("3.1"));
        // The date is printed day/month/year without padding, from the words 2022, 3 and 14.
        QCOMPARE(signature.getFirmwareDate(), QStringLiteral("14/3/2022"));
        // The layout word is only taken from layout-2 pages.
        QCOMPARE(signature.layoutWord, quint16(signature.layout == 2 ? 9 : 0));
        if (signature.modules.count() == 2) {
            QCOMPARE(signature.modules.at(1).name, QStringLiteral("Sound"));
            QCOMPARE(signature.modules.at(1).words[0], quint16(5));
        }
    }

    // Byte-exact exchanges of the two command sets against the unit model.
    void onTheWire()
    {
        connectUnit();
        // Enters programming first, as flashModel does before any flash command.
        QVERIFY(app(KAVCommRequest::EnterProgramming).isSuccess());
        m_pBus->clearLog();
        QVERIFY(app(KAVCommRequest::DeleteSector, QByteArray(1, 13)).isSuccess());
        // The host sends command 0x26 then the sector 13; the unit's two-byte answer is all zero.
        QCOMPARE(m_pBus->hostBytes(0), QByteArray::fromHex("260d"));
        QCOMPARE(m_pBus->unitBytes(0), QByteArray::fromHex("0000"));

        m_pBus->clearLog();
        QVERIFY(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("012c")).isSuccess());
        // Mode-1 SetPage is 0x13, followed by the page number big-endian: 01 2C is page 300.
        QCOMPARE(m_pBus->hostBytes(0), QByteArray::fromHex("13012c"));
        QCOMPARE(m_pBus->unitBytes(0), QByteArray::fromHex("0000"));

        m_pBus->clearLog();
        auto pPage = std::make_shared<BootloaderCommRequest>(1, BootloaderCommRequest::ReadPage, 256);
        QVERIFY(m_pDriver->execute(0, pPage).isSuccess());
        // The unit sends one byte more than the request's 258; the driver keeps 258 as received
        // data and returns 256 of them.
        QCOMPARE(m_pBus->unitBytes(0).size(), 1 + 258);
        QCOMPARE(pPage->getReceivedData().size(), 258);
        QCOMPARE(pPage->getReturnData().size(), 256);

        auto pBlock = std::make_shared<KAVCommRequest>(KAVCommRequest::ReadBlock);
        QVERIFY(m_pDriver->execute(0, pBlock).isSuccess());
        // Nothing was written, so the block reads back as erased flash, all 0xFF.
        QCOMPARE(pBlock->getReturnData(), QByteArray(256, char(0xFF)));
    }

    void bootloaderInfoForms_data()
    {
        QTest::addColumn<bool>("longInfo");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("flag");
        // The 2-byte form carries no flag; the 4-byte form's last byte 01 sets it.
        QTest::newRow("01 00") << false << QByteArray::fromHex("0100") << false;
        QTest::newRow("FF 01 00 01") << true << QByteArray::fromHex("ff010001") << true;
    }

    void bootloaderInfoForms()
    {
        QFETCH(bool, longInfo);
        QFETCH(QByteArray, reply);
        KAVEmulatedUnit::Setup setup;
        setup.longInfo = longInfo;
        // The flag follows the form, so the 4-byte row expects true and the 2-byte row false.
        setup.infoFlag = longInfo;
        connectUnit(setup);
        auto pInfo = std::make_shared<BootloaderCommRequest>(1, BootloaderCommRequest::GetBootloaderInfo, 0);
        QVERIFY(m_pDriver->execute(0, pInfo).isSuccess());
        QCOMPARE(pInfo->getReturnData(), reply);
        // On the wire each reply is preceded by one zero byte.
        QCOMPARE(m_pBus->unitBytes(0), QByteArray(1, '\0') + reply);
        QCOMPARE(BootloaderInfo(reply).getPageSize(), 256);

        AssertRecorder assertions;
        // getPageSizeValue reads only the 2-byte form; on a 4-byte reply it asserts and gives 0,
        // while BootloaderInfo decodes both to 256.
        QCOMPARE(pInfo->getPageSizeValue(), longInfo ? 0 : 256);
        QCOMPARE(assertions.count(), longInfo ? 1 : 0);
        if (longInfo)
            QCOMPARE(assertions.last().expression, QStringLiteral("m_receivedData.size() == 2"));

        ProductSignature signature;
        // Preset to the opposite of the expected value, so the check below shows readSignature
        // writes the flag.
        bool flag = !longInfo;
        QVERIFY(Bootloader(1).readSignature(*m_pDriver, signature, &flag).isSuccess());
        QCOMPARE(flag, longInfo);
    }

    void readSignature()
    {
        KAVEmulatedUnit::Setup setup;
        setup.serialNumber = "VKbh016010004";
        setup.firmwareMajor = 3;
        setup.firmwareMinor = 1;
        connectUnit(setup);
        ProductSignature signature;
        const DeviceResult result = Bootloader(1).readSignature(*m_pDriver, signature);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QVERIFY(signature.valid);
        QCOMPARE(signature.serialNumber, QStringLiteral("VKbh016010004"));
        QCOMPARE(signature.getFirmwareDate(), QStringLiteral("10/6/2020"));
        QCOMPARE(m_pDriver->getDevice()->getFirmwareVersion(), qMakePair(3, 1));
        // readSignature starts with GetBootloaderInfo, SelectSignature and ReadPage in mode 1
        // (0x14, 0x15, 0x12, per commandTable).
        QCOMPARE(m_pBus->hostBytes(0), QByteArray::fromHex("141512"));
    }

    // A page that does not end in FF FF changes neither the record nor the device.
    void readSignatureCorrupt()
    {
        connectUnit();
        KAVEmulatedUnit::Command broken;
        // The ReadPage reply ends in FF 00 where a good page ends in FF FF, so the page is
        // rejected.
        broken.reply = m_pUnit->getSignaturePage() + QByteArray::fromHex("ff00");
        m_pUnit->setCommand(0x12, broken);
        ProductSignature signature;
        signature.serialNumber = QStringLiteral("before");
        m_pDriver->getDevice()->setFirmwareVersion(qMakePair(9, 9));
        // On a rejected page neither the signature nor the device's firmware version is touched.
        QCOMPARE(Bootloader(1).readSignature(*m_pDriver, signature).message(), QStringLiteral("Data from device is corrupt"));
        QCOMPARE(signature.serialNumber, QStringLiteral("before"));
        QCOMPARE(m_pDriver->getDevice()->getFirmwareVersion(), qMakePair(9, 9));

        KAVEmulatedUnit::Fault busy;
        busy.commandByte = 0x14;
        busy.occurrence = 2; // the second GetBootloaderInfo since the unit was made
        // The injected value replaces the status byte; 2 maps to the busy message.
        busy.value = 2;
        m_pUnit->injectFault(busy);
        QCOMPARE(Bootloader(1).readSignature(*m_pDriver, signature).message(), QStringLiteral("Target device is busy"));

        AssertRecorder assertions;
        // Only bootloader 1 is handled; another number asserts in the Bootloader source and fails.
        QVERIFY(!Bootloader(2).readSignature(*m_pDriver, signature).isSuccess());
        QCOMPARE(assertions.last().source, QStringLiteral("src\\Bootloader"));
    }

    // NOR flash: a page written over unerased data reads back as the AND of both.
    void flashModel()
    {
        connectUnit();
        const QByteArray page(256, char(0x0F));
        // Outside programming mode the unit answers status 3, which the bootloader maps to the
        // unlock message.
        QCOMPARE(boot(BootloaderCommRequest::WritePage, page).message(), QStringLiteral("Device was not unlocked for write"));
        QCOMPARE(app(KAVCommRequest::TablePageDone).message(), QStringLiteral("Instruction was not recognised by target device"));

        QVERIFY(app(KAVCommRequest::EnterProgramming).isSuccess());
        QVERIFY(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("0101")).isSuccess()); // page 257
        // WritePage only fills the unit's buffer; TablePageDone then programs it into the table
        // page chosen by SetPage.
        QVERIFY(boot(BootloaderCommRequest::WritePage, page).isSuccess());
        QVERIFY(app(KAVCommRequest::TablePageDone).isSuccess());
        // Writing 0xF3 over 0x0F without an erase leaves 0x0F AND 0xF3, which is 0x03 in every
        // byte.
        QVERIFY(boot(BootloaderCommRequest::WritePage, QByteArray(256, char(0xF3))).isSuccess());
        QVERIFY(app(KAVCommRequest::TablePageDone).isSuccess());
        // Page 257 starts at 257 * 256 bytes into the table flash.
        QCOMPARE(m_pUnit->getTableFlash().mid(257 * 256, 256), QByteArray(256, char(0x03)));

        // sector 13 holds pages 0-255, so erasing it leaves page 257 alone
        QVERIFY(app(KAVCommRequest::DeleteSector, QByteArray(1, 13)).isSuccess());
        QVERIFY(app(KAVCommRequest::SectorDeleteGo).isSuccess());
        QCOMPARE(m_pUnit->getTableFlash().mid(257 * 256, 256), QByteArray(256, char(0x03)));
        QVERIFY(app(KAVCommRequest::DeleteSector, QByteArray(1, 14)).isSuccess());
        QVERIFY(app(KAVCommRequest::SectorDeleteGo).isSuccess());
        // After sectors 13 and 14 are erased, all 1024 table pages read 0xFF.
        QCOMPARE(m_pUnit->getTableFlash(), QByteArray(1024 * 256, char(0xFF)));
        // Erasures are recorded in the order they ran.
        QCOMPARE(m_pUnit->getErasedSectors(), (QList<int>{13, 14}));
        QCOMPARE(app(KAVCommRequest::DeleteSector, QByteArray(1, 12)).message(), QStringLiteral("Instruction was not recognised by target device"));
        // Sector 12 was refused, so no erase is pending and SectorDeleteGo is refused too.
        QCOMPARE(app(KAVCommRequest::SectorDeleteGo).message(), QStringLiteral("Instruction was not recognised by target device"));

        // the style area is separate and erased by 0x22
        QVERIFY(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("0000")).isSuccess());
        // The buffer still holds the last written 0xF3 page, and StylePageDone programs it into
        // style page 0, leaving table page 0 erased.
        QVERIFY(app(KAVCommRequest::StylePageDone).isSuccess());
        QCOMPARE(m_pUnit->getStyleFlash().left(256), QByteArray(256, char(0xF3)));
        QCOMPARE(m_pUnit->getTableFlash().left(256), QByteArray(256, char(0xFF)));
        QVERIFY(app(KAVCommRequest::DeleteStyle).isSuccess());
        QCOMPARE(m_pUnit->getStyleFlash().left(256), QByteArray(256, char(0xFF)));

        QVERIFY(app(KAVCommRequest::ClearSession).isSuccess());
        QCOMPARE(m_pUnit->getSessionClearCount(), 1);
        QVERIFY(app(KAVCommRequest::LeaveProgramming).isSuccess());
        QVERIFY(!m_pUnit->isProgramming());
        // After LeaveProgramming this unit does not recognise BusyCount.
        QCOMPARE(app(KAVCommRequest::BusyCount).message(), QStringLiteral("Instruction was not recognised by target device"));
    }

    // The older generation is busy after each page and says so until polled down.
    void busyCount()
    {
        KAVEmulatedUnit::Setup setup;
        setup.olderGeneration = true;
        // With busyAfterPage 2, the unit stays busy after each programmed page until BusyCount has
        // been polled down from 2.
        setup.busyAfterPage = 2;
        connectUnit(setup);
        QVERIFY(app(KAVCommRequest::EnterProgramming).isSuccess());
        QVERIFY(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("0000")).isSuccess());
        QVERIFY(boot(BootloaderCommRequest::WritePage, QByteArray(256, 'a')).isSuccess());
        QVERIFY(app(KAVCommRequest::TablePageDone).isSuccess());
        // The first command after the page is refused with status 2.
        QCOMPARE(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("0001")).message(), QStringLiteral("Target device is busy"));
        QByteArray counts;
        for (int i = 0; i < 3; ++i) {
            auto pQuery = std::make_shared<KAVCommRequest>(KAVCommRequest::BusyCount);
            QVERIFY(m_pDriver->execute(0, pQuery).isSuccess());
            counts += pQuery->getReturnData();
        }
        // Each BusyCount returns one byte, counting 2, 1, 0; only after that does SetPage succeed.
        QCOMPARE(counts, QByteArray::fromHex("020100"));
        QVERIFY(boot(BootloaderCommRequest::SetPage, QByteArray::fromHex("0001")).isSuccess());
        // The busy period does not lose the programmed page.
        QCOMPARE(m_pUnit->getTableFlash().left(256), QByteArray(256, 'a'));
    }
};

QTEST_GUILESS_MAIN(tst_KAVCommands)
#include "tst_kavcommands.moc"
