/*
 * Carries out the handshake exchange: command byte, one acknowledgement, optional data with a
 * second acknowledgement, then the reply. A request runs either directly through execute in the
 * caller's thread or from the queue in the worker loop that start or post launches. Each exchange
 * holds m_mutex and first copies the assigned socket into m_pSocket, so exchange and its helpers
 * use one socket throughout. Failures inside the exchange are thrown as DeviceResult and become
 * execute's return value.
 */
#include "DeviceHandshakeProtocol.h"

#include "DeviceISocket.h"
#include "DeviceRequestEvent.h"
#include "ZoltAssert.h"

#include <QCoreApplication>

DeviceHandshakeProtocol::DeviceHandshakeProtocol() = default;

DeviceHandshakeProtocol::~DeviceHandshakeProtocol()
{
    // a running worker must not outlive its object
    stop();
    // Detaching clears the queue and makes any worker that is still running leave its loop.
    setSocket(nullptr);
}

// The handshake worker sleeps a fixed 2 ms when idle, so a poll interval has nothing to change.
void DeviceHandshakeProtocol::setPollInterval(int)
{
}

void DeviceHandshakeProtocol::addStreamReceiver(int, QObject *)
{
    // Streams, error receivers, completion handlers and stream readers belong to the packet
    // protocol; this one only asserts when they are set.
    ZOLT_ASSERT(0, "src\\DeviceHandshakeProtocol");
}

void DeviceHandshakeProtocol::removeStreamReceiver(int)
{
    ZOLT_ASSERT(0, "src\\DeviceHandshakeProtocol");
}

void DeviceHandshakeProtocol::setErrorReceiver(QObject *)
{
    ZOLT_ASSERT(0, "src\\DeviceHandshakeProtocol");
}

void DeviceHandshakeProtocol::setCompletionHandler(ICompletionHandler *)
{
    ZOLT_ASSERT(0, "src\\DeviceHandshakeProtocol");
}

void DeviceHandshakeProtocol::setStreamReader(IStreamReader *)
{
    ZOLT_ASSERT(0, "src\\DeviceHandshakeProtocol");
}

void DeviceHandshakeProtocol::start()
{
    startWorker(nullptr);
}

void DeviceHandshakeProtocol::startWorker(const std::shared_ptr<DeviceISocket> &)
{
    // The socket argument is ignored: the worker always runs at TimeCriticalPriority, and nothing
    // happens if it is already running.
    if (!QThread::isRunning())
        QThread::start(QThread::TimeCriticalPriority);
}

void DeviceHandshakeProtocol::prepareSocket(DeviceISocket &socket)
{
    // Strict alternation depends on the socket's read time-outs, so attaching a socket applies the
    // defaults.
    socket.setDefaultTimeouts();
}

DeviceResult DeviceHandshakeProtocol::execute(const std::shared_ptr<DeviceICommRequest> &pRequest)
{
    Lock lock(m_mutex);
    // Taken under the lock so that a socket assigned or detached between exchanges is used from
    // the next exchange on.
    m_pSocket = m_pAssignedSocket;
    try {
        exchange(pRequest.get());
    } catch (const DeviceResult &result) {
        return result;
    }
    return DeviceResult();
}

void DeviceHandshakeProtocol::exchange(DeviceICommRequest *pRequest)
{
    if (!m_pSocket || !m_pSocket->isOpen())
        throw DeviceResult::failure(QStringLiteral("Device not open."));

    // Bytes already waiting would be read as the acknowledgement, so they are drained first and
    // the request fails.
    consumeStaleInput();

    // command byte
    m_pSocket->writeByte(pRequest->getCommand());

    // Raw requests get no acknowledgement and no reply, so the next exchange starts right after
    // the data is written.
    if (pRequest->isRaw()) {
        m_pSocket->write(pRequest->getData());
        ZOLT_ASSERT(pRequest->getExpectedReturnDataCount() == 0, "src\\DeviceHandshakeProtocol");
        return;
    }

    // The first acknowledgement answers the command byte and is judged by the request's own
    // checkStatus.
    readAcknowledgement(*pRequest);
    // second acknowledgement only follows data that was sent
    if (m_pSocket->write(pRequest->getData()) > 0)
        readAcknowledgement(*pRequest);

    // A fixed-length reply is read in one call; a count of 0 reads nothing and leaves the return
    // data unset.
    if (!pRequest->hasVariableReturnData()) {
        const int count = pRequest->getExpectedReturnDataCount();
        ZOLT_ASSERT(count < 4096, "src\\DeviceHandshakeProtocol");
        if (count > 0)
            pRequest->setReturnData(m_pSocket->read(count));
        return;
    }
    // A variable-length reply is read by the request itself from the same socket.
    const DeviceResult result = pRequest->readReturnData(m_pSocket);
    if (!result.isSuccess())
        throw result;
}

void DeviceHandshakeProtocol::consumeStaleInput()
{
    // arg1 of the status is the number of bytes in the receive queue; zero means the line is in
    // step.
    if (m_pSocket->status().getArg1() == 0)
        return;
    const DeviceResult status = m_pSocket->status();
    if (!status.isSuccess())
        throw status;
    // Exactly the reported number of bytes is drained, then the request still fails, so the caller
    // learns that the unit was out of step.
    readChunked(*m_pSocket, status.getArg1());
    throw DeviceResult::failure(QStringLiteral("Unexpected received data."));
}

void DeviceHandshakeProtocol::readAcknowledgement(DeviceICommRequest &request)
{
    const QByteArray ack = m_pSocket->read(1);
    const DeviceResult result = request.checkStatus(quint8(ack.at(0)));
    if (!result.isSuccess())
        throw result;
}

void DeviceHandshakeProtocol::run()
{
    // Ends when no socket is assigned or stop() is requested; with an empty queue it releases the
    // lock and polls again after 2 ms, otherwise it runs the queue and posts a DeviceRequestEvent
    // to each receiver that still exists.
    for (;;) {
        Lock lock(m_mutex);
        m_pSocket = m_pAssignedSocket;
        if (!m_pSocket || m_stop)
            return;
        if (m_queue.isEmpty()) {
            lock.unlock();
            QThread::msleep(2);
            continue;
        }
        const bool goOn = serveQueue(lock, [](QueueEntry &entry) {
            if (QObject *pReceiver = entry.pReceiver.data())
                QCoreApplication::postEvent(pReceiver, new DeviceRequestEvent(entry.pRequest, entry.result));
        });
        if (!goOn)
            return;
    }
}
