/*
 * Exercises DevicePacketProtocol against an emulated FTDI unit in packet mode, where requests and
 * replies travel as type-0x05 packets laid out as packet05 builds them, and unsolicited stream
 * packets can arrive in between. init registers a fixed-reply command and an echo command,
 * attaches a fresh protocol and clears the bus log. Tests then drive execute through run, or post
 * to the protocol's worker, whose results reach an EventSink as events or a Handler as direct
 * calls. inject aims a fault at the next command, and stream or stale packets are queued on the
 * bus ahead of a request so the protocol meets them while waiting for its reply.
 */
#include "AssertRecorder.h"
#include "DevicePacketErrorEvent.h"
#include "DevicePacketProtocol.h"
#include "DevicePacketStreamEvent.h"
#include "DeviceRequestEvent.h"
#include "EmulatedChannel.h"
#include "TestRequest.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr quint8 CmdHello = 0x10; // no data, reply "abc"
constexpr quint8 CmdEcho = 0x11;  // 2 data bytes, replied back

// Builds a type-0x05 packet: an 8-byte header of type byte, id as little-endian 32-bit, one status
// byte and payload length as little-endian 16-bit, then the payload. For id 1, status 0x10 and no
// payload: 05 01 00 00 00 10 00 00. Host requests carry the command byte in the status slot;
// replies carry the unit's status.
QByteArray packet05(quint32 id, quint8 status, const QByteArray &payload)
{
    QByteArray bytes(8, '\0');
    bytes[0] = 0x05;
    qToLittleEndian<quint32>(id, bytes.data() + 1);
    bytes[5] = char(status);
    qToLittleEndian<quint16>(quint16(payload.size()), bytes.data() + 6);
    return bytes + payload;
}

// Collects the protocol's events in arrival order.
class EventSink : public QObject
{
public:
    QList<DeviceResult> requestResults;
    QList<int> requestIds;
    QList<QByteArray> streamData;
    QList<int> streamIds;
    QList<DeviceResult> errors;

    // Each of the three known event types appends to its own lists and is accepted; anything else
    // goes on to QObject.
    bool event(QEvent *pEvent) override
    {
        if (pEvent->type() == DeviceRequestEvent::EventType) {
            auto *pDone = static_cast<DeviceRequestEvent *>(pEvent);
            requestIds << pDone->getRequest()->getId();
            requestResults << pDone->getResult();
        } else if (pEvent->type() == DevicePacketStreamEvent::EventType) {
            auto *pStream = static_cast<DevicePacketStreamEvent *>(pEvent);
            streamIds << pStream->getStreamId();
            streamData << pStream->getData();
        } else if (pEvent->type() == DevicePacketErrorEvent::EventType) {
            errors << static_cast<DevicePacketErrorEvent *>(pEvent)->getResult();
        } else {
            return QObject::event(pEvent);
        }
        return true;
    }
};

// Completion handler that receives results as direct calls rather than events: it counts only
// successful completions and stream packets, and isStream claims stream id 0 so the unit's stream
// packets reach streamData.
class Handler : public DeviceIProtocol::ICompletionHandler
{
public:
    // Atomic because the test reads these counters while the protocol may still be updating them.
    std::atomic<int> done{0};
    std::atomic<int> streams{0};
    void requestDone(const DeviceIProtocol::QueueEntry &entry) override
    {
        if (entry.result.isSuccess())
            ++done;
    }
    void packetError(const DeviceResult &, QObject *) override {}
    void streamData(int, const QByteArray &) override { ++streams; }
    bool isStream(int id) override { return id == 0; }
};

} // namespace

class tst_PacketProtocol : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmulatedChannel> m_pChannel;
    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    std::shared_ptr<USBFtdiEmulatedUnit> m_pUnit;
    std::shared_ptr<USBFtdiSocket> m_pSocket;
    std::shared_ptr<DevicePacketProtocol> m_pProtocol;

    // A CmdHello request expecting the three-byte reply abc.
    std::shared_ptr<TestRequest> hello() { return std::make_shared<TestRequest>(CmdHello, QByteArray(), 3); }
    DeviceResult run(const std::shared_ptr<DeviceICommRequest> &pRequest) { return m_pProtocol->execute(pRequest); }
    // commandCount() + 1 targets the next command the unit will receive, so a fault injected now
    // hits the request the test sends next.
    void inject(USBFtdiEmulatedUnit::Fault::Kind kind, quint8 value = 0)
    {
        USBFtdiEmulatedUnit::Fault fault;
        fault.kind = kind;
        fault.commandIndex = m_pUnit->commandCount() + 1;
        fault.value = value;
        m_pUnit->injectFault(fault);
    }

private slots:
    // Like the handshake set-up, except that the unit runs in packet mode, CmdEcho answers through
    // a handler returning status 0 and the data it received, and the protocol gets a poll interval
    // of 500.
    void init()
    {
        m_pChannel = std::make_unique<EmulatedChannel>();
        QVERIFY2(m_pChannel->openResult.isSuccess(), qPrintable(m_pChannel->openResult.message()));
        m_pBus = m_pChannel->pBus;
        m_pUnit = m_pChannel->pUnit;
        m_pSocket = m_pChannel->pSocket;
        m_pUnit->setPacketMode(true);
        USBFtdiEmulatedUnit::Command hello;
        hello.reply = "abc";
        m_pUnit->setCommand(CmdHello, hello);
        USBFtdiEmulatedUnit::Command echo;
        echo.dataLength = 2;
        echo.handle = [](const QByteArray &data) { return USBFtdiEmulatedUnit::Answer{0, data}; };
        m_pUnit->setCommand(CmdEcho, echo);
        m_pProtocol = std::make_shared<DevicePacketProtocol>();
        m_pProtocol->setSocket(m_pSocket);
        m_pProtocol->setPollInterval(500);
        m_pBus->clearLog();
    }

    void cleanup()
    {
        m_pProtocol.reset();
        m_pSocket.reset();
        m_pUnit.reset();
        m_pBus.reset();
        m_pChannel.reset();
    }

    // Unlike the handshake protocol, execute here also marks the request done and stores its
    // result.
    void requestAndReply()
    {
        auto pRequest = hello();
        QVERIFY(run(pRequest).isSuccess());
        QVERIFY(pRequest->isDone());
        QVERIFY(pRequest->getResult().isSuccess());
        QCOMPARE(pRequest->getReturnData(), QByteArray("abc"));
        // The expected wire bytes are rebuilt with packet05 from the request's own id: the host
        // packet holds CmdHello with no payload, the unit's reply status 0 and abc.
        const quint32 id = quint32(pRequest->getId());
        QCOMPARE(m_pBus->hostBytes(0), packet05(id, CmdHello, QByteArray()));
        QCOMPARE(m_pBus->unitBytes(0), packet05(id, 0, "abc"));

        auto pEcho = std::make_shared<TestRequest>(CmdEcho, QByteArray("xy"), 2);
        QVERIFY(run(pEcho).isSuccess());
        QCOMPARE(pEcho->getReturnData(), QByteArray("xy"));
    }

    // A fault of -1 runs the row without injection; 0x7F is not registered with the unit and comes
    // back refused with status 1.
    void failures_data()
    {
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused status") << -1 << 0x7F << "refused 1";
        QTest::newRow("reply one byte too long") << int(USBFtdiEmulatedUnit::Fault::WrongLength) << int(CmdHello)
                                                << "Unexpected packet length.";
        QTest::newRow("corrupted packet type") << int(USBFtdiEmulatedUnit::Fault::CorruptType) << int(CmdHello)
                                               << "Communication stream is corrupted.";
    }

    // Each failure is returned and stored in the request.
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(int, command);
        QFETCH(QString, message);
        if (fault >= 0)
            inject(USBFtdiEmulatedUnit::Fault::Kind(fault), 0x09);
        auto pRequest = std::make_shared<TestRequest>(quint8(command), QByteArray(), 3);
        QCOMPARE(run(pRequest).message(), message);
        QVERIFY(pRequest->isDone());
        QCOMPARE(pRequest->getResult().message(), message);
    }

    // Without a socket this protocol answers Invalid communication handle. rather than Device not
    // open., and it still stores the failure in the request.
    void withoutSocket()
    {
        DevicePacketProtocol detached;
        auto pRequest = hello();
        QCOMPARE(detached.execute(pRequest).message(), QStringLiteral("Invalid communication handle."));
        QCOMPARE(pRequest->getResult().message(), QStringLiteral("Invalid communication handle."));
    }

    // A raw request bypasses framing: command 0x02 and data z go out as two bare bytes, and the
    // request is still marked done.
    void rawRequestIsNotFramed()
    {
        auto pRaw = std::make_shared<TestRequest>(0x02, QByteArray("z"), 0, true);
        QVERIFY(run(pRaw).isSuccess());
        QVERIFY(pRaw->isDone());
        QCOMPARE(m_pBus->hostBytes(0), QByteArray("\x02z"));
    }

    // A reply for an id nobody waits for is read whole and dropped.
    void unknownIdIsDropped()
    {
        // Queued before the request, so the packet with id 0x7777 is already waiting while the
        // hello reply is awaited.
        m_pBus->queueToHost(0, 0, packet05(0x7777, 0, "unknown payload"));
        auto pRequest = hello();
        QVERIFY(run(pRequest).isSuccess());
        QCOMPARE(pRequest->getReturnData(), QByteArray("abc"));
        // No bytes left shows the 15-byte payload was read along with its header rather than left
        // to upset the framing of later reads.
        QCOMPARE(m_pSocket->bytesAvailable(), 0);
    }

    // Two stream packets for stream 0 are queued ahead of a hello; execute reads them while
    // waiting for its reply, and sendPostedEvents delivers the resulting events to the sink, the
    // first with an empty payload.
    void streamPackets()
    {
        EventSink sink;
        m_pProtocol->addStreamReceiver(0, &sink);
        m_pBus->queueToHost(0, 0, QByteArray::fromHex("0700"));                   // empty: two bytes
        m_pBus->queueToHost(0, 0, QByteArray::fromHex("0801040008010400") + "data"); // check passes
        QVERIFY(run(hello()).isSuccess());
        QCoreApplication::sendPostedEvents(&sink);
        QCOMPARE(sink.streamData, (QList<QByteArray>{QByteArray(), QByteArray("data")}));
        QCOMPARE(sink.streamIds, (QList<int>{0, 0}));

        // With the receiver removed, the next stream packet is still read, since the hello
        // exchange succeeds, but no event reaches the sink, which keeps its two entries.
        m_pProtocol->removeStreamReceiver(0);
        m_pBus->queueToHost(0, 0, QByteArray::fromHex("070161"));
        QVERIFY(run(hello()).isSuccess());
        QCoreApplication::sendPostedEvents(&sink);
        QCOMPARE(sink.streamData.count(), 2);
    }

    // A stream header whose check does not pass fails the request that was waiting when it was
    // read.
    void headerCheckFails()
    {
        m_pBus->queueToHost(0, 0, QByteArray::fromHex("0801040008010500"));
        QCOMPARE(run(hello()).message(), QStringLiteral("Header checksum (00010000) failed."));
    }

    // A reply read in the last pass before the deadline is taken, not reported as a time-out.
    void replyAtTheDeadlineIsTaken()
    {
        // With a zero time-out the deadline has already passed at the first check, so success here
        // depends on a read pass coming before that check.
        m_pProtocol->setReplyTimeout(0);
        auto pRequest = hello();
        const DeviceResult result = run(pRequest);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(pRequest->getReturnData(), QByteArray("abc"));
    }

    // A reply that comes after its request gave up is dropped; the next reply still matches.
    void lateReplyIsDropped()
    {
        m_pProtocol->setReplyTimeout(30);
        // The first hello gets the LateReply fault, so its reply is sent only after the request
        // has given up.
        inject(USBFtdiEmulatedUnit::Fault::LateReply);
        auto pFirst = hello();
        QCOMPARE(run(pFirst).message(), QStringLiteral("Communication timed out"));
        auto pSecond = std::make_shared<TestRequest>(CmdEcho, QByteArray("xy"), 2);
        QVERIFY(run(pSecond).isSuccess()); // the unit sends the late reply first
        QCOMPARE(pSecond->getReturnData(), QByteArray("xy"));
        // abc appears once in the unit log: the late reply was sent a single time and was taken by
        // no request.
        QCOMPARE(m_pBus->unitBytes(0).count("abc"), 1);
    }

    // start runs the worker with nothing queued, so the stream packet sent next reaches the sink
    // without any execute call.
    void workerStreamsAndErrors()
    {
        EventSink sink;
        m_pProtocol->addStreamReceiver(0, &sink);
        m_pProtocol->setErrorReceiver(&sink);
        m_pProtocol->start();
        QVERIFY(m_pProtocol->isRunning());
        m_pUnit->sendStream07("hi");
        QTRY_COMPARE(sink.streamData, (QList<QByteArray>{QByteArray("hi")}));

        // a stream the worker cannot parse closes the socket and is reported
        m_pUnit->sendStream08(1, "bad", true);
        QTRY_COMPARE(sink.errors.count(), 1);
        QCOMPARE(sink.errors.first().message(), QStringLiteral("Header checksum (00010000) failed."));
        QVERIFY(!m_pSocket->isOpen());
        // The worker stops after the error without a stop call; QTRY_VERIFY waits for that to
        // happen.
        QTRY_VERIFY(!m_pProtocol->isRunning());
    }

    // Posted requests complete in order, one event each, while another thread
    // executes directly; whole packets only on the wire.
    void postedAndDirectRequests()
    {
        EventSink sink;
        constexpr int Count = 40;
        QList<int> postedIds;
        for (int i = 0; i < Count; ++i) {
            // Each echo carries two equal bytes, i for posted and 0x80 + i for direct requests, so
            // a reply routed to the wrong request shows up as wrong return data.
            auto pRequest = std::make_shared<TestRequest>(CmdEcho, QByteArray(2, char(i)), 2);
            postedIds << pRequest->getId();
            m_pProtocol->post(pRequest, &sink);
        }
        std::atomic<int> directFailures{0};
        std::thread direct([&] {
            for (int i = 0; i < Count; ++i) {
                auto pRequest = std::make_shared<TestRequest>(CmdEcho, QByteArray(2, char(0x80 + i)), 2);
                if (!run(pRequest).isSuccess() || pRequest->getReturnData() != QByteArray(2, char(0x80 + i)))
                    ++directFailures;
            }
        });
        direct.join();
        QCOMPARE(directFailures.load(), 0);
        QTRY_COMPARE(sink.requestIds.count(), Count);
        // Completion events follow post order exactly.
        QCOMPARE(sink.requestIds, postedIds);
        for (const DeviceResult &result : qAsConst(sink.requestResults))
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        m_pProtocol->waitUntilIdle();

        // Each host packet is 10 bytes: the 8-byte type-0x05 header with CmdEcho in the status
        // slot and length 2, then the two equal data bytes; 80 requests give 800 bytes.
        QByteArray wire = m_pBus->hostBytes(0);
        int packets = 0;
        while (!wire.isEmpty()) {
            QCOMPARE(quint8(wire.at(0)), quint8(0x05));
            QCOMPARE(quint8(wire.at(5)), CmdEcho);
            QCOMPARE(qFromLittleEndian<quint16>(wire.constData() + 6), quint16(2));
            QCOMPARE(wire.at(8), wire.at(9));
            wire.remove(0, 10);
            ++packets;
        }
        QCOMPARE(packets, 2 * Count);

        // Detaching the socket stops the worker and leaves the protocol with no socket.
        m_pProtocol->setSocket(nullptr);
        QVERIFY(!m_pProtocol->isRunning());
        QVERIFY(!m_pProtocol->getSocket());
    }

    void completionHandlerAndStreamReader()
    {
        Handler handler;
        // Set before the first post: once the worker is running, setCompletionHandler is refused
        // with an assertion, as the check below shows.
        m_pProtocol->setCompletionHandler(&handler);
        for (int i = 0; i < 5; ++i)
            m_pProtocol->post(hello(), nullptr);
        QTRY_COMPARE(handler.done.load(), 5);
        // Stream id 0 is one the handler's isStream accepts, so this packet goes to streamData.
        m_pUnit->sendStream07("s");
        QTRY_COMPARE(handler.streams.load(), 1);

        AssertRecorder assertions;
        m_pProtocol->setCompletionHandler(nullptr); // refused while the worker runs
        QCOMPARE(assertions.last().expression, QStringLiteral("!isRunning()"));

        // Counts the worker's calls; a count above zero shows the worker has taken the reader into
        // use.
        struct Reader : DeviceIProtocol::IStreamReader
        {
            std::atomic<int> passes{0};
            void read(const std::shared_ptr<DeviceISocket> &) override { ++passes; }
        } reader;
        m_pProtocol->setStreamReader(&reader); // returns once the worker has it
        QTRY_VERIFY(reader.passes.load() > 0);
        // The reader is removed before stop and before it goes out of scope at the end of the
        // test.
        m_pProtocol->setStreamReader(nullptr);
        m_pProtocol->stop();
        QVERIFY(!m_pProtocol->isRunning());
    }
};

// Starts with a QCoreApplication, which the posted events and the QTRY waits rely on.
QTEST_GUILESS_MAIN(tst_PacketProtocol)
#include "tst_packetprotocol.moc"
