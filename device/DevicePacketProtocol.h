#pragma once

#include "DeviceIProtocol.h"

#include <QMap>
#include <QMutex>
#include <QThread>
#include <QVector>

// The framed protocol: requests and replies travel in type-0x05 packets that
// carry the request id, and the unit may send stream packets (0x07, 0x08) at
// any time. Layouts (little-endian):
//   0x05  05, id (32 bits), status or command, length (16 bits), payload
//   0x07  07, length (8 bits), payload
//   0x08  08, any byte, length (16 bits), bytes 0-3 again as a check, payload
//
// Concurrency: execute() runs in the caller's thread and reads the socket
// itself, as does the worker loop. Every socket transfer (a write, or one pass
// of the packet parser) happens under m_ioMutex, so the two never read at once
// and a packet is never split by another thread's bytes. Maps, queue, hooks
// and socket pointers are guarded by m_mutex. The mutexes are taken in the
// order m_ioMutex, then m_mutex.
class DevicePacketProtocol : public DeviceIProtocol, public QThread
{
public:
    static constexpr int ReplyTimeoutMs = 4000;

    DevicePacketProtocol();
    ~DevicePacketProtocol() override;

    // How long execute() waits for a reply; ReplyTimeoutMs unless a test shortens it.
    void setReplyTimeout(int milliseconds);

    void setPollInterval(int microseconds) override;
    bool isRunning() const override;
    void addStreamReceiver(int streamId, QObject *pReceiver) override;
    void removeStreamReceiver(int streamId) override;
    void setErrorReceiver(QObject *pReceiver) override;
    void setCompletionHandler(ICompletionHandler *pHandler) override;
    void setStreamReader(IStreamReader *pReader) override;
    void start() override;
    void stop() override;
    std::shared_ptr<DeviceISocket> getSocket() override;
    DeviceResult execute(const std::shared_ptr<DeviceICommRequest> &pRequest) override;
    void post(const std::shared_ptr<DeviceICommRequest> &pRequest, QObject *pReceiver) override;
    void clearQueue() override;
    bool isIdle() override;
    void waitUntilIdle() override;
    void setSocket(const std::shared_ptr<DeviceISocket> &pSocket) override;

protected:
    void run() override;

private:
    struct Packet
    {
        quint8 type = 0;
        int id = 0;
        quint8 status = 0;
        int length = 0;
        QByteArray payload;
    };

    void exchange(const std::shared_ptr<DeviceICommRequest> &pRequest, const std::shared_ptr<DeviceISocket> &pSocket);
    // Reads every packet the socket has waiting; throws a DeviceResult on failure.
    void parseAvailable(const std::shared_ptr<DeviceISocket> &pSocket);
    void readPacket(const std::shared_ptr<DeviceISocket> &pSocket);
    void route(const Packet &packet);
    void forget(int id);
    void startThread(const std::shared_ptr<DeviceISocket> &pSocket);

    QMutex m_mutex;
    QMutex m_ioMutex;
    bool m_stop = false;
    std::shared_ptr<DeviceISocket> m_pSocket;         // socket in use
    std::shared_ptr<DeviceISocket> m_pAssignedSocket; // set by setSocket
    QMap<int, QPointer<QObject>> m_streamReceivers;
    QPointer<QObject> m_pErrorReceiver;
    QVector<QueueEntry> m_queue; // new entries at the front, the worker takes the back
    QMap<int, std::shared_ptr<DeviceICommRequest>> m_pending;
    QByteArray m_currentPacketHeaderData;
    Packet m_currentPacket;
    QMap<int, Packet> m_received;
    int m_pollInterval = 5000;
    int m_replyTimeoutMs = ReplyTimeoutMs;
    ICompletionHandler *m_pCompletionHandler = nullptr;
    IStreamReader *m_pStreamReader = nullptr;
    bool m_readerTaken = false;
};
