/*
 * Runs the application's own connection watcher, signature read and program upload and download
 * over DevicePacketProtocol, against an emulated FT2232H unit that answers in packet mode. The
 * watcher owns the driver, and Bootloader and KAVTransfer both go through that driver. At the end
 * the test walks the host bytes the bus logged and checks that they split exactly into type-0x05
 * packets.
 */
#include "DevicePacketProtocol.h"
#include "KAVApplicationTraits.h"
#include "KAVDocument.h"
#include "KAVIClock.h"
#include "KAVTransfer.h"
#include "ProgramFixtures.h"
#include "TransferFixture.h"
#include "USBConnectionState.h"

#include <QSignalSpy>
#include <QtTest>

// The application's own commands and procedures, unchanged, over the packet
// protocol (watcher kind 0) against a unit answering in packet mode.
class tst_PacketUnit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { USBFtdiLibrary::setCurrent(nullptr); }

    void connectSignatureUploadDownload()
    {
        auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        KAVEmulatedUnit::Setup setup = EmulatedConnection::setup("VKbh016010004", 3, 1);
        const auto pUnit = KAVDemoUnits::addUnit(*pBus, USBFtdiILibrary::ChipFT2232H, "KAV-III", setup);
        // Without packet mode the unit would answer unframed, as in the handshake tests.
        pUnit->setPacketMode(true);
        USBFtdiLibrary::setCurrent(pBus);

        // Built with PacketProtocol, the watcher's driver carries a DevicePacketProtocol at index
        // 0, as the next line checks.
        USBConnectionState watcher(USBConnectionState::PacketProtocol);
        QVERIFY(std::dynamic_pointer_cast<DevicePacketProtocol>(watcher.getDriver().getProtocol(0)));
        watcher.setTraits(std::make_shared<KAVApplicationTraits>());
        // Runs the watcher's timeout handler once by hand; after it the watcher lists the single
        // unit.
        watcher.onTimeout();
        QCOMPARE(watcher.getAvailableDevices().count(), 1);
        QVERIFY(watcher.connect(watcher.getAvailableDevices().first(), 500000).isSuccess());

        ProductSignature signature;
        // readSignature also stores the firmware version on the connected device, which the check
        // after it reads.
        const DeviceResult read = Bootloader().readSignature(watcher.getDriver(), signature);
        QVERIFY2(read.isSuccess(), qPrintable(read.message()));
        QCOMPARE(signature.serialNumber, QStringLiteral("VKbh016010004"));
        QCOMPARE(watcher.getDevice()->getFirmwareVersion(), qMakePair(3, 1));

        KAVDocument document;
        document.addProgram(fixtures::simple(QStringLiteral("Alpha"), fixtures::ramp(3), 5));
        document.addProgram(fixtures::simple(QStringLiteral("Beta"), fixtures::ramp(40, 100.0, 90)));
        RecordingObserver observer;
        KAVVirtualClock clock;
        QVERIFY2(KAVTransfer(watcher.getDriver(), observer, clock).uploadPrograms(document),
                 qPrintable(observer.messages.join('\n')));
        // The two programs fit in the pages of sector 13, the only sector erased.
        QVERIFY(pUnit->getErasedSectors() == QList<int>{13});

        KAVDocument downloaded;
        QVERIFY2(KAVTransfer(watcher.getDriver(), observer, clock).downloadPrograms(downloaded),
                 qPrintable(observer.messages.join('\n')));
        QCOMPARE(downloaded.getProgramNames(), document.getProgramNames());
        QCOMPARE(downloaded.getProgram(QStringLiteral("Alpha"))->getOptions(), 5);

        // every request went out framed: the wire holds only type-0x05 packets
        QByteArray wire = pBus->hostBytes(0, 1);
        QVERIFY(!wire.isEmpty());
        // Each packet has an 8-byte header whose bytes 6 and 7 give the payload length low byte
        // first; lengths 03 01 remove 8 + 3 + 256 = 267 bytes.
        while (wire.size() >= 8) {
            QCOMPARE(quint8(wire.at(0)), quint8(0x05));
            wire.remove(0, 8 + quint8(wire.at(6)) + 256 * quint8(wire.at(7)));
        }
        // An empty remainder means no trailing partial packet was sent.
        QVERIFY(wire.isEmpty());
        watcher.disconnect();
    }
};

QTEST_MAIN(tst_PacketUnit)
#include "tst_packetunit.moc"
