/*
 * Tests the libftdi1-backed FTDI library against FakeLibFtdi, a fake that records each call it
 * receives as a text line in `calls`, fails named calls through `failNext`, and keeps a virtual
 * clock in `now`. init builds a fresh fake and a USBFtdiLibFtdiLibrary over the fake's api, then
 * installs that library as the current one, so USBFtdiDevice and its sockets also go through the
 * fake. cleanup uninstalls it and checks that no context is still counted as live. Tests either
 * drive the library directly through a handle from openEntry, or list devices and open sockets,
 * and compare the recorded calls, statuses or result messages. Each data-driven test has a _data
 * method that builds the rows it later fetches.
 */
#include "FtdiListLines.h"
#include "FakeLibFtdi.h"
#include "ThrownMessage.h"
#include "USBFtdiBufferedSocket.h"
#include "USBFtdiDevice.h"
#include "USBFtdiLibFtdiLibrary.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"
#include "USBFtdiStatus.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

using Handle = USBFtdiILibrary::Handle;
using LibraryCall = std::function<quint32(USBFtdiILibrary &, Handle)>;
// Needed so QTest can store a LibraryCall in a data column and QFETCH it back.
Q_DECLARE_METATYPE(LibraryCall)

namespace {

// USB product ids of the chip families the tests build, also matched against the udev rule.
constexpr quint16 FT232R = 0x6001, FT2232H = 0x6010, FT232H = 0x6014, FTX = 0x6015;
// Device release values, passed with the product of the same family.
constexpr quint16 RelR = 0x0600, RelDual = 0x0700, RelH = 0x0900, RelX = 0x1000;

} // namespace

class tst_FtdiLibFtdi : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeLibFtdi> m_pFake;
    // Held shared so the same object can also be installed as the current library.
    std::shared_ptr<USBFtdiLibFtdiLibrary> m_pLibrary;

    // Returns an empty vector when creating the info list fails, so a failed listing looks like an
    // empty bus; `count` is not read here.
    QVector<USBFtdiListEntry> list()
    {
        quint32 count = 0;
        QVector<USBFtdiListEntry> entries;
        if (m_pLibrary->createDeviceInfoList(count) == USBFtdiStatus::Ok)
            m_pLibrary->getDeviceInfoList(entries);
        return entries;
    }

    // Lists the bus and opens entry n with the library's own call.
    Handle openEntry(int n)
    {
        // The index passed to open refers to the listing, so the bus is listed first.
        list();
        Handle handle = 0;
        // A failure only warns; the handle stays 0, and the test's later status checks then show
        // the failure.
        const quint32 status = m_pLibrary->open(n, handle);
        if (status != USBFtdiStatus::Ok)
            qWarning("open failed with %u", status);
        // Drops the listing and open calls so a test compares only what its own calls record.
        m_pFake->calls.clear();
        return handle;
    }

private slots:
    void init()
    {
        // init and cleanup run around every test function and every data row, so each row starts
        // with an empty fake.
        m_pFake = std::make_unique<FakeLibFtdi>();
        m_pLibrary = std::make_shared<USBFtdiLibFtdiLibrary>(m_pFake->api());
        USBFtdiLibrary::setCurrent(m_pLibrary);
    }

    void cleanup()
    {
        // Both the global and the member references go before the count check, so the library has
        // no owner left when liveContexts is read.
        USBFtdiLibrary::setCurrent(nullptr);
        m_pLibrary.reset();
        QCOMPARE(m_pFake->liveContexts, 0); // every context the backend made was freed
        // The fake goes last because the library was built over its api.
        m_pFake.reset();
    }

    // Eight chips are added but seven lines are expected: the 0x6011 chip and the chip built with
    // the extra 0x1234 argument are left out, and the dual-channel chip is listed twice.
    void listsEveryChannelOfTheUnitBridges()
    {
        FakeLibFtdi &fake = *m_pFake;
        fake.add(FakeLibFtdi::usb(2, {1}, FT232H, RelH), "Ondra Vesta", "VKbh016010001");
        fake.add(FakeLibFtdi::usb(1, {3, 1}, FT232R, RelR), "KAV-I", "VKah009010042");
        fake.add(FakeLibFtdi::usb(1, {2}, FT2232H, RelDual), "Ondra Castor", "VKbh032010007");
        fake.add(FakeLibFtdi::usb(1, {1}, FTX, RelX), "FT230X Basic UART", "DK0ABCDE");
        fake.add(FakeLibFtdi::usb(1, {4}, 0x6011, 0x0800), "Quad RS232-HS", "FT4QUAD"); // not a unit bridge
        fake.add(FakeLibFtdi::usb(1, {5}, 0x6001, RelR, 0x1234), "Other maker", "X1");
        // ports 1 and 17 share a nibble: the second chip still gets a base of its own
        fake.add(FakeLibFtdi::usb(3, {17}, FT232R, RelR), "Second", "VKah009010002");
        fake.add(FakeLibFtdi::usb(3, {1}, FT232R, RelR), "First", "VKah009010001");

        // Entries come out by bus and then by port path, not in the order added: bus 1 ports 1, 2,
        // 3.1, then bus 2, then bus 3 port 1 before port 17.
        const QStringList expected = {
            "9 04036015 01100000 0 DK0ABCDE|FT230X Basic UART",
            "6 04036010 01200001 2 VKbh032010007A|Ondra Castor A",
            "6 04036010 01200002 2 VKbh032010007B|Ondra Castor B",
            "5 04036001 01310000 0 VKah009010042|KAV-I",
            "8 04036014 02100000 2 VKbh016010001|Ondra Vesta",
            "5 04036001 03100000 0 VKah009010001|First",
            "5 04036001 03100010 0 VKah009010002|Second",
        };
        QCOMPARE(describe(list()), expected);

        // opening a channel marks its entry
        Handle handle = 0;
        // Entry 2 is the dual chip's second channel, the line ending in B.
        QCOMPARE(m_pLibrary->open(2, handle), quint32(USBFtdiStatus::Ok));
        QCOMPARE(list().at(2).flags, 3u);
        // The sibling channel of the same chip keeps the flags it had before the open.
        QCOMPARE(list().at(1).flags, 2u);
        m_pLibrary->close(handle);
    }

    void groupsChannelsIntoDevices()
    {
        m_pFake->add(FakeLibFtdi::usb(1, {2}, FT2232H, RelDual), "Ondra Castor", "VKbh032010007");
        m_pFake->add(FakeLibFtdi::usb(1, {3}, FT232R, RelR), "KAV-I", "VKah009010042");
        m_pFake->add(FakeLibFtdi::usb(1, {4}, FT232R, RelR), "Somebody else's", "A1B2C3");

        // The third chip has a serial that is not a unit's, so only two devices are built from
        // three chips.
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 2);
        // Listed first because its port 2 sorts before port 3.
        const auto pDual = devices.at(0);
        QCOMPARE(pDual->getSerialNumber(), QStringLiteral("VKbh032010007"));
        QCOMPARE(pDual->getDescription(), QStringLiteral("Ondra Castor"));
        // The vendor id sits in the upper 16 bits and the product id in the lower ones.
        QCOMPARE(pDual->getUsbId(), 0x04036010);
        QCOMPARE(pDual->getSockets().count(), 2);
        // On the dual chip, socket 0 is the serial channel B and socket 1 is the buffered channel
        // A.
        const auto pSerial = std::dynamic_pointer_cast<USBFtdiSocket>(pDual->getSocket(0));
        QVERIFY(pSerial);
        QVERIFY(pSerial->getFlags() & USBFtdiSocket::SerialChannel);
        QCOMPARE(pSerial->getDeviceNumber(), 1); // channel B
        QVERIFY(std::dynamic_pointer_cast<USBFtdiBufferedSocket>(pDual->getSocket(1)));
        QCOMPARE(devices.at(1)->getSerialNumber(), QStringLiteral("VKah009010042"));
    }

    void unitWithoutPermission()
    {
        // Placed behind a hub at port path 2.4, which the permission text must name.
        const int chip = m_pFake->add(FakeLibFtdi::usb(1, {2, 4}, FT232R, RelR), "KAV-I", "VKah009010042");
        m_pFake->chips[chip].accessDenied = true;

        // listed with what the kernel shows, so the user sees the unit
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        QCOMPARE(devices.at(0)->getSerialNumber(), QStringLiteral("VKah009010042"));

        const auto pSocket = devices.at(0)->getPrimarySocket();
        // Result code 2 carries the library status as its second argument and the permission text
        // as its message.
        const DeviceResult result = pSocket->open(500000);
        QCOMPARE(result.getCode(), 2);
        QCOMPARE(result.getArg2(), int(USBFtdiStatus::DeviceNotOpened));
        QCOMPARE(result.message(), USBFtdiLibFtdiLibrary::permissionText(1, {2, 4}));
        QVERIFY2(result.message().contains(QLatin1String("port 2.4")), qPrintable(result.message()));
        QVERIFY2(result.message().contains(QLatin1String("60-zoltprogrammer.rules")), qPrintable(result.message()));
        QVERIFY(!pSocket->isOpen());

        // once the rule is in place the same unit opens, and the words are gone
        m_pFake->chips[chip].accessDenied = false;
        // Listing again lets the library notice that the chip now opens.
        const auto again = USBFtdiDevice::getAvailableDevices(true);
        QVERIFY2(again.at(0)->getPrimarySocket()->open(500000).isSuccess(), "open after the permission was granted");
        // The permission text is kept per entry and is empty once entry 0 has opened.
        QVERIFY(m_pLibrary->openFailureText(0).isEmpty());
        again.at(0)->closeAll();

        // without even the kernel's strings the bridge is listed, but not as one of ours
        m_pFake->chips[chip].accessDenied = true;
        m_pFake->chips[chip].kernelStrings = false;
        // A new bus address makes the backend treat the chip as newly plugged in and read its
        // strings again.
        m_pFake->chips[chip].device.address += 1; // plugged in again
        // Serial and description are both empty, so the listing line ends in a bare separator and
        // no device is built from it.
        QCOMPARE(describe(list()), QStringList{"5 04036001 01240000 0 |"});
        QVERIFY(USBFtdiDevice::getAvailableDevices(true).isEmpty());
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("unplugged since the listing") << "gone" << "Device not found";
        // A busy open gets its own text naming the bus and port, unlike the other failures.
        QTest::newRow("claimed by another program") << "busy" << USBFtdiLibFtdiLibrary::inUseText(1, {2});
        QTest::newRow("library cannot open it") << "open" << "Device not opened";
        QTest::newRow("no context") << "new" << "Insufficient resources";
    }

    void openFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // Devices are listed before the fault is set, so only the socket's open meets it.
        const int chip = m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        if (fault == QLatin1String("gone"))
            m_pFake->chips[chip].plugged = false;
        else if (fault == QLatin1String("busy"))
            m_pFake->failNext.insert(QStringLiteral("open"), USBFtdiLibFtdiApi::ErrorBusy);
        else
            m_pFake->failNext.insert(fault, fault == QLatin1String("open") ? -4 : 1);

        const DeviceResult result = devices.at(0)->getPrimarySocket()->open(500000);
        QCOMPARE(result.message(), message);
        QVERIFY(!devices.at(0)->getPrimarySocket()->isOpen());
    }

    // Our calls as libftdi1 settings, and what is refused before reaching the chip.
    void settingsMapping_data()
    {
        using L = USBFtdiILibrary;
        // Each row names a call, the status it must return, and the libftdi1 calls it must record;
        // an empty list means the call was refused before anything reached the fake.
        QTest::addColumn<LibraryCall>("call");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QStringList>("calls");
        const auto row = [](const char *name, LibraryCall call, quint32 status, QStringList calls) {
            QTest::newRow(name) << call << status << calls;
        };
        const quint32 ok = USBFtdiStatus::Ok;
        const quint32 invalid = USBFtdiStatus::InvalidParameter;

        row("500000 baud", [](L &l, Handle h) { return l.setBaudRate(h, 500000); }, ok, {"baud 500000"});
        // A zero rate is refused with its own status instead of InvalidParameter.
        row("baud 0", [](L &l, Handle h) { return l.setBaudRate(h, 0); }, USBFtdiStatus::InvalidBaudRate, {});
        row("8 data bits, even parity, 1 stop bit", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 0, 2); },
            ok, {"line 8 0 2"});
        row("7 data bits, odd parity, 2 stop bits", [](L &l, Handle h) { return l.setDataCharacteristics(h, 7, 2, 1); },
            ok, {"line 7 2 1"});
        row("no parity", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 0, 0); }, ok, {"line 8 0 0"});
        row("mark parity", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 0, 3); }, ok, {"line 8 0 3"});
        row("space parity", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 0, 4); }, ok, {"line 8 0 4"});
        row("9 data bits", [](L &l, Handle h) { return l.setDataCharacteristics(h, 9, 0, 2); }, invalid, {});
        row("1.5 stop bits", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 1, 2); }, invalid, {});
        row("parity 5", [](L &l, Handle h) { return l.setDataCharacteristics(h, 8, 0, 5); }, invalid, {});
        // Only the flow-control values 0x0000, 0x0100, 0x0200 and 0x0400 are accepted; 0x0800 is
        // refused.
        row("no flow control", [](L &l, Handle h) { return l.setFlowControl(h, 0x0000, 0, 0); }, ok, {"flow 0x0000"});
        row("RTS/CTS", [](L &l, Handle h) { return l.setFlowControl(h, 0x0100, 0, 0); }, ok, {"flow 0x0100"});
        row("DTR/DSR", [](L &l, Handle h) { return l.setFlowControl(h, 0x0200, 0, 0); }, ok, {"flow 0x0200"});
        // The XON and XOFF characters 0x11 and 0x13 are recorded in decimal as 17 and 19.
        row("XON/XOFF", [](L &l, Handle h) { return l.setFlowControl(h, 0x0400, 0x11, 0x13); }, ok, {"xonxoff 17 19"});
        row("unknown flow control", [](L &l, Handle h) { return l.setFlowControl(h, 0x0800, 0, 0); }, invalid, {});
        // Mode 0x00 resets, 0x40 is synchronous FIFO and 0x02 MPSSE; mode 0x03 is refused.
        row("bit mode reset", [](L &l, Handle h) { return l.setBitMode(h, 0xFF, 0x00); }, ok, {"bitmode 0xff 0x00"});
        row("synchronous FIFO", [](L &l, Handle h) { return l.setBitMode(h, 0xFF, 0x40); }, ok, {"bitmode 0xff 0x40"});
        row("MPSSE", [](L &l, Handle h) { return l.setBitMode(h, 0x0B, 0x02); }, ok, {"bitmode 0x0b 0x02"});
        row("no such bit mode", [](L &l, Handle h) { return l.setBitMode(h, 0xFF, 0x03); }, invalid, {});
        row("latency 2 ms", [](L &l, Handle h) { return l.setLatencyTimer(h, 2); }, ok, {"latency 2"});
        // A latency of 0 ms is refused, not passed on.
        row("latency 0 ms", [](L &l, Handle h) { return l.setLatencyTimer(h, 0); }, invalid, {});
        // Each nonzero size becomes its own chunk call; a write size of 0, as in the next row,
        // records no writechunk.
        row("serial transfer sizes", [](L &l, Handle h) { return l.setUSBParameters(h, 8192, 256); }, ok,
            {"readchunk 8192", "writechunk 256"});
        row("FIFO transfer sizes", [](L &l, Handle h) { return l.setUSBParameters(h, 65536, 0); }, ok,
            {"readchunk 65536"});
        // 1000 is not a multiple of 64, while 8192 and 65536 are.
        row("transfer size not in 64-byte steps", [](L &l, Handle h) { return l.setUSBParameters(h, 1000, 0); },
            invalid, {});
        row("time-outs", [](L &l, Handle h) { return l.setTimeouts(h, 1000, 1000); }, ok, {"timeouts 1000 1000"});
        // Purging both sides flushes receive first, then transmit.
        row("purge both", [](L &l, Handle h) { return l.purge(h, L::PurgeRx | L::PurgeTx); }, ok,
            {"flush rx", "flush tx"});
        row("purge transmit", [](L &l, Handle h) { return l.purge(h, L::PurgeTx); }, ok, {"flush tx"});
    }

    void settingsMapping()
    {
        QFETCH(LibraryCall, call);
        QFETCH(quint32, status);
        QFETCH(QStringList, calls);
        m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        QCOMPARE(call(*m_pLibrary, handle), status);
        QCOMPARE(m_pFake->calls, calls);
        m_pLibrary->close(handle);
        // The same call on the closed handle must be refused as InvalidHandle, whatever the row
        // expected before.
        QCOMPARE(call(*m_pLibrary, handle), quint32(USBFtdiStatus::InvalidHandle));
    }

    void libraryFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("result");
        QTest::addColumn<quint32>("status");
        // The same libftdi1 result maps to different statuses by call: -1 from the baud call is
        // InvalidBaudRate, but -1 from the line call is IoError.
        QTest::newRow("rate the chip cannot reach") << "baud" << -1 << quint32(USBFtdiStatus::InvalidBaudRate);
        QTest::newRow("baud rate, unit gone") << "baud" << -3 << quint32(USBFtdiStatus::IoError);
        QTest::newRow("line properties") << "line" << -1 << quint32(USBFtdiStatus::IoError);
    }

    void libraryFailures()
    {
        QFETCH(QString, call);
        QFETCH(int, result);
        QFETCH(quint32, status);
        m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        // The failure is armed after openEntry, so the open itself is not affected.
        m_pFake->failNext.insert(call, result);
        const quint32 got = call == QLatin1String("baud") ? m_pLibrary->setBaudRate(handle, 500000)
                                                          : m_pLibrary->setDataCharacteristics(handle, 8, 0, 2);
        QCOMPARE(got, status);
        m_pLibrary->close(handle);
    }

    // The sockets' open sequences as they reach libftdi1, channel selection included.
    void socketOpenSequence_data()
    {
        QTest::addColumn<quint16>("product");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("socket");
        QTest::addColumn<QStringList>("calls");
        // Shared middle of every sequence: time-outs, then the configuration memory is read,
        // decoded and its strings taken.
        const QStringList head = {"timeouts 5000 5000", "eeprom read", "eeprom decode", "eeprom strings"};
        // Serial sockets end with latency, 8192/256 transfer sizes and a purge of both sides.
        const QStringList serialTail = {"latency 2", "readchunk 8192", "writechunk 256", "flush rx", "flush tx"};
        // Single-channel chips select interface 0 before opening bus 1 port 2.
        QTest::newRow("FT232R, first generation")
            << FT232R << QByteArray("VKah009010042") << 0
            << QStringList{"interface 0", "open 1-2"} + head + QStringList{"baud 500000", "flow 0x0000", "line 8 0 2"}
                   + serialTail;
        QTest::newRow("X series, second generation")
            << FTX << QByteArray("VKbh009010042") << 0
            << QStringList{"interface 0", "open 1-2"} + head + QStringList{"baud 500000", "flow 0x0100", "line 8 0 2"}
                   + serialTail;
        // Socket 0 of the dual chip selects interface 2 and socket 1 interface 1; on dual and H
        // chips the bit mode is reset before anything else.
        QTest::newRow("FT2232H serial channel B")
            << FT2232H << QByteArray("VKbh032010007") << 0
            << QStringList{"interface 2", "open 1-2"} + head
                   + QStringList{"bitmode 0xff 0x00", "baud 500000", "flow 0x0100", "line 8 0 2"} + serialTail;
        // The FIFO channel gets no baud or line settings and a 65536-byte read size only.
        QTest::newRow("FT2232H FIFO channel A")
            << FT2232H << QByteArray("VKbh032010007") << 1
            << QStringList{"interface 1", "open 1-2"} + head
                   + QStringList{"bitmode 0xff 0x00", "latency 2", "readchunk 65536", "flow 0x0100", "flush rx",
                                 "flush tx"};
        // The single-channel FIFO chip resets the bit mode, then enters synchronous FIFO, and sets
        // both transfer sizes to 65536.
        QTest::newRow("FT232H synchronous FIFO")
            << FT232H << QByteArray("VKbh016010001") << 0
            << QStringList{"interface 0", "open 1-2"} + head
                   + QStringList{"bitmode 0xff 0x00", "bitmode 0xff 0x40", "latency 2", "readchunk 65536",
                                 "writechunk 65536", "flow 0x0100", "flush rx", "flush tx"};
    }

    void socketOpenSequence()
    {
        QFETCH(quint16, product);
        QFETCH(QByteArray, serial);
        QFETCH(int, socket);
        QFETCH(QStringList, calls);
        // Picks the release that goes with the product, as the constants pair them.
        const quint16 release = product == FT232R ? RelR : product == FTX ? RelX : product == FT232H ? RelH : RelDual;
        m_pFake->add(FakeLibFtdi::usb(1, {2}, product, release), "Unit", serial);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        // Only the socket's open sequence is compared, not the listing's calls.
        m_pFake->calls.clear();

        const auto pSocket = devices.at(0)->getSocket(socket);
        const DeviceResult result = pSocket->open(500000);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(m_pFake->calls, calls);
        pSocket->close();
        // Closing records a final "close" call.
        QCOMPARE(m_pFake->calls.last(), QStringLiteral("close"));
    }

    void serialComesFromConfigurationMemory_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("eepromSerial");
        QTest::addColumn<QString>("message");
        // A failed read and a failed decode each give their own message.
        QTest::newRow("unreadable") << "eeprom read" << QByteArray("VKah009010042") << "Unable to read EEPROM";
        QTest::newRow("blank") << "eeprom decode" << QByteArray("VKah009010042") << "EEPROM not programmed";
        // The USB string is valid, but the programmed serial is rejected.
        QTest::newRow("not a unit's serial") << QString() << QByteArray("VKah012") << "Unknown USB serial number";
    }

    void serialComesFromConfigurationMemory()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, eepromSerial);
        QFETCH(QString, message);
        // the USB string is a unit's; what counts is the programmed serial
        const int chip = m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        m_pFake->chips[chip].eepromSerial = eepromSerial;
        if (!fault.isEmpty())
            m_pFake->failNext.insert(fault, -1);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        const DeviceResult result = devices.at(0)->getPrimarySocket()->open(500000);
        QCOMPARE(result.message(), message);
        QVERIFY(!devices.at(0)->getPrimarySocket()->isOpen());
    }

    void configurationMemoryRequests()
    {
        m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        USBFtdiILibrary::ProgramData data;
        data.version = 2;
        // Version 2 of the request returns the programmed serial and description.
        QCOMPARE(m_pLibrary->eeRead(handle, data), quint32(USBFtdiStatus::Ok));
        QCOMPARE(data.serialNumber, QByteArray("VKah009010042"));
        QCOMPARE(data.description, QByteArray("KAV-I"));
        data.signature2 = 0;
        // Clearing signature2 turns the same request into InvalidParameter.
        QCOMPARE(m_pLibrary->eeRead(handle, data), quint32(USBFtdiStatus::InvalidParameter));
        USBFtdiILibrary::EepromHeader header;
        header.deviceType = USBFtdiILibrary::ChipFTX; // not this chip
        header.structureSize = 56;
        QByteArray serial;
        // A header naming another chip type is refused before anything is read back.
        QCOMPARE(m_pLibrary->eepromRead(handle, header, serial), quint32(USBFtdiStatus::InvalidParameter));
        m_pLibrary->close(handle);
    }

    // Worked row: with "rest arrives in time", 4 bytes come at once in pieces of at most 3, the
    // read waits until virtual 400 ms for the other 6, and returns all 10.
    void readsUntilCountOrTimeout_data()
    {
        QTest::addColumn<QByteArray>("sent");      // queued at the chip at once
        QTest::addColumn<qint64>("lateAt");        // a later part arrives at this time (-1: none)
        QTest::addColumn<QByteArray>("late");
        QTest::addColumn<quint32>("timeout");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("returnsAfter"); // virtual ms the read may take at least
        QTest::newRow("all there") << QByteArray("0123456789") << qint64(-1) << QByteArray() << 1000u << 10
                                   << QByteArray("0123456789") << qint64(0);
        QTest::newRow("rest arrives in time") << QByteArray("0123") << qint64(400) << QByteArray("456789") << 1000u
                                              << 10 << QByteArray("0123456789") << qint64(400);
        // The other 6 bytes come after the 1000 ms time-out, so the read returns the first 4 at
        // 1000 ms with status Ok.
        QTest::newRow("rest arrives too late") << QByteArray("0123") << qint64(1500) << QByteArray("456789") << 1000u
                                               << 10 << QByteArray("0123") << qint64(1000);
        QTest::newRow("nothing comes") << QByteArray() << qint64(-1) << QByteArray() << 1000u << 3 << QByteArray()
                                       << qint64(1000);
        // A time-out of 0 means the read waits until the count is reached, here until the bytes
        // come at 60000 ms.
        QTest::newRow("no time-out waits") << QByteArray() << qint64(60000) << QByteArray("ab") << 0u << 2
                                           << QByteArray("ab") << qint64(60000);
    }

    void readsUntilCountOrTimeout()
    {
        QFETCH(QByteArray, sent);
        QFETCH(qint64, lateAt);
        QFETCH(QByteArray, late);
        QFETCH(quint32, timeout);
        QFETCH(int, count);
        QFETCH(QByteArray, expected);
        QFETCH(qint64, returnsAfter);
        FakeLibFtdi &fake = *m_pFake;
        const int chip = fake.add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        // Only the read time-out varies; the write time-out stays 1000 ms.
        QCOMPARE(m_pLibrary->setTimeouts(handle, timeout, 1000), quint32(USBFtdiStatus::Ok));
        fake.maxPerRead = 3; // the library hands data over in pieces
        fake.chips[chip].toHost[0] = sent;
        if (lateAt >= 0)
            fake.late.append({lateAt, chip, 0, late});

        QByteArray buffer(count, '\0');
        quint32 got = 0;
        // A short or empty read still returns Ok; only `got` shows how much came.
        QCOMPARE(m_pLibrary->read(handle, buffer.data(), quint32(count), got), quint32(USBFtdiStatus::Ok));
        QCOMPARE(buffer.left(int(got)), expected);
        QVERIFY2(fake.now >= returnsAfter, qPrintable(QString::number(fake.now)));
        // it gives up at the time-out, not later
        QVERIFY2(fake.now <= qMax(returnsAfter, lateAt) + fake.emptyReadMs, qPrintable(QString::number(fake.now)));
        m_pLibrary->close(handle);
    }

    void receiveQueueKeepsFetchedBytes()
    {
        FakeLibFtdi &fake = *m_pFake;
        const int chip = fake.add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        m_pLibrary->setTimeouts(handle, 100, 100);

        // a queue query fetches from the chip; the bytes wait for the next read, in order
        fake.chips[chip].toHost[0] = "abc";
        quint32 queued = 0;
        // The query pulls "abc" from the chip into the library's own queue.
        QCOMPARE(m_pLibrary->getQueueStatus(handle, queued), quint32(USBFtdiStatus::Ok));
        QCOMPARE(queued, 3u);
        fake.chips[chip].toHost[0] = "de";
        quint32 rx = 0, tx = 0, events = 0;
        // rx counts the 3 held bytes plus "de" fetched by this call, 5 in all.
        QCOMPARE(m_pLibrary->getStatus(handle, rx, tx, events), quint32(USBFtdiStatus::Ok));
        QCOMPARE(rx, 5u);
        fake.chips[chip].toHost[0] = "f";
        QByteArray buffer(6, '\0');
        quint32 got = 0;
        // The read returns held bytes before new ones, so the chip's "f" comes last in "abcdef".
        m_pLibrary->read(handle, buffer.data(), 6, got);
        QCOMPARE(buffer, QByteArray("abcdef"));
        QCOMPARE(m_pLibrary->getQueueStatus(handle, queued), quint32(USBFtdiStatus::Ok));
        QCOMPARE(queued, 0u);

        // purging the receive side empties our queue too
        fake.chips[chip].toHost[0] = "xyz";
        // Fetches "xyz" into the library's queue so the purge has something to drop.
        m_pLibrary->getQueueStatus(handle, queued);
        QCOMPARE(m_pLibrary->purge(handle, USBFtdiILibrary::PurgeRx), quint32(USBFtdiStatus::Ok));
        // Only the 100 ms time-out passes, and no byte comes back.
        QCOMPARE(m_pLibrary->read(handle, buffer.data(), 1, got), quint32(USBFtdiStatus::Ok));
        QCOMPARE(got, 0u);
        m_pLibrary->close(handle);
    }

    // The watcher's status polls run on the GUI thread while the protocol reads on
    // its own: every byte reaches the reader once and in order.
    void statusPollsBesideAReader()
    {
        FakeLibFtdi &fake = *m_pFake;
        const int chip = fake.add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const Handle handle = openEntry(0);
        m_pLibrary->setTimeouts(handle, 1000, 1000);
        QByteArray sent;
        // 3000 bytes fill exactly 250 reads of 12, so nothing may be lost or repeated for the
        // comparison to hold.
        for (int i = 0; i < 3000; ++i)
            sent.append(char(i * 7));
        fake.chips[chip].toHost[0] = sent;
        // Pieces of at most 5 bytes make each 12-byte read fetch several times, which gives the
        // status polls room to fetch in between.
        fake.maxPerRead = 5;

        // Written only by the reader thread and compared only after join.
        QByteArray received;
        std::atomic<bool> done{false};
        std::atomic<int> polls{0};
        std::thread reader([&] {
            while (polls == 0)
                std::this_thread::yield(); // start once the polling runs
            char buffer[12];
            for (int i = 0; i < 250; ++i) {
                quint32 got = 0;
                m_pLibrary->read(handle, buffer, sizeof buffer, got);
                received.append(buffer, int(got));
            }
            done = true;
        });
        quint32 status = USBFtdiStatus::Ok;
        // Polling stops once the reader is done or a poll returns anything but Ok.
        while (!done && status == USBFtdiStatus::Ok) {
            quint32 rx = 0, tx = 0, events = 0;
            status = m_pLibrary->getStatus(handle, rx, tx, events);
            ++polls;
        }
        reader.join();
        QCOMPARE(status, quint32(USBFtdiStatus::Ok));
        QCOMPARE(received, sent);
        m_pLibrary->close(handle);
    }

    // What the sockets make of failing transfers.
    void transferFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("write times out") << "write" << "write" << "Communication timed out";
        QTest::newRow("write to an unplugged unit") << "unplug" << "write" << "Communication error";
        QTest::newRow("read from an unplugged unit") << "unplug" << "read" << "Communication error";
        QTest::newRow("status of an unplugged unit") << "unplug" << "status" << "Communication error";
    }

    void transferFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        const int chip = m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        const auto pSocket = devices.at(0)->getPrimarySocket();
        QVERIFY(pSocket->open(500000).isSuccess());
        // Sets the socket's time-outs so a failing write or read ends instead of waiting.
        pSocket->setDefaultTimeouts();
        if (fault == QLatin1String("unplug"))
            m_pFake->chips[chip].plugged = false;
        else
            m_pFake->failNext.insert(fault, -1);

        QString got;
        // Write and read report failure by throwing, caught here as message text; status returns a
        // result instead.
        if (operation == QLatin1String("write"))
            got = thrownMessage([&] { pSocket->write("\x20"); });
        else if (operation == QLatin1String("read"))
            got = thrownMessage([&] { pSocket->read(1); });
        else
            got = pSocket->status().message();
        QCOMPARE(got, message);
        QCOMPARE(pSocket->close().getCode(), 0); // closing an unplugged unit still succeeds
    }

    void readsUsbStringsOncePerPlugIn()
    {
        const int chip = m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        // Two listings of the same plug-in read the USB strings once.
        list();
        list();
        QCOMPARE(m_pFake->stringReads, 1);
        m_pFake->chips[chip].device.address += 1; // plugged in again
        list();
        QCOMPARE(m_pFake->stringReads, 2);
    }

    void emptyListWithoutUsb_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("library cannot start") << "new";
        QTest::newRow("bus cannot be listed") << "find";
    }

    void emptyListWithoutUsb()
    {
        QFETCH(QString, fault);
        m_pFake->add(FakeLibFtdi::usb(1, {2}, FT232R, RelR), "KAV-I", "VKah009010042");
        // The fault is armed once: the first listing is empty and the next one finds the chip.
        m_pFake->failNext.insert(fault, -5);
        QVERIFY(USBFtdiDevice::getAvailableDevices(false).isEmpty());
        QCOMPARE(USBFtdiDevice::getAvailableDevices(false).count(), 1); // and recovers
    }

    // The installed rule must name the bridges the backend lists, spelled as udev matches them.
    void udevRuleCoversTheUnitBridges()
    {
        // The rule file is found through the ZOLT_SOURCE_DIR environment variable.
        QFile rule(qEnvironmentVariable("ZOLT_SOURCE_DIR") + QLatin1String("/device/udev/60-zoltprogrammer.rules"));
        QVERIFY2(rule.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(rule.fileName()));
        // Every line that is neither blank nor a comment must have exactly this form; only the
        // product id may vary.
        const QRegularExpression line(QString::fromLatin1(
            R"re(^SUBSYSTEM=="usb", ENV\{DEVTYPE\}=="usb_device", ATTR\{idVendor\}=="0403", )re"
            R"re(ATTR\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re"));
        QStringList products;
        for (const QString &text : QString::fromUtf8(rule.readAll()).split(QLatin1Char('\n'))) {
            if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
                continue;
            const auto match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            products << match.captured(1);
        }
        // The ids must appear in this order, matching the four product constants.
        QCOMPARE(products, (QStringList{"6001", "6010", "6014", "6015"}));
        for (const QString &product : qAsConst(products)) {
            // Each chip gets the next port number, so no two share a port.
            m_pFake->add(FakeLibFtdi::usb(1, {quint8(m_pFake->chips.count() + 1)}, quint16(product.toUInt(nullptr, 16)),
                                          RelR), "Unit", "VKah009010042");
        }
        QCOMPARE(list().count(), 5); // every one listed, the dual chip twice
    }

    // The real libftdi1 of this machine: it lists FTDI bridges only, quietly.
    void systemLibrary()
    {
        if (!USBFtdiLibFtdiApi::system())
            QSKIP("built without libftdi1");
        // Static because a capture-free lambda is needed to convert to QtMessageHandler, and such
        // a lambda can only reach static storage.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                // Debug and info output is allowed; warnings and worse fail the test.
                if (type != QtDebugMsg && type != QtInfoMsg)
                    messages << text;
            });
        QVERIFY(USBFtdiLibFtdiLibrary::installSystem());
        // Listing twice also covers a listing that reuses what the first one found.
        for (int poll = 0; poll < 2; ++poll) {
            for (const auto &pDevice : USBFtdiDevice::getAvailableDevices(false))
                QCOMPARE(quint32(pDevice->getUsbId()) >> 16, 0x0403u);
        }
        // The previous handler comes back before the check, so the failure text goes to the usual
        // output.
        qInstallMessageHandler(previous);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    }
};

// The test class lives in this .cpp, so its moc output is included here.
QTEST_GUILESS_MAIN(tst_FtdiLibFtdi)
#include "tst_ftdilibftdi.moc"
