/*
 * Carries one stream's data and a result from a protocol's worker thread to the stream's receiver
 * as a posted Qt event; the event holds its own copies of both.
 */
#pragma once

#include "DeviceResult.h"

#include <QByteArray>
#include <QEvent>

// Unsolicited data of one stream, posted to the stream's receiver.
class DevicePacketStreamEvent : public QEvent
{
public:
    // Differs from the packet-error event's 1003, so a receiver can tell them apart by type().
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1001);

    DevicePacketStreamEvent(int streamId, const QByteArray &data, const DeviceResult &result)
        : QEvent(EventType), m_streamId(streamId), m_data(data), m_result(result)
    {
    }

    int getStreamId() const { return m_streamId; }
    QByteArray getData() const { return m_data; }
    DeviceResult getResult() const { return m_result; }

private:
    int m_streamId;
    QByteArray m_data;
    DeviceResult m_result;
};
