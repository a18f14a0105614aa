#pragma once

#include "Device.h"
#include "DeviceICommRequest.h"
#include "DeviceIProtocol.h"
#include "DeviceResult.h"

#include <QObject>

#include <memory>

class DeviceDriverPrivate;

// Holds at most one open device and one protocol per socket index, and
// executes requests through them. Used from the GUI thread only.
class DeviceDriver : public QObject
{
    Q_OBJECT

public:
    explicit DeviceDriver(QObject *pParent = nullptr);
    ~DeviceDriver() override;

    DeviceResult open(const std::shared_ptr<Device> &pDevice, int baudRate);
    void close();
    std::shared_ptr<Device> getDevice() const;
    // Code 1 without an open device, otherwise the primary socket's status.
    DeviceResult checkConnection();
    void purge();
    // Blocks in the caller's thread for one whole exchange.
    DeviceResult execute(int socketIndex, const std::shared_ptr<DeviceICommRequest> &pRequest);
    void setProtocol(const std::shared_ptr<DeviceIProtocol> &pProtocol, int socketIndex);

    int getProtocolCount() const;
    std::shared_ptr<DeviceIProtocol> getProtocol(int socketIndex) const;

private:
    std::unique_ptr<DeviceDriverPrivate> m_pPrivate;
};
