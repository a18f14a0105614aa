#pragma once

#include "DeviceICommRequest.h"
#include "DeviceResult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class DeviceISocket;

// Runs the command exchange of one socket, synchronously (execute) or through
// an optional worker thread (post).
class DeviceIProtocol
{
public:
    // A request posted for the worker thread.
    struct QueueEntry
    {
        int id = 0;
        std::shared_ptr<DeviceICommRequest> pRequest;
        QPointer<QObject> pReceiver; // becomes null when the receiver is destroyed
        DeviceResult result;         // filled in before a completion handler sees the entry
    };

    // Replaces event posting of the packet worker loop (called in the worker thread).
    class ICompletionHandler
    {
    public:
        virtual ~ICompletionHandler() = default;
        virtual void requestDone(const QueueEntry &entry) = 0;
        virtual void packetError(const DeviceResult &result, QObject *pErrorReceiver) = 0;
        virtual void streamData(int id, const QByteArray &data) = 0;
        virtual bool isStream(int id) = 0;
    };

    // Replaces the packet parser of the worker loop; reads raw data itself.
    class IStreamReader
    {
    public:
        virtual ~IStreamReader() = default;
        // Throws a DeviceResult on failure.
        virtual void read(const std::shared_ptr<DeviceISocket> &pSocket) = 0;
    };

    virtual ~DeviceIProtocol() = default;

    virtual void setPollInterval(int microseconds) = 0;
    virtual bool isRunning() const = 0;
    virtual void addStreamReceiver(int streamId, QObject *pReceiver) = 0;
    virtual void removeStreamReceiver(int streamId) = 0;
    virtual void setErrorReceiver(QObject *pReceiver) = 0;
    virtual void setCompletionHandler(ICompletionHandler *pHandler) = 0;
    virtual void setStreamReader(IStreamReader *pReader) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::shared_ptr<DeviceISocket> getSocket() = 0;
    // Synchronous, in the caller's thread; never throws.
    virtual DeviceResult execute(const std::shared_ptr<DeviceICommRequest> &pRequest) = 0;
    // Queues for the worker thread; a DeviceRequestEvent goes to pReceiver when done.
    virtual void post(const std::shared_ptr<DeviceICommRequest> &pRequest, QObject *pReceiver) = 0;
    virtual void clearQueue() = 0;
    virtual bool isIdle() = 0;
    virtual void waitUntilIdle() = 0;
    // An empty pointer detaches the protocol.
    virtual void setSocket(const std::shared_ptr<DeviceISocket> &pSocket) = 0;
};
