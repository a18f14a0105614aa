#pragma once

#include "DeviceDefaultCommRequest.h"

// A request with a fixed shape for protocol tests: status 0 is success,
// anything else a failure naming the byte.
class TestRequest : public DeviceDefaultCommRequest
{
public:
    explicit TestRequest(quint8 command, const QByteArray &data = QByteArray(), int replyCount = 0, bool raw = false)
        : m_command(command), m_data(data), m_replyCount(replyCount), m_raw(raw)
    {
    }

    bool isRaw() const override { return m_raw; }
    quint8 getCommand() const override { return m_command; }
    QByteArray getData() const override { return m_data; }
    DeviceResult checkStatus(quint8 status) const override
    {
        return status == 0 ? DeviceResult() : DeviceResult::failure(QStringLiteral("refused %1").arg(status));
    }
    int getExpectedReturnDataCount() const override { return m_replyCount; }

private:
    quint8 m_command;
    QByteArray m_data;
    int m_replyCount;
    bool m_raw;
};
