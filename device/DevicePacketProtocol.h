#pragma once

#include "DeviceQueuedProtocol.h"

#include <QMap>

// The framed protocol: requests and replies travel in type-0x05 packets that
// carry the request id, and the unit may send stream packets (0x07, 0x08) at
// any time. Layouts (little-endian):
//   0x05  05, id (32 bits), status or command, length (16 bits), payload
//   0x07  07, length (8 bits), payload
//   0x08  08, any byte, length (16 bits), bytes 0-3 again as a check, payload
//
// Concurrency: execute() runs in the caller's thread and reads the socket
// itself, as does the worker loop. Every socket transfer (a write, or one pass
// of the packet parser) happens under m_ioMutex, a reading lock shared by both,
// so they never read at once and a packet is never split by another thread's
// bytes. Between passes a request waiting for its reply holds no lock, so
// several requests can be outstanding. Maps, queue, hooks and socket pointers
// are guarded by m_mutex. Lock order: m_ioMutex, then m_mutex.
class DevicePacketProtocol : public DeviceQueuedProtocol
{
public:
    static constexpr int ReplyTimeoutMs = 4000;

    DevicePacketProtocol();
    ~DevicePacketProtocol() override;

    // How long execute() waits for a reply; ReplyTimeoutMs unless a test shortens it.
    void setReplyTimeout(int milliseconds);

    void setPollInterval(int microseconds) override;
    void addStreamReceiver(int streamId, QObject *pReceiver) override;
    void removeStreamReceiver(int streamId) override;
    void setErrorReceiver(QObject *pReceiver) override;
    void setCompletionHandler(ICompletionHandler *pHandler) override;
    void setStreamReader(IStreamReader *pReader) override;
    void start() override;
    DeviceResult execute(const std::shared_ptr<DeviceICommRequest> &pRequest) override;

protected:
    void run() override;
    void startWorker(const std::shared_ptr<DeviceISocket> &pSocket) override;
    void prepareSocket(DeviceISocket &socket) override;
    void detached() override;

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

    std::mutex m_ioMutex;
    QMap<int, QPointer<QObject>> m_streamReceivers;
    QPointer<QObject> m_pErrorReceiver;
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
