#pragma once

#include "DeviceDefaultCommRequest.h"
#include "DeviceISocket.h"
#include "FuzzSupport.h"

// A request of any valid shape, taken from the input: command byte, a shape
// byte (0x80 raw where allowed, 0x40 variable reply, data length in the low
// four bits), the data, and for a fixed reply its length. Status 0 accepts,
// anything else refuses. The id is the caller's, so a reply that names it
// matches again when the input is replayed.
class FuzzRequest : public DeviceDefaultCommRequest
{
public:
    FuzzRequest(int id, FuzzSupport::Input &input, bool rawAllowed)
        : m_id(id)
    {
        m_command = input.byte();
        const quint8 shape = input.byte();
        m_raw = rawAllowed && (shape & 0x80);
        m_variable = !m_raw && (shape & 0x40);
        m_data = input.take(shape & 0x0F);
        m_replyCount = m_raw || m_variable ? 0 : input.byte() % 64;
    }

    int getId() const override { return m_id; }
    bool isRaw() const override { return m_raw; }
    quint8 getCommand() const override { return m_command; }
    QByteArray getData() const override { return m_data; }
    DeviceResult checkStatus(quint8 status) const override
    {
        return status == 0 ? DeviceResult() : DeviceResult::failure(QStringLiteral("refused"));
    }
    int getExpectedReturnDataCount() const override { return m_replyCount; }
    bool hasVariableReturnData() const override { return m_variable; }
    // From a socket: a first byte that tells how many follow.
    DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) override
    {
        QByteArray reply = pSocket->read(1);
        reply += pSocket->read(quint8(reply.at(0)));
        setReturnData(reply);
        return DeviceResult();
    }
    // From a packet: anything but nothing.
    DeviceResult decodeReturnData(const QByteArray &data) override
    {
        if (data.isEmpty())
            return DeviceResult::failure(QStringLiteral("empty reply"));
        setReturnData(data);
        return DeviceResult();
    }

    // What a success must have left: a fixed reply of its length.
    bool replyFits() const { return m_raw || m_variable || getReturnData().size() == m_replyCount; }

private:
    int m_id;
    quint8 m_command = 0;
    QByteArray m_data;
    int m_replyCount = 0;
    bool m_raw = false;
    bool m_variable = false;
};
