#pragma once

#include "DeviceResult.h"

#include <QEvent>

// The packet stream failed in a protocol's worker thread; the socket is closed.
class DevicePacketErrorEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1003);

    DevicePacketErrorEvent(int id, const DeviceResult &result)
        : QEvent(EventType), m_id(id), m_result(result)
    {
    }

    int getId() const { return m_id; }
    DeviceResult getResult() const { return m_result; }

private:
    int m_id;
    DeviceResult m_result;
};
