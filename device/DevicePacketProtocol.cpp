/*
 * Implements the framed protocol: execute writes a request packet and waits for the reply with its
 * id, while the worker loop runs posted requests and parses incoming packets between them. Both
 * threads feed one parser, readPacket, whose output route places into m_received for waiting
 * requests, passes to stream receivers or a completion handler, or drops. m_pending holds the ids
 * that are waiting, so route only keeps replies someone wants. Failures are thrown as DeviceResult
 * and caught in execute, which stores them on the request, or in run, which reports them through
 * the handler or an error event.
 */
#include "DevicePacketProtocol.h"

#include "DeviceISocket.h"
#include "DevicePacketErrorEvent.h"
#include "DevicePacketStreamEvent.h"
#include "DeviceRequestEvent.h"
#include "ZoltAssert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

namespace {

constexpr quint8 PacketRequest = 0x05;     // request or reply, with an id
constexpr quint8 PacketShortStream = 0x07; // stream data, 8-bit length
constexpr quint8 PacketStream = 0x08;      // stream data, 16-bit length and a header check
// Header sizes include the type byte: 8 bytes for types 0x05 and 0x08, 2 bytes for 0x07.
constexpr int LongHeaderSize = 8;
constexpr int ShortHeaderSize = 2;

} // namespace

DevicePacketProtocol::DevicePacketProtocol() = default;

DevicePacketProtocol::~DevicePacketProtocol()
{
    // a running worker must not outlive its object
    stop();
    setSocket(nullptr);
}

// exchange reads the timeout once when it registers a request, so a change only applies to
// requests started afterwards.
void DevicePacketProtocol::setReplyTimeout(int milliseconds)
{
    Lock lock(m_mutex);
    m_replyTimeoutMs = milliseconds;
}

// The worker sleeps this many microseconds after each parser pass; negative values count as zero.
void DevicePacketProtocol::setPollInterval(int microseconds)
{
    Lock lock(m_mutex);
    m_pollInterval = microseconds;
}

// A second receiver for the same id replaces the first; the QPointer lets events to a destroyed
// receiver be skipped.
void DevicePacketProtocol::addStreamReceiver(int streamId, QObject *pReceiver)
{
    Lock lock(m_mutex);
    m_streamReceivers.insert(streamId, pReceiver);
}

void DevicePacketProtocol::removeStreamReceiver(int streamId)
{
    Lock lock(m_mutex);
    m_streamReceivers.remove(streamId);
}

void DevicePacketProtocol::setErrorReceiver(QObject *pReceiver)
{
    Lock lock(m_mutex);
    m_pErrorReceiver = pReceiver;
}

// While the worker runs the handler is left unchanged, since run and route read it on every pass.
void DevicePacketProtocol::setCompletionHandler(ICompletionHandler *pHandler)
{
    ZOLT_ASSERT(!isRunning(), "src\\DevicePacketProtocol");
    if (isRunning())
        return;
    Lock lock(m_mutex);
    m_pCompletionHandler = pHandler;
}

// Without an assigned socket no worker is started; otherwise it runs at the socket's own thread
// priority.
void DevicePacketProtocol::start()
{
    if (const auto pSocket = getSocket())
        startWorker(pSocket);
}

void DevicePacketProtocol::startWorker(const std::shared_ptr<DeviceISocket> &pSocket)
{
    if (!QThread::isRunning())
        QThread::start(pSocket ? QThread::Priority(pSocket->threadPriority()) : QThread::TimeCriticalPriority);
}

void DevicePacketProtocol::prepareSocket(DeviceISocket &socket)
{
    // Undoes the default timeouts that the handshake protocol applies to a socket.
    socket.restoreDefaultTimeouts();
}

// m_ioMutex is taken first, per the lock order, so no parser pass is midway through a packet while
// its partial state and both maps are cleared.
void DevicePacketProtocol::detached()
{
    Lock io(m_ioMutex);
    Lock lock(m_mutex);
    m_currentPacketHeaderData.clear();
    m_currentPacket = Packet();
    m_pending.clear();
    m_received.clear();
}

// The worker sets m_readerTaken when it copies the reader, so once this returns a running worker
// has picked up the new reader for its next pass.
void DevicePacketProtocol::setStreamReader(IStreamReader *pReader)
{
    Lock lock(m_mutex);
    m_pStreamReader = pReader;
    m_readerTaken = false;
    // a worker that is not running cannot take it: nothing to wait for
    while (!m_readerTaken && QThread::isRunning()) {
        // The lock is released while sleeping so the worker can take m_mutex and acknowledge.
        lock.unlock();
        QThread::msleep(1);
        lock.lock();
    }
}

// Copies the assigned socket once and uses it for the whole exchange; the result is stored on the
// request and also returned.
DeviceResult DevicePacketProtocol::execute(const std::shared_ptr<DeviceICommRequest> &pRequest)
{
    std::shared_ptr<DeviceISocket> pSocket;
    {
        Lock lock(m_mutex);
        m_pSocket = m_pAssignedSocket;
        pSocket = m_pSocket;
    }
    try {
        if (!pSocket)
            throw DeviceResult::failure(QStringLiteral("Invalid communication handle."));
        exchange(pRequest, pSocket);
    } catch (const DeviceResult &result) {
        // Forgetting the id makes route drop a reply that arrives after the failure.
        forget(pRequest->getId());
        pRequest->setResult(result);
        return result;
    }
    pRequest->setResult(DeviceResult());
    return DeviceResult();
}

void DevicePacketProtocol::exchange(const std::shared_ptr<DeviceICommRequest> &pRequest,
                                    const std::shared_ptr<DeviceISocket> &pSocket)
{
    if (pRequest->isRaw()) {
        // Both writes go under one io lock so no other thread's bytes fall between command and
        // data.
        Lock io(m_ioMutex);
        pSocket->writeByte(pRequest->getCommand());
        pSocket->write(pRequest->getData());
        return;
    }

    const int id = pRequest->getId();
    const QByteArray data = pRequest->getData();
    // Builds the header: for id 7, command 0x20 and 3 data bytes it is 05 07 00 00 00 20 03 00,
    // followed by the data.
    QByteArray packet(LongHeaderSize, '\0');
    packet[0] = char(PacketRequest);
    qToLittleEndian<quint32>(quint32(id), packet.data() + 1);
    packet[5] = char(pRequest->getCommand());
    qToLittleEndian<quint16>(quint16(data.size()), packet.data() + 6);
    packet.append(data);

    int timeoutMs;
    {
        Lock lock(m_mutex);
        // The id is registered before the write, so a reply that the worker parses first is kept
        // in m_received instead of being dropped.
        m_pending.insert(id, pRequest);
        timeoutMs = m_replyTimeoutMs;
    }
    {
        Lock io(m_ioMutex);
        pSocket->write(packet);
    }

    QElapsedTimer timer;
    timer.start();
    // Each turn takes the reply if it has arrived, otherwise runs one parser pass itself, then
    // checks the deadline and sleeps 2 ms.
    for (;;) {
        bool arrived = false;
        Packet reply;
        {
            Lock lock(m_mutex);
            const auto it = m_received.find(id);
            if (it != m_received.end()) {
                reply = it.value();
                m_received.erase(it);
                m_pending.remove(id);
                arrived = true;
            }
        }
        if (arrived) {
            // The status byte is judged first; a fixed-length reply must match exactly, so
            // expecting 4 bytes and getting 3 fails.
            DeviceResult result = pRequest->checkStatus(reply.status);
            if (!result.isSuccess())
                throw result;
            if (pRequest->hasVariableReturnData()) {
                result = pRequest->decodeReturnData(reply.payload);
                if (!result.isSuccess())
                    throw result;
            } else if (reply.payload.size() != pRequest->getExpectedReturnDataCount()) {
                throw DeviceResult::failure(QStringLiteral("Unexpected packet length."));
            } else {
                pRequest->setReturnData(reply.payload);
            }
            return;
        }
        {
            Lock io(m_ioMutex);
            // The waiting thread parses too, so a reply is found even without a running worker;
            // packets for other ids are routed to their owners.
            parseAvailable(pSocket);
        }
        {
            // a reply parsed just now is taken, even at the deadline
            Lock lock(m_mutex);
            if (m_received.contains(id))
                continue;
        }
        // The time is measured from the write; on timeout execute forgets the id.
        if (timer.elapsed() >= timeoutMs)
            throw DeviceResult::failure(QStringLiteral("Communication timed out"));
        QThread::msleep(2);
    }
}

// Removes both the waiting mark and any stored reply, so neither map keeps entries for a finished
// request.
void DevicePacketProtocol::forget(int id)
{
    Lock lock(m_mutex);
    m_pending.remove(id);
    m_received.remove(id);
}

void DevicePacketProtocol::parseAvailable(const std::shared_ptr<DeviceISocket> &pSocket)
{
    // Each readPacket call blocks for one whole packet, reading the rest of the header and the
    // payload even if they have not all arrived yet.
    while (pSocket->bytesAvailable() > 0) {
        try {
            readPacket(pSocket);
        } catch (const DeviceResult &) {
            // the next parse starts at a packet boundary
            m_currentPacketHeaderData.clear();
            m_currentPacket = Packet();
            throw;
        }
        // Routing happens before the state is reset, since route reads the packet from
        // m_currentPacket.
        route(m_currentPacket);
        m_currentPacketHeaderData.clear();
        m_currentPacket = Packet();
    }
}

void DevicePacketProtocol::readPacket(const std::shared_ptr<DeviceISocket> &pSocket)
{
    if (m_currentPacketHeaderData.isEmpty()) {
        // The type byte starts every packet and decides how much header follows.
        m_currentPacketHeaderData = pSocket->read(1);
        ZOLT_ASSERT(m_currentPacketHeaderData.count() == 1, "src\\DevicePacketProtocol");
    }
    Packet &packet = m_currentPacket;
    packet.type = quint8(m_currentPacketHeaderData.at(0));
    const char *pHeader = nullptr;
    switch (packet.type) {
    case PacketRequest:
        m_currentPacketHeaderData += pSocket->read(LongHeaderSize - 1);
        ZOLT_ASSERT(m_currentPacketHeaderData.count() == 8, "src\\DevicePacketProtocol");
        pHeader = m_currentPacketHeaderData.constData();
        // The id sits in bytes 1-4, the status in byte 5 and the payload length in bytes 6-7.
        packet.id = int(qFromLittleEndian<quint32>(pHeader + 1));
        packet.status = quint8(pHeader[5]);
        packet.length = qFromLittleEndian<quint16>(pHeader + 6);
        break;
    case PacketShortStream:
        m_currentPacketHeaderData += pSocket->read(ShortHeaderSize - 1);
        ZOLT_ASSERT(m_currentPacketHeaderData.count() == 2, "src\\DevicePacketProtocol");
        // An 8-bit length limits short stream packets to 255 payload bytes.
        packet.length = quint8(m_currentPacketHeaderData.at(1));
        break;
    case PacketStream: {
        m_currentPacketHeaderData += pSocket->read(LongHeaderSize - 1);
        ZOLT_ASSERT(m_currentPacketHeaderData.count() == 8, "src\\DevicePacketProtocol");
        pHeader = m_currentPacketHeaderData.constData();
        packet.length = qFromLittleEndian<quint16>(pHeader + 2);
        // the second half of the header repeats the first
        const quint32 check = qFromLittleEndian<quint32>(pHeader) ^ qFromLittleEndian<quint32>(pHeader + 4);
        if (check != 0)
            throw DeviceResult::failure(
                QStringLiteral("Header checksum (%1) failed.").arg(check, 8, 16, QLatin1Char('0')));
        break;
    }
    default:
        // Any other type byte means the parser is not at a packet boundary.
        throw DeviceResult::failure(QStringLiteral("Communication stream is corrupted."));
    }
    // Stream packets carry no id, so they keep id 0 from the reset Packet; a zero length yields an
    // empty payload.
    packet.payload = readChunked(*pSocket, packet.length);
}

void DevicePacketProtocol::route(const Packet &packet)
{
    // Without a completion handler, stream packets go to the receiver for their id, replies to
    // waiting requests go to m_received, and the rest are dropped.
    ICompletionHandler *pHandler;
    {
        Lock lock(m_mutex);
        pHandler = m_pCompletionHandler;
        if (!pHandler) {
            const auto receiver = m_streamReceivers.constFind(packet.id);
            if (receiver != m_streamReceivers.constEnd()) {
                if (QObject *pReceiver = receiver.value().data())
                    QCoreApplication::postEvent(pReceiver,
                                                new DevicePacketStreamEvent(packet.id, packet.payload, DeviceResult()));
            } else if (m_pending.contains(packet.id)) {
                m_received.insert(packet.id, packet);
            }
            // anything else is a late or unknown reply: dropped
            return;
        }
    }
    // The handler is called outside m_mutex; it decides which ids are streams.
    if (pHandler->isStream(packet.id)) {
        pHandler->streamData(packet.id, packet.payload);
        return;
    }
    Lock lock(m_mutex);
    // Non-stream packets still reach only waiting requests, as without a handler.
    if (m_pending.contains(packet.id))
        m_received.insert(packet.id, packet);
}

void DevicePacketProtocol::run()
{
    // Each pass runs the queue, then one parser or stream-reader pass, then sleeps for the poll
    // interval.
    for (;;) {
        Lock lock(m_mutex);
        m_pSocket = m_pAssignedSocket;
        if (!m_pSocket || m_stop)
            return;
        const int pollInterval = m_pollInterval;
        ICompletionHandler *pHandler = m_pCompletionHandler;

        // With a handler, completed entries go to it in this thread instead of being posted as
        // events.
        const bool goOn = serveQueue(lock, [pHandler](QueueEntry &entry) {
            if (pHandler)
                pHandler->requestDone(entry);
            else if (QObject *pReceiver = entry.pReceiver.data())
                QCoreApplication::postEvent(pReceiver, new DeviceRequestEvent(entry.pRequest, entry.result));
        });
        if (!goOn)
            return;

        // The socket is read again because it may have been replaced or removed while the queue
        // ran unlocked.
        m_pSocket = m_pAssignedSocket;
        const std::shared_ptr<DeviceISocket> pSocket = m_pSocket;
        if (!pSocket || m_stop)
            return;
        // Tells a waiting setStreamReader that this pass uses the current reader.
        m_readerTaken = true;
        IStreamReader *pReader = m_pStreamReader;
        const QPointer<QObject> pErrorReceiver = m_pErrorReceiver;
        lock.unlock();

        try {
            Lock io(m_ioMutex);
            if (pReader)
                pReader->read(pSocket);
            else
                parseAvailable(pSocket);
        } catch (const DeviceResult &result) {
            // With a handler the error is passed on and the loop goes on; without one the worker
            // closes the socket, posts an error event with id 0 and ends.
            if (pHandler) {
                pHandler->packetError(result, pErrorReceiver.data());
            } else {
                // the stream is lost: the unit has to be opened again
                pSocket->close();
                if (QObject *pReceiver = pErrorReceiver.data())
                    QCoreApplication::postEvent(pReceiver, new DevicePacketErrorEvent(0, result));
                return;
            }
        }
        QThread::usleep(static_cast<unsigned long>(qMax(pollInterval, 0)));
    }
}
