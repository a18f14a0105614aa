#pragma once

#include "DeviceIProtocol.h"

#include <QThread>
#include <QVector>

#include <functional>
#include <mutex>

// What both protocols share: the socket they use, the queue of posted requests
// and the worker thread that serves it (QThread::run is the worker loop).
//
// Standard mutexes rather than QMutex: ThreadSanitizer sees their hand-overs,
// so the protocol tests run clean under it.
class DeviceQueuedProtocol : public DeviceIProtocol, public QThread
{
public:
    bool isRunning() const override;
    void stop() override;
    // The socket the next exchange uses.
    std::shared_ptr<DeviceISocket> getSocket() override;
    void post(const std::shared_ptr<DeviceICommRequest> &pRequest, QObject *pReceiver) override;
    void clearQueue() override;
    bool isIdle() override;
    void waitUntilIdle() override;
    // A clone of the socket (only the handle is shared); empty detaches, ends
    // the worker within 5 s and drops queued requests.
    void setSocket(const std::shared_ptr<DeviceISocket> &pSocket) override;

protected:
    using Lock = std::unique_lock<std::mutex>;

    // Starts the worker unless it runs, with the priority the protocol gives it.
    virtual void startWorker(const std::shared_ptr<DeviceISocket> &pSocket) = 0;
    // Readies a newly assigned socket (its time-outs); throws a DeviceResult.
    virtual void prepareSocket(DeviceISocket &socket) = 0;
    // The socket was removed and the worker has ended.
    virtual void detached() {}

    // Executes queued requests from the back (first in, first out) until the
    // queue is empty, calling done with each result. lock is held on entry and
    // on return. False when the socket went away or stop was asked.
    bool serveQueue(Lock &lock, const std::function<void(QueueEntry &)> &done);

    // Reads count bytes in pieces below 4096 bytes, the most one socket read
    // takes; throws the socket's failure.
    static QByteArray readChunked(DeviceISocket &socket, int count);

    std::mutex m_mutex; // guards everything below; held by the handshake for a whole exchange
    bool m_stop = false;
    std::shared_ptr<DeviceISocket> m_pSocket;         // socket in use
    std::shared_ptr<DeviceISocket> m_pAssignedSocket; // set by setSocket
    QVector<QueueEntry> m_queue; // new entries at the front, the worker takes the back
};
