#pragma once

#include "Device.h"
#include "DeviceIProtocol.h"

#include <QVector>

#include <memory>

class DeviceDriverPrivate
{
public:
    std::shared_ptr<Device> m_pDevice; // empty while no device is open
    QVector<std::shared_ptr<DeviceIProtocol>> m_protocols{1}; // one slot per socket index
};
