#pragma once

#include "DeviceIProtocol.h"

#include <QMutex>
#include <QThread>
#include <QVector>

// The command exchange the units speak: command byte, acknowledgement, data,
// second acknowledgement, reply. No framing and no ids: correctness rests on
// strict alternation and on the socket's read time-outs. The mutex is held for
// a whole exchange, so posted and direct requests never interleave on the wire.
class DeviceHandshakeProtocol : public DeviceIProtocol, public QThread
{
public:
    DeviceHandshakeProtocol();
    ~DeviceHandshakeProtocol() override;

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
    void exchange(DeviceICommRequest *pRequest);
    void consumeStaleInput();
    void readAcknowledgement(DeviceICommRequest &request);

    QMutex m_mutex;
    bool m_stop = false;
    std::shared_ptr<DeviceISocket> m_pSocket;         // socket in use
    std::shared_ptr<DeviceISocket> m_pAssignedSocket; // set by setSocket
    QVector<QueueEntry> m_queue; // new entries at the front, the worker takes the back
};
