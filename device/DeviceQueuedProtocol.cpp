/*
 * Provides the worker thread, request queue and socket handling that both protocols share. post
 * prepends entries and serveQueue takes them from the end, so requests run in posting order, each
 * through the subclass's execute. setSocket keeps a clone of the given socket; the worker copies
 * it into m_pSocket on every pass and ends once none is assigned. m_mutex guards the queue, the
 * socket pointers and m_stop.
 */
#include "DeviceQueuedProtocol.h"

#include "DeviceISocket.h"

#include <QDeadlineTimer>

bool DeviceQueuedProtocol::isRunning() const
{
    return QThread::isRunning();
}

// m_stop is read by the worker under m_mutex; it is reset after wait() so that a later start runs
// normally.
void DeviceQueuedProtocol::stop()
{
    if (!QThread::isRunning())
        return;
    {
        Lock lock(m_mutex);
        m_stop = true;
    }
    wait();
    Lock lock(m_mutex);
    m_stop = false;
}

std::shared_ptr<DeviceISocket> DeviceQueuedProtocol::getSocket()
{
    Lock lock(m_mutex);
    return m_pAssignedSocket;
}

void DeviceQueuedProtocol::post(const std::shared_ptr<DeviceICommRequest> &pRequest, QObject *pReceiver)
{
    QueueEntry entry;
    entry.id = pRequest->getId();
    entry.pRequest = pRequest;
    entry.pReceiver = pReceiver;
    startWorker(getSocket());
    Lock lock(m_mutex);
    // Prepending while serveQueue takes the last entry runs requests in the order they were
    // posted.
    m_queue.prepend(entry);
}

void DeviceQueuedProtocol::clearQueue()
{
    Lock lock(m_mutex);
    m_queue.clear();
}

bool DeviceQueuedProtocol::isIdle()
{
    // A stopped worker counts as idle even with entries still queued.
    if (!QThread::isRunning())
        return true;
    Lock lock(m_mutex);
    // An entry stays queued until its request has finished, so idle also means the last request is
    // done.
    return m_queue.isEmpty();
}

void DeviceQueuedProtocol::waitUntilIdle()
{
    while (!isIdle())
        QThread::msleep(1);
}

void DeviceQueuedProtocol::setSocket(const std::shared_ptr<DeviceISocket> &pSocket)
{
    std::shared_ptr<DeviceISocket> pAssigned;
    bool queued = false;
    {
        Lock lock(m_mutex);
        // The clone is what the worker and execute use; the caller keeps its own socket.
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
        detached();
        return;
    }
    try {
        prepareSocket(*pAssigned);
    } catch (const DeviceResult &) {
        // a failing channel is reported by the first exchange
    }
    // Requests posted before a socket was attached now get a worker to run them.
    if (queued)
        startWorker(pAssigned);
}

QByteArray DeviceQueuedProtocol::readChunked(DeviceISocket &socket, int count)
{
    constexpr int MaxReadChunk = 4095;
    QByteArray data;
    // Example: 10000 bytes are read as 4095, 4095 and 1810.
    while (data.size() < count)
        data += socket.read(qMin(count - data.size(), MaxReadChunk));
    return data;
}

// The lock is held on entry and on return, and released only while a request runs and its
// completion is delivered.
bool DeviceQueuedProtocol::serveQueue(Lock &lock, const std::function<void(QueueEntry &)> &done)
{
    while (!m_queue.isEmpty()) {
        QueueEntry entry = m_queue.last();
        m_pSocket = m_pAssignedSocket;
        if (!m_pSocket || m_stop)
            return false;
        lock.unlock();
        entry.result = execute(entry.pRequest);
        done(entry);
        lock.lock();
        // clearQueue may have emptied the queue while the request ran
        if (!m_queue.isEmpty() && m_queue.last().pRequest == entry.pRequest)
            m_queue.removeLast();
    }
    return true;
}
