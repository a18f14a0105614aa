/*
 * Exercises DeviceHandshakeProtocol over an emulated FTDI channel. init opens an EmulatedChannel,
 * registers a set of emulated commands with its unit, attaches a fresh protocol to the channel's
 * socket and clears the bus log, so each test sees only its own traffic. Most tests call execute
 * through run, then compare the result message with the bytes the bus logged in each direction and
 * with the data stored in the request. Faults injected into the unit cover missing
 * acknowledgements, stray bytes and unplugging, and AssertRecorder counts the assertions the
 * protocol raises. The last two tests use the queued path, where post delivers a
 * DeviceRequestEvent to an EventSink while a second thread calls execute.
 */
#include "AssertRecorder.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceRequestEvent.h"
#include "EmulatedChannel.h"
#include "TestRequest.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// 0x7F is left unregistered with the unit, so the exchange rows can show how an unknown command is
// answered.
constexpr quint8 CmdPlain = 0x10;   // no data, no reply
constexpr quint8 CmdData = 0x11;    // 2 data bytes, reply "abc"
constexpr quint8 CmdRefused = 0x12; // refused with status 1
constexpr quint8 CmdRaw = 0x13;     // raw, 1 data byte
constexpr quint8 CmdRawAnswered = 0x14; // raw, but the unit answers anyway
constexpr quint8 CmdInfo = 0x15;    // reply of 2 or 4 bytes

// Reads a reply of 2 bytes, or of 4 when the first is 0xFF.
class VariableRequest : public TestRequest
{
public:
    VariableRequest() : TestRequest(CmdInfo) {}
    bool hasVariableReturnData() const override { return true; }
    // With the reply ff010001 that init gives CmdInfo, the first read yields ff01, its leading
    // 0xFF triggers a second read of 0001, and setReturnData stores all four bytes.
    DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) override
    {
        QByteArray data = pSocket->read(2);
        if (quint8(data.at(0)) == 0xFF)
            data += pSocket->read(2);
        setReturnData(data);
        return DeviceResult();
    }
};

// Keeps each completion's request and result in arrival order, so a test can match completions
// against the order of its post calls.
class EventSink : public QObject
{
public:
    QList<std::shared_ptr<DeviceICommRequest>> requests;
    QList<DeviceResult> results;

    // Only DeviceRequestEvent is taken and accepted; every other event goes on to QObject's own
    // handler.
    bool event(QEvent *pEvent) override
    {
        if (pEvent->type() != DeviceRequestEvent::EventType)
            return QObject::event(pEvent);
        auto *pDone = static_cast<DeviceRequestEvent *>(pEvent);
        requests.append(pDone->getRequest());
        results.append(pDone->getResult());
        return true;
    }
};

} // namespace

class tst_Handshake : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmulatedChannel> m_pChannel;
    // Handles taken from the EmulatedChannel in init, so tests can reach the bus log, the unit's
    // fault injection and the socket directly.
    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    std::shared_ptr<USBFtdiEmulatedUnit> m_pUnit;
    std::shared_ptr<USBFtdiSocket> m_pSocket;
    std::shared_ptr<DeviceHandshakeProtocol> m_pProtocol;

    // The synchronous path most tests use: execute performs the whole exchange on the calling
    // thread and hands back its result.
    DeviceResult run(const std::shared_ptr<DeviceICommRequest> &pRequest) { return m_pProtocol->execute(pRequest); }

private slots:
    // Runs before every test function, so each starts with a newly opened channel, a fresh
    // protocol and an empty bus log; QVERIFY2 ends the test with the open error if the channel
    // failed to open.
    void init()
    {
        m_pChannel = std::make_unique<EmulatedChannel>();
        QVERIFY2(m_pChannel->openResult.isSuccess(), qPrintable(m_pChannel->openResult.message()));
        m_pBus = m_pChannel->pBus;
        m_pUnit = m_pChannel->pUnit;
        m_pSocket = m_pChannel->pSocket;
        m_pUnit->setCommand(CmdPlain, {});
        USBFtdiEmulatedUnit::Command data;
        data.dataLength = 2;
        data.reply = "abc";
        m_pUnit->setCommand(CmdData, data);
        USBFtdiEmulatedUnit::Command refused;
        refused.dataLength = 2;
        // ack = 1 makes the unit answer the command byte with status 1, which the protocol reports
        // as refused 1 before any data goes out.
        refused.ack = 1;
        m_pUnit->setCommand(CmdRefused, refused);
        USBFtdiEmulatedUnit::Command raw;
        raw.raw = true;
        raw.dataLength = 1;
        m_pUnit->setCommand(CmdRaw, raw);
        // CmdRaw is registered before reply is set, so CmdRawAnswered is the same raw
        // one-data-byte command plus a one-byte zero answer that the protocol never reads.
        raw.reply = QByteArray(1, '\0');
        m_pUnit->setCommand(CmdRawAnswered, raw);
        USBFtdiEmulatedUnit::Command info;
        info.reply = QByteArray::fromHex("ff010001");
        m_pUnit->setCommand(CmdInfo, info);
        m_pProtocol = std::make_shared<DeviceHandshakeProtocol>();
        m_pProtocol->setSocket(m_pSocket);
        // Cleared last, so the logs the tests compare hold only what the test itself put on the
        // wire.
        m_pBus->clearLog();
    }

    // Releases the objects in the reverse of the order init built them: protocol first, channel
    // last.
    void cleanup()
    {
        m_pProtocol.reset();
        m_pSocket.reset();
        m_pUnit.reset();
        m_pBus.reset();
        m_pChannel.reset();
    }

    // Each row gives a request's command, data, expected reply count and raw flag, then the bytes
    // expected from host and unit, the result message and the stored return data.
    void exchange_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("replyCount");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("hostBytes");
        QTest::addColumn<QByteArray>("unitBytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("no data, no reply: two bytes on the wire")
            << int(CmdPlain) << QByteArray() << 0 << false << QByteArray::fromHex("10") << QByteArray::fromHex("00")
            << "Success" << QByteArray();
        // The unit sends 00 after the command byte, 00 again after the two data bytes, then the
        // reply abc (61 62 63), the three bytes replyCount asks for.
        QTest::newRow("data, second acknowledgement, reply")
            << int(CmdData) << QByteArray::fromHex("0102") << 3 << false << QByteArray::fromHex("110102")
            << QByteArray::fromHex("000061") + "bc" << "Success" << QByteArray("abc");
        // The refusal arrives as status 01 after the command byte alone, so the data 0102 never
        // reaches the wire.
        QTest::newRow("refused first acknowledgement: no data sent")
            << int(CmdRefused) << QByteArray::fromHex("0102") << 0 << false << QByteArray::fromHex("12")
            << QByteArray::fromHex("01") << "refused 1" << QByteArray();
        // The unregistered 0x7F gets the same status 01 answer as the refused command.
        QTest::newRow("unknown command")
            << 0x7F << QByteArray() << 0 << false << QByteArray::fromHex("7f") << QByteArray::fromHex("01")
            << "refused 1" << QByteArray();
        // The command byte and data go out back to back; the unit sends nothing for CmdRaw and the
        // protocol reads nothing.
        QTest::newRow("raw: command and data, nothing read")
            << int(CmdRaw) << QByteArray::fromHex("07") << 0 << true << QByteArray::fromHex("1307") << QByteArray()
            << "Success" << QByteArray();
        // Same exchange as the CmdData row, but 4 reply bytes are expected; only three arrive, the
        // wait runs out, and no partial reply is stored.
        QTest::newRow("reply shorter than expected")
            << int(CmdData) << QByteArray::fromHex("0102") << 4 << false << QByteArray::fromHex("110102")
            << QByteArray::fromHex("000061") + "bc" << "Communication timed out" << QByteArray();
    }

    // Builds a TestRequest from the row and checks each outcome against the column of the same
    // name through QTEST.
    void exchange()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(int, replyCount);
        QFETCH(bool, raw);
        auto pRequest = std::make_shared<TestRequest>(quint8(command), data, replyCount, raw);
        QTEST(run(pRequest).message(), "message");
        QTEST(m_pBus->hostBytes(0), "hostBytes");
        QTEST(m_pBus->unitBytes(0), "unitBytes");
        QTEST(pRequest->getReturnData(), "reply");
        QVERIFY(!pRequest->isDone()); // the handshake protocol only returns its result
    }

    // The fault hits the first command of this test: the unit never acknowledges it, so only the
    // command byte goes out, the data xy is held back and the call times out. The CmdPlain that
    // follows succeeding shows the protocol recovers for the next command.
    void missingAcknowledgement()
    {
        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = USBFtdiEmulatedUnit::Fault::MissingAck;
        fault.commandIndex = 1;
        m_pUnit->injectFault(fault);
        QCOMPARE(run(std::make_shared<TestRequest>(CmdData, QByteArray("xy"), 3)).message(),
                 QStringLiteral("Communication timed out"));
        QCOMPARE(m_pBus->hostBytes(0), QByteArray(1, char(CmdData)));
        QVERIFY(run(std::make_shared<TestRequest>(CmdPlain)).isSuccess());
    }

    // A byte after a reply fails the next command before anything is sent;
    // the one after that works.
    void extraByteAfterReply()
    {
        // commandIndex 1 is the first command this test sends; value is the stray byte, 0x5A, that
        // the unit adds after that reply.
        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = USBFtdiEmulatedUnit::Fault::ExtraByte;
        fault.commandIndex = 1;
        fault.value = 0x5A;
        m_pUnit->injectFault(fault);

        QVERIFY(run(std::make_shared<TestRequest>(CmdData, QByteArray("xy"), 3)).isSuccess());
        // Snapshot of the host log after the first exchange; matching it again below shows the
        // failing call wrote nothing.
        const QByteArray sent = m_pBus->hostBytes(0);
        QCOMPARE(run(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Unexpected received data."));
        QCOMPARE(m_pBus->hostBytes(0), sent);
        QVERIFY(run(std::make_shared<TestRequest>(CmdPlain)).isSuccess());
    }

    // A raw request never reads an acknowledgement; the next command finds it.
    void rawRequestLeavesAnswerForNextCommand()
    {
        // No read follows a raw send, so the unit's one-byte answer stays pending, and the socket
        // status reports 1 in its first argument.
        QVERIFY(run(std::make_shared<TestRequest>(CmdRawAnswered, QByteArray(1, 'x'), 0, true)).isSuccess());
        QCOMPARE(m_pSocket->status().getArg1(), 1);
        QCOMPARE(run(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Unexpected received data."));
        QVERIFY(run(std::make_shared<TestRequest>(CmdPlain)).isSuccess());
    }

    // The return value is ignored: asking a raw request for 2 reply bytes must trip exactly one
    // assertion, whatever execute then returns.
    void rawRequestExpectingReplyIsAnAssertion()
    {
        AssertRecorder assertions;
        run(std::make_shared<TestRequest>(CmdRaw, QByteArray(1, 'x'), 2, true));
        QCOMPARE(assertions.count(), 1);
        QCOMPARE(assertions.last().expression, QStringLiteral("pRequest->getExpectedReturnDataCount() == 0"));
    }

    // Stale input of 4096 bytes or more is read in pieces the socket accepts.
    void largeStaleInput()
    {
        // 9000 bytes waiting before any command counts as stale input, more than two 4096-byte
        // pieces' worth.
        m_pBus->queueToHost(0, 0, QByteArray(9000, 'z'));
        AssertRecorder assertions;
        QCOMPARE(run(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Unexpected received data."));
        // No assertions means every read stayed within what the socket accepts.
        QCOMPARE(assertions.count(), 0);
        // A status argument of 0 and an empty host log show all 9000 bytes were drained and the
        // command itself was never sent.
        QCOMPARE(m_pSocket->status().getArg1(), 0);
        QVERIFY(m_pBus->hostBytes(0).isEmpty());
        QVERIFY(run(std::make_shared<TestRequest>(CmdPlain)).isSuccess());
    }

    // The unit's CmdInfo reply begins with 0xFF, so VariableRequest reads the second pair;
    // afterwards the socket status shows 0, as in largeStaleInput once its input is drained.
    void variableReply()
    {
        auto pRequest = std::make_shared<VariableRequest>();
        QVERIFY(run(pRequest).isSuccess());
        QCOMPARE(pRequest->getReturnData(), QByteArray::fromHex("ff010001"));
        QCOMPARE(m_pSocket->status().getArg1(), 0);
    }

    // A protocol never given a socket and one whose socket was closed both report Device not open.
    void notOpen()
    {
        DeviceHandshakeProtocol detached;
        QCOMPARE(detached.execute(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Device not open."));
        m_pSocket->close();
        QCOMPARE(run(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Device not open."));
    }

    // Unplugging at the first command makes the call fail with Communication error, and the
    // socket's own status records the same message.
    void unplugMidway()
    {
        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = USBFtdiEmulatedUnit::Fault::Unplug;
        fault.commandIndex = 1;
        m_pUnit->injectFault(fault);
        QCOMPARE(run(std::make_shared<TestRequest>(CmdPlain)).message(), QStringLiteral("Communication error"));
        QCOMPARE(m_pSocket->status().message(), QStringLiteral("Communication error"));
    }

    // Five stream and handler setters, each of which the handshake protocol rejects with an
    // assertion of 0 from its own source; the count shows none went through.
    void streamOperationsAreNotSupported()
    {
        AssertRecorder assertions;
        m_pProtocol->addStreamReceiver(1, this);
        m_pProtocol->removeStreamReceiver(1);
        m_pProtocol->setErrorReceiver(this);
        m_pProtocol->setCompletionHandler(nullptr);
        m_pProtocol->setStreamReader(nullptr);
        QCOMPARE(assertions.count(), 5);
        for (const auto &entry : assertions.entries()) {
            QCOMPARE(entry.expression, QStringLiteral("0"));
            QCOMPARE(entry.source, QStringLiteral("src\\DeviceHandshakeProtocol"));
        }
    }

    // Posted requests complete in order while another thread executes directly;
    // the mutex keeps every exchange whole on the wire.
    void postedAndDirectRequestsDoNotInterleave()
    {
        EventSink sink;
        // 40 posted and 40 direct CmdData requests, each with two equal data bytes (i for posted,
        // 0x80 + i for direct), so bytes from another exchange landing inside a triple can break
        // the pair check below.
        constexpr int Count = 40;
        QList<std::shared_ptr<TestRequest>> posted;
        for (int i = 0; i < Count; ++i) {
            posted.append(std::make_shared<TestRequest>(CmdData, QByteArray(2, char(i)), 3));
            m_pProtocol->post(posted.last(), &sink);
        }
        std::atomic<int> directFailures{0};
        std::thread direct([&] {
            for (int i = 0; i < Count; ++i) {
                if (!run(std::make_shared<TestRequest>(CmdData, QByteArray(2, char(0x80 + i)), 3)).isSuccess())
                    ++directFailures;
            }
        });
        direct.join();
        QCOMPARE(directFailures.load(), 0);
        // QTRY_COMPARE spins the event loop until the sink holds all 40 completion events or the
        // wait runs out.
        QTRY_COMPARE(sink.requests.count(), Count);
        for (int i = 0; i < Count; ++i) {
            // Completions come back in post order, each carrying the very request object that was
            // posted.
            QCOMPARE(sink.requests.at(i), std::static_pointer_cast<DeviceICommRequest>(posted.at(i)));
            QVERIFY2(sink.results.at(i).isSuccess(), qPrintable(sink.results.at(i).message()));
            QCOMPARE(posted.at(i)->getReturnData(), QByteArray("abc"));
        }
        m_pProtocol->waitUntilIdle();
        QVERIFY(m_pProtocol->isIdle());

        const QByteArray wire = m_pBus->hostBytes(0);
        // Each of the 80 exchanges puts three host bytes on the wire, the command and two data
        // bytes: 40 × 2 × 3 = 240.
        QCOMPARE(wire.size(), Count * 2 * 3);
        for (int i = 0; i < wire.size(); i += 3) {
            QCOMPARE(quint8(wire.at(i)), CmdData);
            QCOMPARE(wire.at(i + 1), wire.at(i + 2));
        }

        // Detaching the socket stops the worker and leaves the protocol with no socket.
        m_pProtocol->setSocket(nullptr);
        QVERIFY(!m_pProtocol->isRunning());
        QVERIFY(!m_pProtocol->getSocket());
    }

    void detachingDropsQueuedRequests()
    {
        EventSink sink;
        m_pProtocol->stop();
        m_pProtocol->setSocket(nullptr);
        m_pProtocol->post(std::make_shared<TestRequest>(CmdPlain), &sink); // worker ends at once: no socket
        QTRY_VERIFY(!m_pProtocol->isRunning());
        // Detaching again once the worker has ended leaves the protocol idle; processEvents then
        // delivers anything posted, and the empty sink shows the queued request produced no
        // completion event.
        m_pProtocol->setSocket(nullptr);
        QVERIFY(m_pProtocol->isIdle());
        QCoreApplication::processEvents();
        QCOMPARE(sink.requests.count(), 0);
    }
};

// Starts with a QCoreApplication, which the posted completion events and the QTRY waits rely on.
QTEST_GUILESS_MAIN(tst_Handshake)
#include "tst_handshake.moc"
