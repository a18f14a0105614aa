/*
 * Unit tests, run under Qt Test without a GUI, for the device core: result codes and messages,
 * parsing of unit serial numbers, request numbering, device identity, and the driver's open,
 * execute and close path. The driver tests install an emulated FTDI bus as the current library and
 * build a device from its listing. They then check which sockets, protocols and bus handles are
 * open after each step. cleanup() clears the current library after every test function, so no test
 * sees a bus left behind by the one before.
 */
#include "AssertRecorder.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceISocket.h"
#include "DeviceSerialInfo.h"
#include "TestRequest.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"

#include <QtTest>

class tst_DeviceCore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { USBFtdiLibrary::setCurrent(nullptr); }

    void resultBasics()
    {
        // A default-constructed result is a success with the text Success, while notOpen() is not
        // a success and carries an empty message.
        const DeviceResult ok;
        QVERIFY(ok.isSuccess());
        QCOMPARE(ok.message(), QStringLiteral("Success"));

        const DeviceResult closed = DeviceResult::notOpen();
        QVERIFY(closed.isNotOpen());
        QVERIFY(!closed.isSuccess());
        QCOMPARE(closed.message(), QString());

        // The failure factory is expected to give code 2, first argument 3 and second argument 0,
        // and to return the text passed in unchanged.
        const DeviceResult failed = DeviceResult::failure(QStringLiteral("No device is open"));
        QCOMPARE(failed.getCode(), 2);
        QCOMPARE(failed.getArg1(), 3);
        QCOMPARE(failed.getArg2(), 0);
        QCOMPARE(failed.message(), QStringLiteral("No device is open"));
    }

    // Each row gives a serial and the fields DeviceSerialInfo must derive from it. Invalid rows
    // leave the other columns at zero, and serialInfo returns after the validity check for them,
    // so those values are never compared; this includes the product 12 and variant 3 in the last
    // row.
    void serialInfo_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("generationFlag");
        QTest::addColumn<int>("modelCode");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("anyUnit");
        QTest::addColumn<int>("unit");

        // Tracing the first row: the nine-character VKch01203 is expected to give product 12 and
        // variant 3, with generation 1 and its flag set, and no unit.
        QTest::newRow("9 characters") << "VKch01203" << true << 1 << true << 0 << 12 << 3 << false << 0;
        // With thirteen characters, a trailing XXXX is expected to mean any unit, while digits
        // give the unit number (0004 gives 4 in the next row). A lower-case prefix is accepted
        // too.
        QTest::newRow("13, any unit") << "VKap01203XXXX" << true << 0 << false << 1 << 12 << 3 << true << 0;
        QTest::newRow("13, unit number") << "vkbh009010004" << true << 1 << false << 0 << 9 << 1 << false << 4;
        // Lengths other than nine or thirteen, a prefix other than VK, generation d, model x and
        // non-digit product or unit fields are all rejected.
        QTest::newRow("12 characters") << "VKap0120xxXX" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("10 characters") << "VKah012030" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("not VK") << "XKah01203" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("generation d") << "VKdh01203" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("model x") << "VKax01203" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("product not a number") << "VKahA1203" << false << 0 << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("unit not a number") << "VKah01203ABCD" << false << 0 << false << 0 << 12 << 3 << false << 0;
    }

    // QTEST compares each field with the column of that name in the current row; the early return
    // skips the field checks for serials expected to be invalid.
    void serialInfo()
    {
        QFETCH(QString, serial);
        const DeviceSerialInfo info(serial);
        QTEST(info.valid, "valid");
        if (!info.valid)
            return;
        QTEST(info.generation, "generation");
        QTEST(info.generationFlag, "generationFlag");
        QTEST(info.modelCode, "modelCode");
        QTEST(info.productNumber, "product");
        QTEST(info.variantNumber, "variant");
        QTEST(info.anyUnit, "anyUnit");
        QTEST(info.unitNumber, "unit");
    }

    // Two requests built one after the other must get ids exactly one apart, and ids are expected
    // to be above 100. A request counts as done only once a result has been set on it.
    void requestIdsAreConsecutive()
    {
        TestRequest first(0x20);
        TestRequest second(0x21);
        QCOMPARE(second.getId(), first.getId() + 1);
        QVERIFY(first.getId() > 100);
        QVERIFY(!first.isDone());
        first.setResult(DeviceResult::failure(QStringLiteral("x")));
        QVERIFY(first.isDone());
        QCOMPARE(first.getResult().message(), QStringLiteral("x"));
    }

    void deviceEquality()
    {
        const USBFtdiDevice a(0x04036001, QStringLiteral("VKah00901"), QStringLiteral("KAV-I"), {});
        USBFtdiDevice b(0x04036001, QStringLiteral("VKah00901"), QStringLiteral("KAV-I"), {});
        b.setFirmwareVersion(qMakePair(2, 1));
        QVERIFY(a == b); // the firmware version is not part of the identity
        const USBFtdiDevice c(0x04036001, QStringLiteral("VKah00902"), QStringLiteral("KAV-I"), {});
        QVERIFY(a != c);
        // The serial VKah00901 is expected to give the pair (9, 1). A lower-case serial with id 1
        // and no description is not counted as an own device.
        QCOMPARE(a.getSerialInfo(), qMakePair(9, 1));
        QVERIFY(a.isOwnDevice());
        QVERIFY(!USBFtdiDevice(1, QStringLiteral("vkah00901"), QString(), {}).isOwnDevice());
    }

    void driverWithoutDevice()
    {
        // With no device open, execute reports No device is open, checkConnection returns code 1
        // with an empty text, and purge must not fail.
        DeviceDriver driver;
        QCOMPARE(driver.execute(0, std::make_shared<TestRequest>(0x20)).message(), QStringLiteral("No device is open"));
        const DeviceResult check = driver.checkConnection();
        QCOMPARE(check.getCode(), 1);
        QVERIFY(check.message().isEmpty());
        driver.purge(); // nothing to do, nothing to fail

        // AssertRecorder keeps failed assertions for inspection while it lives. Executing on
        // socket index 1 with only the default protocol slot trips the bound check in
        // DeviceDriver, and the recorded expression and source are compared as text.
        AssertRecorder assertions;
        driver.execute(1, std::make_shared<TestRequest>(0x20));
        QCOMPARE(assertions.count(), 1);
        QCOMPARE(assertions.last().expression, QStringLiteral("socketIndex < m_pPrivate->m_protocols.count()"));
        QCOMPARE(assertions.last().source, QStringLiteral("src\\DeviceDriver"));
    }

    // A dual-channel unit has two sockets; with one protocol slot only the
    // primary socket gets a protocol. A second open changes nothing.
    void driverOpenDualChannelUnit()
    {
        // The emulated bus holds one FT2232H chip. pUnit is given command 0x20 with empty data, so
        // the TestRequest(0x20) executed after open has something to talk to.
        auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        USBFtdiEmulatedBus::Chip chip;
        chip.type = USBFtdiILibrary::ChipFT2232H;
        chip.id = 0x04036010;
        chip.locationId = 0x20;
        chip.serialNumber = "VKbh016010007";
        chip.description = "KAV-III";
        const int index = pBus->addChip(chip);
        auto pUnit = std::make_shared<USBFtdiEmulatedUnit>();
        pUnit->setCommand(0x20, {});
        pBus->attachUnit(index, 1, pUnit);
        USBFtdiLibrary::setCurrent(pBus);

        // Passing true is expected to list the dual-channel chip as one device with two sockets.
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        QCOMPARE(devices.count(), 1);
        const auto pDevice = devices.first();
        QCOMPARE(pDevice->getSockets().count(), 2);

        DeviceDriver driver;
        auto pProtocol = std::make_shared<DeviceHandshakeProtocol>();
        // Only slot 0 gets a protocol, so after open the protocol count stays 1 and that protocol
        // is bound to the primary socket. Socket 1 is still opened.
        driver.setProtocol(pProtocol, 0);
        QVERIFY2(driver.open(pDevice, 500000).isSuccess(), "open");
        QCOMPARE(driver.getProtocolCount(), 1);
        QVERIFY(pProtocol->getSocket());
        QCOMPARE(pProtocol->getSocket()->getDeviceNumber(), pDevice->getPrimarySocket()->getDeviceNumber());
        QVERIFY(pDevice->getSocket(1)->isOpen());
        QVERIFY(driver.checkConnection().isSuccess());
        QVERIFY(driver.execute(0, std::make_shared<TestRequest>(0x20)).isSuccess());

        // A second open on the same driver is refused with a message and leaves the open device in
        // place.
        const DeviceResult again = driver.open(pDevice, 500000);
        QCOMPARE(again.message(), QStringLiteral("Another device is already open"));
        QCOMPARE(driver.getDevice(), pDevice);

        // close detaches the protocol from its socket, closes both sockets and leaves no handle
        // open on the bus.
        driver.close();
        QVERIFY(!pProtocol->getSocket());
        QVERIFY(!pDevice->getPrimarySocket()->isOpen());
        QVERIFY(!pDevice->getSocket(1)->isOpen());
        QCOMPARE(pBus->openHandleCount(), 0);
    }

    // When a secondary socket fails to open, the primary one is closed again.
    void driverOpenFailureClosesEverything()
    {
        auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        USBFtdiEmulatedBus::Chip chip;
        chip.type = USBFtdiILibrary::ChipFT2232H;
        chip.id = 0x04036010;
        chip.serialNumber = "VKbh016010007";
        chip.description = "KAV-III";
        pBus->addChip(chip);
        USBFtdiLibrary::setCurrent(pBus);
        const auto pDevice = USBFtdiDevice::getAvailableDevices(true).value(0);
        QVERIFY(pDevice);

        // The failing status 4 reads as Communication error, the same mapping
        // failingCallsReadAsTheirStatus checks, and it comes back as the result's second argument.
        pBus->failNextCall(USBFtdiEmulatedBus::Call::SetLatencyTimer, 4, 0, 0); // the FIFO channel's
        DeviceDriver driver;
        // the serial channel opens, the FIFO channel does not, and the failure names it
        const DeviceResult result = driver.open(pDevice, 500000);
        QCOMPARE(result.message(), QStringLiteral("The FIFO channel (A) of the unit could not be opened:\nCommunication error"));
        QCOMPARE(result.getArg1(), 0);
        QCOMPARE(result.getArg2(), 4);
        // After the failure the driver holds no device, and the serial channel's handle has been
        // closed again, so the bus counts no open handles.
        QVERIFY(!driver.getDevice());
        QCOMPARE(pBus->openHandleCount(), 0);
    }
};

// QTEST_GUILESS_MAIN builds main() around a QCoreApplication; the moc include supplies the
// meta-object for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_DeviceCore)
#include "tst_devicecore.moc"
