/*
 * Carries a request that a protocol's worker thread has executed, with its result, to a receiver
 * as a Qt event. The receiver tells it apart from other events by EventType.
 */
#pragma once

#include "DeviceICommRequest.h"
#include "DeviceResult.h"

#include <QEvent>

#include <memory>

// A posted request has been executed by a protocol's worker thread.
class DeviceRequestEvent : public QEvent
{
public:
    // A fixed custom event number, so no other event type the receiver handles may use 1002.
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1002);

    DeviceRequestEvent(const std::shared_ptr<DeviceICommRequest> &pRequest, const DeviceResult &result)
        : QEvent(EventType), m_pRequest(pRequest), m_result(result)
    {
    }

    std::shared_ptr<DeviceICommRequest> getRequest() const { return m_pRequest; }
    DeviceResult getResult() const { return m_result; }

private:
    std::shared_ptr<DeviceICommRequest> m_pRequest;
    DeviceResult m_result;
};
