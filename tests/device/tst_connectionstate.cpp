/*
 * Tests device listing through USBFtdiDevice, and polling, connecting and unplugging through
 * USBConnectionState, all against a USBFtdiEmulatedBus. init installs a fresh bus as the current
 * library before each test and cleanup removes it, so no chips, injected failures or handles carry
 * over between tests. Chips are described by ChipRow and turned into bus chips by chipFrom;
 * addUnit also attaches an emulated unit to the chip. The watcher is driven by calling onTimeout
 * directly, one call per poll, and its signals are counted with QSignalSpy.
 */
#include "DeviceISocket.h"
#include "DeviceSerialInfo.h"
#include "USBConnectionState.h"
#include "USBFtdiBufferedSocket.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Supports product 9 only.
class TestTraits : public DeviceITraits
{
public:
    int getSupport(const DeviceSerialInfo &info) const override
    {
        // An invalid serial info counts as unsupported, like any product but 9; the variant is
        // never looked at.
        return info.valid ? getSupport(info.productNumber, info.variantNumber) : 3;
    }
    int getSupport(int product, int) const override { return product == 9 ? 0 : 3; }
    // Every version check passes, so only the product number decides support in these tests.
    int checkVersion(const DeviceSerialInfo &, int) const override { return 0; }
    int checkVersion(const QPair<int, int> &, int) const override { return 0; }
};

struct ChipRow
{
    quint32 type;
    quint32 id;
    QByteArray serial;
    // Passed to the bus as listedChannels; in the listing rows, 3 on a dual chip gives one device
    // with two sockets and 2 gives no device.
    quint32 listedChannels;
};

USBFtdiEmulatedBus::Chip chipFrom(const ChipRow &row, int index)
{
    USBFtdiEmulatedBus::Chip chip;
    chip.type = row.type;
    chip.id = row.id;
    chip.serialNumber = row.serial;
    chip.description = "KAV-I";
    // The location id comes from the position: index 0 gives 0x10 and index 1 gives 0x20.
    chip.locationId = quint32(index + 1) << 4;
    chip.listedChannels = row.listedChannels;
    return chip;
}

} // namespace

Q_DECLARE_METATYPE(QList<ChipRow>)

class tst_ConnectionState : public QObject
{
    Q_OBJECT

    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;

    int addUnit(const QByteArray &serial, quint32 type = USBFtdiILibrary::ChipFT232R)
    {
        // Uses the next free index for the location id. The id is 0x04036010 for type 6 and
        // 0x04036001 otherwise, and listedChannels is always 3.
        const int chip = m_pBus->addChip(chipFrom({type, type == 6u ? 0x04036010u : 0x04036001u, serial, 3},
                                                  m_pBus->chipCount()));
        auto pUnit = std::make_shared<USBFtdiEmulatedUnit>();
        // The unit goes on channel 1 for ChipFT2232H and on channel 0 otherwise.
        m_pBus->attachUnit(chip, type == USBFtdiILibrary::ChipFT2232H ? 1 : 0, pUnit);
        return chip;
    }

private slots:
    void init()
    {
        m_pBus = std::make_shared<USBFtdiEmulatedBus>();
        // Installed before each test so every test starts on an empty bus; cleanup clears it
        // before the bus is released.
        USBFtdiLibrary::setCurrent(m_pBus);
    }
    void cleanup()
    {
        USBFtdiLibrary::setCurrent(nullptr);
        m_pBus.reset();
    }

    void listing_data()
    {
        QTest::addColumn<QList<ChipRow>>("chips");
        QTest::addColumn<bool>("ownOnly");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QList<int>>("socketCounts");

        const quint32 dual = USBFtdiILibrary::ChipFT2232H;
        const quint32 single = USBFtdiILibrary::ChipFT232R;
        QTest::newRow("dual channel: one device, suffix trimmed")
            << QList<ChipRow>{{dual, 0x04036010, "VKbh00901", 3}} << true << QStringList{"VKbh00901"} << QList<int>{2};
        QTest::newRow("dual channel, only B listed")
            << QList<ChipRow>{{dual, 0x04036010, "VKbh00901", 2}} << true << QStringList() << QList<int>();
        QTest::newRow("two single chips")
            << QList<ChipRow>{{single, 0x04036001, "VKah00901", 1}, {single, 0x04036001, "VKah00902", 1}} << true
            << QStringList{"VKah00901", "VKah00902"} << QList<int>{1, 1};
        QTest::newRow("ID 0 is ignored")
            << QList<ChipRow>{{single, 0, "VKah00901", 1}, {single, 0x04036001, "VKah00902", 1}} << true
            << QStringList{"VKah00902"} << QList<int>{1};
        QTest::newRow("other makers' chips only without ownOnly")
            << QList<ChipRow>{{single, 0x04036001, "FT5XK2P9", 1}} << false << QStringList{"FT5XK2P9"} << QList<int>{1};
        QTest::newRow("other makers' chips left out")
            << QList<ChipRow>{{single, 0x04036001, "FT5XK2P9", 1}} << true << QStringList() << QList<int>();
    }

    void listing()
    {
        QFETCH(QList<ChipRow>, chips);
        QFETCH(bool, ownOnly);
        QFETCH(QStringList, serials);
        QFETCH(QList<int>, socketCounts);
        // Each chip gets its row position as its index, so location ids follow row order.
        for (int i = 0; i < chips.count(); ++i)
            m_pBus->addChip(chipFrom(chips.at(i), i));

        const auto devices = USBFtdiDevice::getAvailableDevices(ownOnly);
        QStringList found;
        QList<int> counts;
        for (const auto &pDevice : devices) {
            found << pDevice->getSerialNumber();
            counts << pDevice->getSockets().count();
            // Every chip built by chipFrom carries the description KAV-I, so each listed device
            // must report it.
            QCOMPARE(pDevice->getDescription(), QStringLiteral("KAV-I"));
        }
        // QStringList comparison is order-sensitive, so devices must come back in the order their
        // chips were added.
        QCOMPARE(found, serials);
        QCOMPARE(counts, socketCounts);
    }

    // B is the serial channel and comes first; A is the buffered FIFO channel.
    void dualChannelSockets()
    {
        m_pBus->addChip(chipFrom({USBFtdiILibrary::ChipFT2232H, 0x04036010, "VKbh00901", 3}, 0));
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        const auto pSerial = std::dynamic_pointer_cast<USBFtdiSocket>(devices.first()->getPrimarySocket());
        QVERIFY(pSerial);
        QCOMPARE(pSerial->getDeviceNumber(), 1); // channel B follows A in the driver's list
        QCOMPARE(pSerial->getFlags(), int(USBFtdiSocket::SerialChannel));
        QVERIFY(std::dynamic_pointer_cast<USBFtdiBufferedSocket>(devices.first()->getSocket(1)));
        QCOMPARE(devices.first()->getUsbId(), 0x04036010);
    }

    void watching()
    {
        USBConnectionState watcher(USBConnectionState::HandshakeProtocol);
        QSignalSpy listChanged(&watcher, &USBConnectionState::availableDevicesChanged);
        QSignalSpy statusChanged(&watcher, &USBConnectionState::connectionStatusChanged);
        const int vesta = addUnit("VKah00901");
        addUnit("VKbh01601"); // not supported by the traits
        addUnit("FT5XK2P9");  // not the maker's

        // Without traits the poll leaves the list empty, so no change is signalled.
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 0); // nothing without traits

        watcher.setTraits(std::make_shared<TestTraits>());
        // One signal, for the first non-empty list.
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(watcher.getAvailableDevices().count(), 1);
        QCOMPARE(watcher.getAvailableDevices().first()->getSerialNumber(), QStringLiteral("VKah00901"));

        watcher.onTimeout();
        m_pBus->unplug(vesta);
        m_pBus->replug(vesta); // the same unit again between two polls
        // This poll sees the same list as the one before, so no signal follows.
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 1);

        m_pBus->unplug(vesta);
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 2);
        QVERIFY(watcher.getAvailableDevices().isEmpty());

        m_pBus->replug(vesta);
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 3);
        // Only the next CreateDeviceInfoList fails, and the poll right after consumes the failure.
        m_pBus->failNextCall(USBFtdiEmulatedBus::Call::CreateDeviceInfoList, 4);
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 4); // a failing enumeration is an empty list
        QVERIFY(watcher.getAvailableDevices().isEmpty());
        // Changes to the listing alone never emit a connection status signal.
        QCOMPARE(statusChanged.count(), 0);
    }

    void connectingAndUnplugging()
    {
        USBConnectionState watcher(USBConnectionState::HandshakeProtocol);
        watcher.setTraits(std::make_shared<TestTraits>());
        const int chip = addUnit("VKah00901");
        watcher.onTimeout();
        // The spies are created after the first poll, so its listing signal is not counted.
        QSignalSpy listChanged(&watcher, &USBConnectionState::availableDevicesChanged);
        QSignalSpy statusChanged(&watcher, &USBConnectionState::connectionStatusChanged);

        const auto pDevice = watcher.getAvailableDevices().value(0);
        QVERIFY(pDevice);
        QVERIFY(watcher.connect(pDevice, 500000).isSuccess());
        QCOMPARE(statusChanged.count(), 1);
        QVERIFY(watcher.isConnected());
        QVERIFY(watcher.isConnectedDevice(watcher.getAvailableDevices().value(0)));
        QCOMPARE(watcher.getConnectedProduct(), qMakePair(9, 1));
        // The requested baud rate has reached the chip's line settings on the bus.
        QCOMPARE(m_pBus->lineSettings(chip).baudRate, 500000u);

        // the open unit stays listed
        watcher.onTimeout();
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(statusChanged.count(), 1);

        m_pBus->unplug(chip);
        // Unplugging the open unit drops the connection on the next poll: one status signal, one
        // list signal, and no handle left open on the bus.
        watcher.onTimeout();
        QCOMPARE(statusChanged.count(), 2);
        QVERIFY(!watcher.isConnected());
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(m_pBus->openHandleCount(), 0);

        watcher.disconnect(); // nothing open: no signal
        QCOMPARE(statusChanged.count(), 2);
    }

    void connectFailures()
    {
        USBConnectionState watcher(USBConnectionState::HandshakeProtocol);
        QSignalSpy statusChanged(&watcher, &USBConnectionState::connectionStatusChanged);
        USBFtdiEmulatedBus::Chip chip = chipFrom({USBFtdiILibrary::ChipFT232R, 0x04036001, "VKah00901", 1}, 0);
        chip.programmedSerial = "VKah012"; // the configuration memory disagrees with the list
        m_pBus->addChip(chip);
        addUnit("VKah00902");
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 2);

        // The listed serial and the programmed serial disagree, so the connection is refused with
        // this message and no status signal is emitted.
        QCOMPARE(watcher.connect(devices.at(0), 500000).message(), QStringLiteral("Unknown USB serial number"));
        QVERIFY(!watcher.isConnected());
        QCOMPARE(statusChanged.count(), 0);

        // connecting another unit first closes the open one
        QVERIFY(watcher.connect(devices.at(1), 500000).isSuccess());
        // Connecting the same unit again closes it first: the connect, the close and the reopen
        // account for the three status signals.
        QVERIFY(watcher.connect(devices.at(1), 500000).isSuccess());
        QCOMPARE(statusChanged.count(), 3);
        watcher.disconnect();
        QCOMPARE(statusChanged.count(), 4);
        // After disconnect, the watcher keeps no device.
        QVERIFY(!watcher.getDevice());
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionState)
#include "tst_connectionstate.moc"
