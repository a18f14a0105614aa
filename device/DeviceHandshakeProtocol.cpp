#include "DeviceHandshakeProtocol.h"

#include "DeviceISocket.h"
#include "DeviceRequestEvent.h"
#include "ZoltAssert.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {
// One unbuffered read must stay below this many bytes.
constexpr int MaxReadChunk = 4095;
} // namespace

DeviceHandshakeProtocol::DeviceHandshakeProtocol() = default;

DeviceHandshakeProtocol::~DeviceHandshakeProtocol()
{
    // a running worker must not outlive its object
    stop();
    setSocket(nullptr);
}

void DeviceHandshakeProtocol::setPollInterval(int)
{
}

bool DeviceHandshakeProtocol::isRunning() const
{
    return QThread::isRunning();
}

void DeviceHandshakeProtocol::addStreamReceiver(int, QObject *)
{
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
    if (!QThread::isRunning())
        QThread::start(QThread::TimeCriticalPriority);
}

void DeviceHandshakeProtocol::stop()
{
    if (!QThread::isRunning())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    wait();
    QMutexLocker lock(&m_mutex);
    m_stop = false;
}

std::shared_ptr<DeviceISocket> DeviceHandshakeProtocol::getSocket()
{
    QMutexLocker lock(&m_mutex);
    // the socket of the next exchange, even before one has run
    return m_pAssignedSocket;
}

DeviceResult DeviceHandshakeProtocol::execute(const std::shared_ptr<DeviceICommRequest> &pRequest)
{
    QMutexLocker lock(&m_mutex);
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

    consumeStaleInput();

    // command byte
    m_pSocket->writeByte(pRequest->getCommand());

    if (pRequest->isRaw()) {
        m_pSocket->write(pRequest->getData());
        ZOLT_ASSERT(pRequest->getExpectedReturnDataCount() == 0, "src\\DeviceHandshakeProtocol");
        return;
    }

    readAcknowledgement(*pRequest);
    // second acknowledgement only follows data that was sent
    if (m_pSocket->write(pRequest->getData()) > 0)
        readAcknowledgement(*pRequest);

    if (!pRequest->hasVariableReturnData()) {
        const int count = pRequest->getExpectedReturnDataCount();
        ZOLT_ASSERT(count < 4096, "src\\DeviceHandshakeProtocol");
        if (count > 0)
            pRequest->setReturnData(m_pSocket->read(count));
        return;
    }
    const DeviceResult result = pRequest->readReturnData(m_pSocket);
    if (!result.isSuccess())
        throw result;
}

void DeviceHandshakeProtocol::consumeStaleInput()
{
    if (m_pSocket->status().getArg1() == 0)
        return;
    const DeviceResult status = m_pSocket->status();
    if (!status.isSuccess())
        throw status;
    // the socket reads fewer than 4096 bytes at a time
    for (int left = status.getArg1(); left > 0; left -= MaxReadChunk)
        m_pSocket->read(qMin(left, MaxReadChunk));
    throw DeviceResult::failure(QStringLiteral("Unexpected received data."));
}

void DeviceHandshakeProtocol::readAcknowledgement(DeviceICommRequest &request)
{
    const QByteArray ack = m_pSocket->read(1);
    const DeviceResult result = request.checkStatus(quint8(ack.at(0)));
    if (!result.isSuccess())
        throw result;
}

void DeviceHandshakeProtocol::post(const std::shared_ptr<DeviceICommRequest> &pRequest, QObject *pReceiver)
{
    QueueEntry entry;
    entry.id = pRequest->getId();
    entry.pRequest = pRequest;
    entry.pReceiver = pReceiver;
    start();
    QMutexLocker lock(&m_mutex);
    m_queue.prepend(entry);
}

void DeviceHandshakeProtocol::clearQueue()
{
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
}

bool DeviceHandshakeProtocol::isIdle()
{
    if (!QThread::isRunning())
        return true;
    QMutexLocker lock(&m_mutex);
    return m_queue.isEmpty();
}

void DeviceHandshakeProtocol::waitUntilIdle()
{
    while (!isIdle())
        QThread::msleep(1);
}

void DeviceHandshakeProtocol::setSocket(const std::shared_ptr<DeviceISocket> &pSocket)
{
    std::shared_ptr<DeviceISocket> pAssigned;
    bool queued = false;
    {
        QMutexLocker lock(&m_mutex);
        m_pAssignedSocket = pSocket ? pSocket->clone() : nullptr;
        pAssigned = m_pAssignedSocket;
        queued = !m_queue.isEmpty();
        if (!pAssigned)
            m_pSocket.reset();
    }
    if (!pAssigned) {
        // the worker ends by itself once it sees no socket
        wait(QDeadlineTimer(5000));
        clearQueue();
        return;
    }
    try {
        pAssigned->setDefaultTimeouts();
    } catch (const DeviceResult &) {
        // a failing channel is reported by the first exchange
    }
    if (queued)
        start();
}

void DeviceHandshakeProtocol::run()
{
    for (;;) {
        QMutexLocker lock(&m_mutex);
        m_pSocket = m_pAssignedSocket;
        if (!m_pSocket || m_stop)
            return;
        if (m_queue.isEmpty()) {
            lock.unlock();
            QThread::msleep(2);
            continue;
        }
        while (!m_queue.isEmpty()) {
            const QueueEntry entry = m_queue.last();
            m_pSocket = m_pAssignedSocket;
            if (!m_pSocket || m_stop)
                return;
            lock.unlock();

            const DeviceResult result = execute(entry.pRequest);
            if (QObject *pReceiver = entry.pReceiver.data())
                QCoreApplication::postEvent(pReceiver, new DeviceRequestEvent(entry.pRequest, result));

            lock.relock();
            // clearQueue may have emptied the queue while the request ran
            if (!m_queue.isEmpty() && m_queue.last().pRequest == entry.pRequest)
                m_queue.removeLast();
        }
    }
}
