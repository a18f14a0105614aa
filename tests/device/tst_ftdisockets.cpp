/*
 * Checks the FTDI socket classes against an emulated bus instead of hardware. Before each test, a
 * new USBFtdiEmulatedBus is installed as the current library, and it is removed again afterwards.
 * A test adds chips and sometimes an emulated unit, opens a USBFtdiSocket or
 * USBFtdiBufferedSocket, and then checks what the bus recorded: the per-channel call log, the
 * bytes the host sent, and how many handles are still open. Errors that the sockets throw are
 * turned into comparable strings by thrownMessage, and failed assertions are collected by
 * AssertRecorder.
 */
#include "AssertRecorder.h"
#include "ThrownMessage.h"
#include "USBFtdiBufferedSocket.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"
#include "USBFtdiStatus.h"

#include <QtTest>

class tst_FtdiSockets : public QObject
{
    Q_OBJECT

    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;

    // One chip on a fresh bus; returns its index.
    int addChip(quint32 type, const QByteArray &serial)
    {
        USBFtdiEmulatedBus::Chip chip;
        chip.type = type;
        // The id depends only on whether the type is FT2232H, so every other chip type in these
        // tests gets the same id.
        chip.id = type == USBFtdiILibrary::ChipFT2232H ? 0x04036010 : 0x04036001;
        chip.serialNumber = serial;
        chip.description = "KAV-I";
        return m_pBus->addChip(chip);
    }

private slots:
    // Runs before every test function, so chips, call logs and queued bytes never carry over from
    // one test to the next.
    void init()
    {
        m_pBus = std::make_shared<USBFtdiEmulatedBus>();
        USBFtdiLibrary::setCurrent(m_pBus);
    }
    void cleanup()
    {
        // The current library is cleared before the test's own reference is dropped, so no later
        // test can reach this bus through the library.
        USBFtdiLibrary::setCurrent(nullptr);
        m_pBus.reset();
    }

    void statusTexts_data()
    {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "Valid";
        QTest::newRow("4") << 4u << "Communication error";
        QTest::newRow("7") << 7u << "Invalid BAUD rate";
        // Statuses 9 and 10 are expected to share one text, and both 18 and 42 fall through to the
        // generic unknown text.
        QTest::newRow("9") << 9u << "Unable to write";
        QTest::newRow("10") << 10u << "Unable to write";
        QTest::newRow("17") << 17u << "Unsupported devices";
        QTest::newRow("18") << 18u << "Unknown error";
        QTest::newRow("42") << 42u << "Unknown error";
    }

    void statusTexts()
    {
        QFETCH(quint32, status);
        QFETCH(QString, text);
        const DeviceResult result = USBFtdiStatus::toResult(status);
        // A nonzero status becomes code 2 with the raw status in arg2, and arg1 is 0; for example,
        // status 7 gives code 2, arg1 0 and arg2 7.
        QCOMPARE(result.getCode(), status == 0 ? 0 : 2);
        QCOMPARE(result.getArg1(), 0);
        QCOMPARE(result.getArg2(), int(status));
        // The message is compared only for failures, because status 0 is the success case and its
        // result message is not checked here.
        if (status != 0)
            QCOMPARE(result.message(), text);
        QCOMPARE(USBFtdiStatus::text(status), text);
    }

    void openSequence_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("channel");   // channel opened
        QTest::addColumn<bool>("buffered"); // buffered socket instead of the plain one
        QTest::addColumn<int>("priority");
        QTest::addColumn<QStringList>("calls");

        // This tail is the same for every serial-mode row and follows each row's own flow-control
        // call.
        const QStringList serialTail{QStringLiteral("SetDataCharacteristics(8, 0, 2)"),
                                     QStringLiteral("SetLatencyTimer(2)"),
                                     QStringLiteral("SetUSBParameters(8192, 256)"), QStringLiteral("Purge(3)")};
        // This tail is the FIFO setup expected on channel 0 of the FT2232H, for both socket kinds.
        const QStringList fifoTail{QStringLiteral("SetBitMode(0xff, 0x00)"), QStringLiteral("SetLatencyTimer(2)"),
                                   QStringLiteral("SetUSBParameters(65536, 0)"),
                                   QStringLiteral("SetFlowControl(0x0100, 0, 0)"), QStringLiteral("Purge(3)")};

        // The serials differ in their fourth character, and the rows tie it to the flow-control
        // argument: 'a' gives 0x0000 and 'b' gives 0x0100; the EEPROM read call also differs per
        // chip type.
        QTest::newRow("FT232R, first generation: no flow control")
            << quint32(USBFtdiILibrary::ChipFT232R) << QByteArray("VKah00901") << 0 << false << int(QThread::TimeCriticalPriority)
            << (QStringList{"Open", "EE_Read(2)", "SetBaudRate(500000)", "SetFlowControl(0x0000, 0, 0)"} + serialTail);
        QTest::newRow("X series, second generation: RTS/CTS")
            << quint32(USBFtdiILibrary::ChipFTX) << QByteArray("VKbh00902") << 0 << false << int(QThread::TimeCriticalPriority)
            << (QStringList{"Open", "EEPROM_Read(9, 56)", "SetBaudRate(500000)", "SetFlowControl(0x0100, 0, 0)"}
                + serialTail);
        QTest::newRow("FT232H: synchronous FIFO")
            << quint32(USBFtdiILibrary::ChipFT232H) << QByteArray("VKbh03201") << 0 << false << int(QThread::HighestPriority)
            << QStringList{"Open", "EE_Read(5)", "SetBitMode(0xff, 0x00)", "SetBitMode(0xff, 0x40)",
                           "SetLatencyTimer(2)", "SetUSBParameters(65536, 65536)", "SetFlowControl(0x0100, 0, 0)",
                           "Purge(3)"};
        // With 'c' in the serial, both SetBitMode calls are missing and the rest of the FT232H
        // sequence is unchanged.
        QTest::newRow("FT232H, generation flag c: FIFO mode left alone")
            << quint32(USBFtdiILibrary::ChipFT232H) << QByteArray("VKch03201") << 0 << false << int(QThread::HighestPriority)
            << QStringList{"Open", "EE_Read(5)", "SetLatencyTimer(2)", "SetUSBParameters(65536, 65536)",
                           "SetFlowControl(0x0100, 0, 0)", "Purge(3)"};
        QTest::newRow("FT2232H serial channel")
            << quint32(USBFtdiILibrary::ChipFT2232H) << QByteArray("VKbh01601") << 1 << false << int(QThread::TimeCriticalPriority)
            << (QStringList{"Open", "EE_Read(3)", "SetBitMode(0xff, 0x00)", "SetBaudRate(500000)",
                            "SetFlowControl(0x0100, 0, 0)"}
                + serialTail);
        // The plain and buffered rows expect exactly the same calls, so buffering adds nothing to
        // the open sequence.
        QTest::newRow("FT2232H FIFO channel, plain socket")
            << quint32(USBFtdiILibrary::ChipFT2232H) << QByteArray("VKbh01601") << 0 << false << int(QThread::HighestPriority)
            << (QStringList{"Open", "EE_Read(3)"} + fifoTail);
        QTest::newRow("FT2232H FIFO channel, buffered socket")
            << quint32(USBFtdiILibrary::ChipFT2232H) << QByteArray("VKbh01601") << 0 << true << int(QThread::HighestPriority)
            << (QStringList{"Open", "EE_Read(3)"} + fifoTail);
    }

    void openSequence()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, serial);
        QFETCH(int, channel);
        QFETCH(bool, buffered);
        QFETCH(int, priority);
        QFETCH(QStringList, calls);

        const int chip = addChip(type, serial);
        std::shared_ptr<DeviceISocket> pSocket;
        if (buffered) {
            pSocket = std::make_shared<USBFtdiBufferedSocket>(channel);
        } else {
            auto pPlain = std::make_shared<USBFtdiSocket>(channel);
            // Only the plain socket gets the serial flag, and only for channel 1; in the table,
            // only the channel 1 row expects SetBaudRate and SetDataCharacteristics.
            pPlain->setFlag(USBFtdiSocket::SerialChannel, channel == 1);
            pSocket = pPlain;
        }
        const DeviceResult result = pSocket->open(500000);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QVERIFY(pSocket->isOpen());
        QCOMPARE(m_pBus->calls(chip, channel), calls);
        // The rows expect TimeCriticalPriority for serial-mode sequences and HighestPriority for
        // FIFO sequences.
        QCOMPARE(pSocket->threadPriority(), priority);

        pSocket->setDefaultTimeouts();
        QCOMPARE(m_pBus->calls(chip, channel).last(), QStringLiteral("SetTimeouts(1000, 1000)"));
        // A second open on an open socket is refused with a message and must not log any calls,
        // which the check on release below depends on.
        QCOMPARE(pSocket->open(500000).message(), QStringLiteral("Device already open"));
        pSocket->releaseHandle();
        QVERIFY(!pSocket->isOpen());
        // Skipping the open sequence plus exactly one SetTimeouts entry also proves that the
        // refused open added nothing, and that Release is logged before Close.
        QCOMPARE(m_pBus->calls(chip, channel).mid(calls.count() + 1), (QStringList{"Release", "Close"}));
    }

    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("failingCall"); // -1: none
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("message");
        // These rows reject the serial before any chip call can fail, so no failure is injected
        // and status is 0.
        QTest::newRow("seven characters") << QByteArray("VKah012") << -1 << 0u << "Unknown USB serial number";
        QTest::newRow("not a unit serial") << QByteArray("FT5XK2P9") << -1 << 0u << "Unknown USB serial number";
        QTest::newRow("configuration memory unreadable")
            << QByteArray("VKah00901") << int(USBFtdiEmulatedBus::Call::EERead) << 11u << "Unable to read EEPROM";
        QTest::newRow("baud rate refused")
            << QByteArray("VKah00901") << int(USBFtdiEmulatedBus::Call::SetBaudRate) << 7u << "Invalid BAUD rate";
        QTest::newRow("purge fails")
            << QByteArray("VKah00901") << int(USBFtdiEmulatedBus::Call::Purge) << 4u << "Communication error";
    }

    // A socket that fails to open stays closed and leaves no handle behind.
    void openFailures()
    {
        QFETCH(QByteArray, serial);
        QFETCH(int, failingCall);
        QFETCH(quint32, status);
        QFETCH(QString, message);
        addChip(USBFtdiILibrary::ChipFT232R, serial);
        // The failure applies only to the next call of that kind; the later calls of the sequence
        // are not reached.
        if (failingCall >= 0)
            m_pBus->failNextCall(USBFtdiEmulatedBus::Call(failingCall), status);
        USBFtdiSocket socket(0);
        QCOMPARE(socket.open(500000).message(), message);
        QVERIFY(!socket.isOpen());
        // A handle count of zero shows that a failed open closes whatever handle it had obtained.
        QCOMPARE(m_pBus->openHandleCount(), 0);
    }

    void openMissingDevice()
    {
        // The bus has no chips, so any channel index fails; arg2 carries the raw status, which is
        // 2 here.
        USBFtdiSocket socket(3);
        const DeviceResult result = socket.open(500000);
        QCOMPARE(result.message(), QStringLiteral("Device not found"));
        QCOMPARE(result.getArg2(), 2);
    }

    void closedSocket()
    {
        USBFtdiSocket socket(0);
        // A closed socket reports code 1 with an empty message, which differs from the code 2 used
        // for failures.
        const DeviceResult status = socket.status();
        QCOMPARE(status.getCode(), 1);
        QVERIFY(status.message().isEmpty());
        // An empty write returns 0 even on a closed socket, while every other transfer call
        // throws.
        QCOMPARE(socket.write(QByteArray()), 0);
        QCOMPARE(thrownMessage([&] { socket.writeByte(0x20); }), QStringLiteral("Device not open"));
        QCOMPARE(thrownMessage([&] { socket.read(1); }), QStringLiteral("Device not open"));
        QCOMPARE(thrownMessage([&] { socket.purge(); }), QStringLiteral("Device not open"));
        QVERIFY(socket.close().isSuccess());
    }

    void plainTransfers()
    {
        const int chip = addChip(USBFtdiILibrary::ChipFT232R, "VKah00901");
        auto pUnit = std::make_shared<USBFtdiEmulatedUnit>();
        // The unit replies to command byte 0x41 with the five bytes "reply".
        pUnit->setCommand(0x41, {true, 0, 0, 0, QByteArray("reply"), {}, {}});
        m_pBus->attachUnit(chip, 0, pUnit);
        USBFtdiSocket socket(0);
        QVERIFY(socket.open(500000).isSuccess());

        QCOMPARE(socket.write(QByteArray()), 0);
        QVERIFY(m_pBus->hostBytes(chip).isEmpty()); // nothing at all reached the wire

        QCOMPARE(socket.writeByte(0x41), 1);
        const DeviceResult status = socket.status();
        // After the command, arg1 reports the 5 reply bytes waiting, and arg2 holds status 0.
        QCOMPARE(status.getArg1(), 5);
        QCOMPARE(status.getArg2(), 0);
        QCOMPARE(status.message(), QStringLiteral("Success"));
        QByteArray available("ab");
        // The limit of 4 is the total size of the buffer, so only "re" is appended after the
        // existing "ab", leaving 3 bytes queued.
        socket.readAvailable(available, 4);
        QCOMPARE(available, QByteArray("abre"));
        QCOMPARE(socket.bytesAvailable(), 3);
        // Asking for 4 when only 3 are available times out, yet the 3 bytes are still consumed.
        QCOMPARE(thrownMessage([&] { socket.read(4); }), QStringLiteral("Communication timed out"));
        QCOMPARE(socket.bytesAvailable(), 0); // the short read took what there was

        socket.writeByte(0x41);
        // Only 2 bytes of the next reply reach the read, so read(5) times out after consuming
        // "re", and the remaining "ply" is read next.
        m_pBus->limitNextRead(chip, 0, 2);
        QCOMPARE(thrownMessage([&] { socket.read(5); }), QStringLiteral("Communication timed out"));
        QCOMPARE(socket.read(3), QByteArray("ply"));

        m_pBus->failNextCall(USBFtdiEmulatedBus::Call::Write, USBFtdiStatus::FailedToWriteDevice);
        QCOMPARE(thrownMessage([&] { socket.writeByte(0x41); }), QStringLiteral("Unable to write"));

        // a clone shares the handle: closing one closes both
        const auto pClone = socket.clone();
        QVERIFY(pClone->isOpen());
        pClone->close();
        QVERIFY(!socket.isOpen());
        QCOMPARE(m_pBus->openHandleCount(), 0);
    }

    void readLimitIsAnAssertion()
    {
        addChip(USBFtdiILibrary::ChipFT232R, "VKah00901");
        USBFtdiSocket socket(0);
        QVERIFY(socket.open(500000).isSuccess());
        // 5000 queued bytes are more than one 4096-byte read, so the first read reaches the limit.
        m_pBus->queueToHost(0, 0, QByteArray(5000, 'x'));
        AssertRecorder assertions;
        // The recorder captures the assertion instead of aborting, and the read still returns
        // exactly 4096 bytes.
        QCOMPARE(socket.read(4096).size(), 4096); // reported, but no overrun
        QCOMPARE(assertions.count(), 1);
        QCOMPARE(assertions.last().expression, QStringLiteral("count < 4096"));
        // 904 is the remaining 5000 − 4096, which stays under the limit, so no second assertion is
        // recorded.
        QCOMPARE(socket.read(904).size(), 904);
        QCOMPARE(assertions.count(), 1);
    }

    // Each 0x00 on the FIFO channel asks the unit for one block.
    void bufferedBlocks()
    {
        const int chip = addChip(USBFtdiILibrary::ChipFT2232H, "VKbh01601");
        auto pSource = std::make_shared<USBFtdiEmulatedUnit>();
        pSource->setExpectedLine(USBFtdiEmulatedUnit::Line::Any);
        int next = 0;
        USBFtdiEmulatedUnit::Command block;
        block.raw = true;
        // Each request yields the next four byte values from a counter captured by reference, so
        // blocks continue 00..03, 04..07 and so on.
        block.handle = [&next](const QByteArray &) {
            QByteArray bytes;
            for (int i = 0; i < 4; ++i)
                bytes.append(char(next++));
            return USBFtdiEmulatedUnit::Answer{0, bytes};
        };
        pSource->setCommand(0x00, block);
        m_pBus->attachUnit(chip, 0, pSource);

        USBFtdiBufferedSocket socket(0);
        // The FIFO channel is opened with a baud rate of 0.
        QVERIFY(socket.open(0).isSuccess());
        // A block size must be set before reading; bufferedWithoutBlockSize shows that reading
        // fails without one.
        socket.setBlockSize(4);

        QByteArray data(12, '\0');
        socket.read(data.data(), 12);
        // 12 bytes in 4-byte blocks means three requests, each a single 0x00 byte.
        QCOMPARE(m_pBus->hostBytes(chip, 0), QByteArray(3, '\0'));
        QCOMPARE(data, QByteArray::fromHex("000102030405060708090a0b"));

        m_pBus->clearLog();
        QByteArray half(2, '\0');
        // This read requests block 0c0d0e0f, returns 0c0d and keeps 2 bytes pending; the next read
        // is served from those pending bytes without sending a request.
        socket.read(half.data(), 2);
        QCOMPARE(m_pBus->hostBytes(chip, 0), QByteArray(1, '\0'));
        QCOMPARE(socket.getPendingBlockBytes(), 2);
        socket.read(half.data(), 2);
        QCOMPARE(m_pBus->hostBytes(chip, 0), QByteArray(1, '\0'));
        QCOMPARE(half, QByteArray::fromHex("0e0f"));
        // 16 bytes received is four whole blocks, even though only 14 bytes were handed out.
        QCOMPARE(socket.getBytesReceived(), quint64(16));

        // polling keeps exactly one block request outstanding
        QCOMPARE(socket.bytesAvailable(), 4);
        // The repeated poll sends nothing new: two zero bytes since clearLog, one from the half
        // read and one from polling.
        QCOMPARE(socket.bytesAvailable(), 4);
        QCOMPARE(m_pBus->hostBytes(chip, 0), QByteArray(2, '\0'));

        // The next block arrives one byte short, which the buffered socket reports with its own
        // timeout text.
        m_pBus->limitNextRead(chip, 0, 1);
        QCOMPARE(thrownMessage([&] { socket.read(half.data(), 2); }), QStringLiteral("Reading data from device timed out"));
    }

    void bufferedWithoutBlockSize()
    {
        addChip(USBFtdiILibrary::ChipFT2232H, "VKbh01601");
        USBFtdiBufferedSocket socket(0);
        QVERIFY(socket.open(0).isSuccess());
        AssertRecorder assertions;
        char byte;
        // With no block size, the read throws and trips the assertion before any request byte
        // reaches the wire.
        QVERIFY(!thrownMessage([&] { socket.read(&byte, 1); }).isEmpty());
        QCOMPARE(assertions.last().expression, QStringLiteral("m_blockSize > 0"));
        QVERIFY(m_pBus->hostBytes(0, 0).isEmpty());
    }
};

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(tst_FtdiSockets)
#include "tst_ftdisockets.moc"
