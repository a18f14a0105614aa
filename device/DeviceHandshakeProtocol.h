#pragma once

#include "DeviceQueuedProtocol.h"

// The command exchange the units speak: command byte, acknowledgement, data,
// second acknowledgement, reply. No framing and no ids: correctness rests on
// strict alternation and on the socket's read time-outs. The mutex is held for
// a whole exchange, so posted and direct requests never interleave on the wire.
class DeviceHandshakeProtocol : public DeviceQueuedProtocol
{
public:
    DeviceHandshakeProtocol();
    ~DeviceHandshakeProtocol() override;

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

private:
    void exchange(DeviceICommRequest *pRequest);
    void consumeStaleInput();
    void readAcknowledgement(DeviceICommRequest &request);
};
