#pragma once

#include "DeviceResult.h"

#include <QByteArray>

#include <memory>

class DeviceISocket;

// One command to a unit: command byte, data, how to judge acknowledgements and
// how long the reply is.
class DeviceICommRequest
{
public:
    virtual ~DeviceICommRequest() = default;

    // Written without acknowledgement and without reply.
    virtual bool isRaw() const = 0;
    virtual quint8 getCommand() const = 0;
    virtual QByteArray getData() const = 0;
    virtual bool isKind(int kind) const = 0;
    virtual void setReturnData(const QByteArray &data) = 0;
    virtual QByteArray getReturnData() const = 0;
    // Turns a status or acknowledgement byte from the unit into a result.
    virtual DeviceResult checkStatus(quint8 status) const = 0;
    virtual int getExpectedReturnDataCount() const = 0;
    virtual bool hasVariableReturnData() const = 0;
    // Variable-length reply taken from a packet payload.
    virtual DeviceResult decodeReturnData(const QByteArray &data) = 0;
    // Variable-length reply read from the socket by the request itself.
    virtual DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) = 0;
    virtual int getId() const = 0;
    virtual void setResult(const DeviceResult &result) = 0;
    virtual bool isDone() const = 0;
    virtual DeviceResult getResult() const = 0;
    // A copy with a fresh id; empty for requests that are not copied.
    virtual std::shared_ptr<DeviceICommRequest> clone() const = 0;
};
