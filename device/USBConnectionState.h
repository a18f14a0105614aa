#pragma once

#include "DeviceDriver.h"
#include "DeviceITraits.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <memory>

// Watches the USB bus for the maker's units, keeps the list of usable ones,
// and opens and closes the chosen unit through the program's one driver.
class USBConnectionState : public QObject
{
    Q_OBJECT

public:
    enum ProtocolKind {
        PacketProtocol = 0,
        HandshakeProtocol = 1, // what the units of the present families speak
    };

    static constexpr int PollIntervalMs = 2000;
    // The units' serial line speed; "Connect" opens them at it.
    static constexpr int UnitBaudRate = 500000;

    explicit USBConnectionState(int protocolKind, QObject *pParent = nullptr);
    ~USBConnectionState() override;

    void setTraits(const std::shared_ptr<DeviceITraits> &pTraits);
    void startWatching();

    DeviceResult connect(const std::shared_ptr<Device> &pDevice, int baudRate);
    void disconnect();
    bool isConnected() const;
    bool isConnectedDevice(const std::shared_ptr<Device> &pDevice) const;
    std::shared_ptr<Device> getDevice() const;
    QList<std::shared_ptr<Device>> getAvailableDevices() const;
    DeviceDriver &getDriver() { return m_driver; }

    QPair<int, int> getConnectedProduct() const { return m_connectedProduct; }
    QPair<int, int> getConnectedFirmware() const { return m_connectedFirmware; }

signals:
    void connectionStatusChanged();
    void availableDevicesChanged();

public slots:
    void onTimeout();

private:
    DeviceDriver m_driver;
    QTimer m_timer;
    QPair<int, int> m_connectedProduct{0, 0};
    QPair<int, int> m_connectedFirmware{0, 0};
    QList<std::shared_ptr<Device>> m_availableDevices;
    std::shared_ptr<DeviceITraits> m_pTraits;
};
