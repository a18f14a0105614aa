// The libftdi1 backend on the real libftdi1 and libusb, against FTDI chips
// emulated at the kernel's USB interface (usbdevfs, through umockdev): what a
// unit on a user's desk sees from the Linux build.
#include "FtdiListLines.h"
#include "UsbFtdiChip.h"
#include "UsbTestbed.h"

#include "../kav/TransferFixture.h"

#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceISocket.h"
#include "DeviceSerialInfo.h"
#include "KAVDocument.h"
#include "KAVEmulatedUnit.h"
#include "KAVIClock.h"
#include "KAVTransfer.h"
#include "KAV_III_ProgramsStream.h"
#include "KAV_I_ProgramsStream.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"
#include "USBFtdiLibFtdiApi.h"
#include "USBFtdiLibFtdiLibrary.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiStatus.h"

#include <QtTest>

namespace {

std::shared_ptr<UsbFtdiChip> chip(quint16 product, const QByteArray &description, const QByteArray &serial)
{
    UsbFtdiChip::Spec spec;
    spec.product = product;
    spec.description = description;
    spec.serial = serial;
    return std::make_shared<UsbFtdiChip>(spec);
}

// A realistic table: the first programs of the built-in list that the unit's format holds.
void loadBuiltins(KAVDocument &document, int count, bool kav3)
{
    KAVDocument builtins;
    QString errorText;
    builtins.readBuiltins(errorText);
    for (const QString &name : builtins.getProgramNames()) {
        KAVDocument single;
        single.addProgram(builtins.getProgram(name));
        const bool fits = kav3 ? KAV_III_ProgramsStream(single, qMakePair(3, 1)).isValid()
                               : KAV_I_ProgramsStream(single, qMakePair(9, 2), qMakePair(2, 1)).isValid();
        if (fits)
            document.addProgram(builtins.getProgram(name));
        if (document.getProgramCount() == count)
            break;
    }
}

} // namespace

class tst_FtdiUsb : public QObject
{
    Q_OBJECT

    UsbTestbed &m_bed = UsbTestbed::instance();
    std::shared_ptr<USBFtdiLibFtdiLibrary> m_pLibrary;

    // A fresh backend, as a program starting now has.
    void startBackend()
    {
        m_pLibrary = std::make_shared<USBFtdiLibFtdiLibrary>(USBFtdiLibFtdiApi::system());
        USBFtdiLibrary::setCurrent(m_pLibrary);
    }

    QVector<USBFtdiListEntry> list()
    {
        quint32 count = 0;
        QVector<USBFtdiListEntry> entries;
        if (m_pLibrary->createDeviceInfoList(count) == USBFtdiStatus::Ok)
            m_pLibrary->getDeviceInfoList(entries);
        return entries;
    }

    // A KAV unit behind a chip on the given port, on the channel and line the tool uses for it.
    std::shared_ptr<KAVEmulatedUnit> plugUnit(quint16 product, const KAVEmulatedUnit::Setup &setup, quint8 port,
                                              std::shared_ptr<UsbFtdiChip> *ppChip = nullptr, int *pNumber = nullptr)
    {
        auto pChip = chip(product, product == UsbFtdiChip::FT2232H ? "Ondra Castor" : "Ondra Vesta",
                          setup.serialNumber);
        auto pUnit = std::make_shared<KAVEmulatedUnit>(setup);
        if (product == UsbFtdiChip::FT232H) {
            const DeviceSerialInfo info(QString::fromLatin1(setup.serialNumber));
            pUnit->setExpectedLine(info.generationFlag ? USBFtdiEmulatedUnit::Line::Any
                                                       : USBFtdiEmulatedUnit::Line::SyncFifo);
        }
        pChip->attachUnit(product == UsbFtdiChip::FT2232H ? 1 : 0, pUnit);
        const int number = m_bed.plug(pChip, port);
        if (ppChip)
            *ppChip = pChip;
        if (pNumber)
            *pNumber = number;
        return pUnit;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(USBFtdiLibFtdiApi::system());
        KAVIClock::setCurrent(nullptr);
    }

    void cleanup()
    {
        USBFtdiLibrary::setCurrent(nullptr);
        m_pLibrary.reset();
        m_bed.unplugAll();
        QCOMPARE(m_bed.unknownRequests(), QStringList());
    }

    // Every bridge a unit is built on, with the strings read over USB and the
    // location from where it is plugged in; listing leaves the kernel's driver alone.
    void listsEachChipType()
    {
        const auto pR = chip(UsbFtdiChip::FT232R, "KAV-I", "VKah009010001");
        m_bed.plug(pR, 1);
        m_bed.plug(chip(UsbFtdiChip::FTX, "KAV-I", "VKbh009020002"), 2);
        m_bed.plug(chip(UsbFtdiChip::FT232H, "Ondra Vesta", "VKch032010003"), 3);
        const int dual = m_bed.plug(chip(UsbFtdiChip::FT2232H, "Ondra Castor", "VKbh016010004"), 4);
        startBackend();

        const QStringList expected = {
            "5 04036001 01100000 0 VKah009010001|KAV-I",
            "9 04036015 01200000 0 VKbh009020002|KAV-I",
            "8 04036014 01300000 2 VKch032010003|Ondra Vesta",
            "6 04036010 01400001 2 VKbh016010004A|Ondra Castor A",
            "6 04036010 01400002 2 VKbh016010004B|Ondra Castor B",
        };
        QCOMPARE(describe(list()), expected);
        // the strings came as string descriptors over the control endpoint
        int stringRequests = 0;
        for (const UsbFtdiChip::Request &request : pR->requests())
            stringRequests += request.request == 0x06 && (request.value >> 8) == 0x03;
        QVERIFY(stringRequests >= 2);
        QCOMPARE(m_bed.interfaceLog(dual), QStringList());

        // the dual chip is one unit with two sockets, the serial channel (B) first
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 4);
        const auto pDual = devices.at(3);
        QCOMPARE(pDual->getSerialNumber(), QStringLiteral("VKbh016010004"));
        QCOMPARE(pDual->getDescription(), QStringLiteral("Ondra Castor"));
        QCOMPARE(pDual->getSockets().count(), 2);
        QCOMPARE(pDual->getSocket(0)->getDeviceNumber(), 4);
        QCOMPARE(pDual->getSocket(1)->getDeviceNumber(), 3);
    }

    // Each chip's open sequence, request by request as the chip sees it: libftdi1's
    // reset and 9600 baud, then ours; the kernel's serial driver is moved aside for
    // the time the unit is open and gets it back on close.
    void openSequence_data()
    {
        QTest::addColumn<quint16>("product");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("interfaceIndex");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<quint32>("baud");

        QTest::newRow("FT232R, first generation: no handshake lines")
            << quint16(UsbFtdiChip::FT232R) << QByteArray("VKah009010001") << 0
            << QStringList{"reset", "baud 4138 0000", "baud 0006 0000", "flow none", "data 8E1", "latency 2",
                           "purge rx", "purge tx"}
            << 500000u;
        QTest::newRow("X series, second generation: RTS/CTS")
            << quint16(UsbFtdiChip::FTX) << QByteArray("VKbh009020002") << 0
            << QStringList{"reset", "baud 4138 0000", "baud 0006 0000", "flow rts/cts", "data 8E1", "latency 2",
                           "purge rx", "purge tx"}
            << 500000u;
        QTest::newRow("FT2232H serial channel B")
            << quint16(UsbFtdiChip::FT2232H) << QByteArray("VKbh016010004") << 1
            << QStringList{"reset B", "baud 04e2 0202", "bitmode 00 mask ff B", "baud 0018 0202", "flow rts/cts B", "data 8E1 B",
                           "latency 2 B", "purge rx B", "purge tx B"}
            << 500000u;
        QTest::newRow("FT2232H FIFO channel A")
            << quint16(UsbFtdiChip::FT2232H) << QByteArray("VKbh016010004") << 0
            << QStringList{"reset A", "baud 04e2 0201", "bitmode 00 mask ff A", "latency 2 A", "flow rts/cts A", "purge rx A",
                           "purge tx A"}
            << 0u;
        QTest::newRow("FT232H synchronous FIFO")
            << quint16(UsbFtdiChip::FT232H) << QByteArray("VKbh032010003") << 0
            << QStringList{"reset", "baud 04e2 0201", "bitmode 00 mask ff", "bitmode 40 mask ff", "latency 2", "flow rts/cts",
                           "purge rx", "purge tx"}
            << 0u;
        QTest::newRow("FT232H, last generation keeps its FIFO mode")
            << quint16(UsbFtdiChip::FT232H) << QByteArray("VKch032010003") << 0
            << QStringList{"reset", "baud 04e2 0201", "latency 2", "flow rts/cts", "purge rx", "purge tx"} << 0u;
    }

    void openSequence()
    {
        QFETCH(quint16, product);
        QFETCH(QByteArray, serial);
        QFETCH(int, interfaceIndex);
        QFETCH(QStringList, requests);
        QFETCH(quint32, baud);

        KAVEmulatedUnit::Setup setup;
        setup.serialNumber = serial;
        std::shared_ptr<UsbFtdiChip> pChip;
        int number = -1;
        plugUnit(product, setup, 5, &pChip, &number);
        startBackend();
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        const auto pDevice = devices.first();
        pChip->clearLog();

        const int socket = product == UsbFtdiChip::FT2232H && interfaceIndex == 0 ? 1 : 0;
        const auto pSocket = pDevice->getSocket(socket);
        const DeviceResult result = pSocket->open(500000);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(pChip->requestLog(interfaceIndex), requests);
        // the divisors mean what they should on this chip: libftdi1's 9600 first, then ours
        const USBFtdiLineSettings line = pChip->line(interfaceIndex);
        QCOMPARE(pChip->baudFromDivisor(pChip->requests().at(1).value, pChip->requests().at(1).index), 9600u);
        if (baud)
            QCOMPARE(line.baudRate, baud);
        QCOMPARE(int(line.latencyMs), 2);
        // the programmed serial number came from the configuration memory
        int eepromWords = 0;
        for (const UsbFtdiChip::Request &request : pChip->requests())
            eepromWords += request.request == 0x90;
        QVERIFY(eepromWords > 0);
        QCOMPARE(m_bed.interfaceLog(number),
                 (QStringList{QStringLiteral("detach ftdi_sio %1").arg(interfaceIndex),
                              QStringLiteral("claim %1").arg(interfaceIndex)}));
        QVERIFY(!m_bed.isKernelDriverBound(number, interfaceIndex));

        pSocket->close();
        QCOMPARE(m_bed.interfaceLog(number).mid(2),
                 (QStringList{QStringLiteral("release %1").arg(interfaceIndex),
                              QStringLiteral("attach ftdi_sio %1").arg(interfaceIndex)}));
        QVERIFY(m_bed.isKernelDriverBound(number, interfaceIndex));
    }

    // Connecting reads the signature; "to device" writes a realistic table and
    // "from device" gives it back, with replies longer than a USB packet.
    void uploadAndDownload_data()
    {
        QTest::addColumn<quint16>("product");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("kav3");

        QTest::newRow("KAV-I on an X-series bridge") << quint16(UsbFtdiChip::FTX) << QByteArray("VKbh009020002") << 2
                                                    << 1 << false;
        QTest::newRow("KAV-III on channel B of an FT2232H")
            << quint16(UsbFtdiChip::FT2232H) << QByteArray("VKbh016010004") << 3 << 1 << true;
    }

    void uploadAndDownload()
    {
        QFETCH(quint16, product);
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, kav3);

        KAVEmulatedUnit::Setup setup = EmulatedConnection::setup(serial, major, minor);
        std::shared_ptr<UsbFtdiChip> pChip;
        const auto pUnit = plugUnit(product, setup, 6, &pChip);
        startBackend();
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        DeviceDriver driver;
        driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
        const DeviceResult opened = driver.open(devices.first(), 500000);
        QVERIFY2(opened.isSuccess(), qPrintable(opened.message()));

        ProductSignature signature;
        const DeviceResult read = Bootloader().readSignature(driver, signature);
        QVERIFY2(read.isSuccess(), qPrintable(read.message()));
        QCOMPARE(signature.serialNumber, QString::fromLatin1(serial));
        QCOMPARE(driver.getDevice()->getFirmwareVersion(), qMakePair(major, minor));

        KAVDocument document;
        loadBuiltins(document, 40, kav3);
        QCOMPARE(document.getProgramCount(), 40);
        const KAVTransfer::UploadPlan plan =
            KAVTransfer::prepareUpload(document, driver.getDevice()->getSerialInfo(), {major, minor});
        QVERIFY(plan.isReady());
        const QByteArray image = plan.pImage->getImage();

        RecordingObserver observer;
        KAVVirtualClock clock;
        KAVTransfer transfer(driver, observer, clock);
        QVERIFY2(transfer.uploadPrograms(document), qPrintable(observer.messages.join('\n')));
        QCOMPARE(pUnit->getTableFlash().left(image.size()), image);
        QVERIFY(!pUnit->isProgramming());
        QCOMPARE(pChip->lostBytes(product == UsbFtdiChip::FT2232H ? 1 : 0), QByteArray());

        KAVDocument downloaded;
        QVERIFY2(transfer.downloadPrograms(downloaded), qPrintable(observer.messages.join('\n')));
        QCOMPARE(downloaded.getProgramNames(), document.getProgramNames());
        // what came back is what was written, to the table's millihertz (the table
        // format truncates, so a frequency read back may sit a hair below the written one)
        for (const QString &name : document.getProgramNames()) {
            const KAVFrequencyEntries written = document.getProgram(name)->getEntries();
            const KAVFrequencyEntries back = downloaded.getProgram(name)->getEntries();
            QCOMPARE(back.count(), written.count());
            for (int i = 0; i < back.count(); ++i) {
                QVERIFY2(qAbs(back.at(i).frequency - written.at(i).frequency) < 0.001, qPrintable(name));
                QCOMPARE(back.at(i).duration, written.at(i).duration);
            }
            // table format I has no room for the options
            QCOMPARE(downloaded.getProgram(name)->getOptions(), kav3 ? document.getProgram(name)->getOptions() : 0);
        }
        driver.close();
    }

    // The unit goes from the bus at the third page: one "Upload error", nothing
    // written after the command that met the unplugged unit, and the listing
    // no longer shows it.
    void unplugDuringUpload()
    {
        std::shared_ptr<UsbFtdiChip> pChip;
        const auto pUnit = plugUnit(UsbFtdiChip::FT232R, EmulatedConnection::setup("VKbh016010004", 3, 1), 7, &pChip);
        startBackend();
        DeviceDriver driver;
        driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
        QVERIFY(driver.open(USBFtdiDevice::getAvailableDevices(true).value(0), 500000).isSuccess());
        ProductSignature signature;
        QVERIFY(Bootloader().readSignature(driver, signature).isSuccess());

        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = USBFtdiEmulatedUnit::Fault::Unplug;
        fault.commandByte = 0x13; // SetPage
        fault.occurrence = 3;
        pUnit->injectFault(fault);
        KAVDocument document;
        loadBuiltins(document, 40, true);
        pChip->clearLog();

        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY(!KAVTransfer(driver, observer, clock).uploadPrograms(document));
        QCOMPARE(observer.messages, QStringList{"Upload error: Communication error"});
        QCOMPARE(observer.ended, observer.begun);
        const QByteArray sent = pChip->hostBytes(0);
        QCOMPARE(sent.right(1), QByteArray("\x13"));
        QCOMPARE(pUnit->commandLog().right(1), QByteArray("\x13"));

        // the watcher's connection check fails as well, and the unit leaves the list
        QVERIFY(!driver.checkConnection().isSuccess());
        driver.close();
        QTRY_VERIFY(USBFtdiDevice::getAvailableDevices(true).isEmpty());
        QCOMPARE(pChip->hostBytes(0), sent);
    }

    // Without the udev rule the unit is listed from what the kernel shows, and
    // connecting tells how to grant the permission.
    void withoutPermission()
    {
        int number = -1;
        plugUnit(UsbFtdiChip::FT232R, EmulatedConnection::setup("VKbh009020002", 2, 1), 8, nullptr, &number);
        // libusb starts its hot-plug monitor with its first context, while the access is
        // still there (the testbed's own sockets are root's when the tests run as root)
        USBFtdiLibFtdiLibrary running(USBFtdiLibFtdiApi::system());
        quint32 count = 0;
        running.createDeviceInfoList(count);
        m_bed.denyAccess(number);
        startBackend();
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        DeviceResult result;
        if (devices.count() == 1)
            result = DeviceDriver().open(devices.first(), 500000);
        m_bed.allowAccess(number);
        QCOMPARE(devices.count(), 1);
        QCOMPARE(devices.first()->getSerialNumber(), QStringLiteral("VKbh009020002"));
        QCOMPARE(result.message(), USBFtdiLibFtdiLibrary::permissionText(1, {8}));
        QVERIFY(m_bed.isKernelDriverBound(number, 0));
    }

    // A unit another program has open (zolt-cli beside the window, a second
    // window) is refused with words saying so; on a dual unit the refusal names
    // the channel. The other program's connection stays intact.
    void inUseByAnotherProgram_data()
    {
        QTest::addColumn<quint16>("product");
        QTest::addColumn<int>("heldChannel"); // list entry the other program opens
        QTest::addColumn<bool>("sameProcess");
        QTest::addColumn<QString>("prefix");

        QTest::newRow("another program") << quint16(UsbFtdiChip::FT232R) << 0 << false << QString();
        QTest::newRow("another window of this program") << quint16(UsbFtdiChip::FT232R) << 0 << true << QString();
        QTest::newRow("serial channel B held") << quint16(UsbFtdiChip::FT2232H) << 1 << false << QString();
        QTest::newRow("FIFO channel A held") << quint16(UsbFtdiChip::FT2232H) << 0 << false
                                             << QStringLiteral("The FIFO channel (A) of the unit could not be opened:\n");
    }

    void inUseByAnotherProgram()
    {
        QFETCH(quint16, product);
        QFETCH(int, heldChannel);
        QFETCH(bool, sameProcess);
        QFETCH(QString, prefix);

        int number = -1;
        plugUnit(product, EmulatedConnection::setup("VKbh016010004", 3, 1), 9, nullptr, &number);
        startBackend();
        auto pOther = sameProcess ? m_pLibrary : std::make_shared<USBFtdiLibFtdiLibrary>(USBFtdiLibFtdiApi::system());
        quint32 count = 0;
        QCOMPARE(pOther->createDeviceInfoList(count), quint32(USBFtdiStatus::Ok));
        USBFtdiILibrary::Handle held = 0;
        QCOMPARE(pOther->open(heldChannel, held), quint32(USBFtdiStatus::Ok));

        const auto devices = USBFtdiDevice::getAvailableDevices(false);
        QCOMPARE(devices.count(), 1);
        DeviceDriver driver;
        const DeviceResult result = driver.open(devices.first(), 500000);
        QCOMPARE(result.message(), prefix + USBFtdiLibFtdiLibrary::inUseText(1, {9}));
        QVERIFY(!driver.getDevice());
        for (const auto &pSocket : devices.first()->getSockets())
            QVERIFY(!pSocket->isOpen());

        // what the other program holds still works; once it lets go, the unit opens
        quint32 rx = 0;
        QCOMPARE(pOther->getQueueStatus(held, rx), quint32(USBFtdiStatus::Ok));
        pOther->close(held);
        const DeviceResult again = driver.open(devices.first(), 500000);
        QVERIFY2(again.isSuccess(), qPrintable(again.message()));
        driver.close();
    }
};

int main(int argc, char **argv)
{
    UsbTestbed::requirePreload(argv);
    QCoreApplication app(argc, argv);
    UsbTestbed::instance(); // before libusb starts
    tst_FtdiUsb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftdiusb.moc"
