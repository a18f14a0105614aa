#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class DeviceISocket;

// One attached unit and its transport channels (sockets); the first socket is
// the primary one that carries the command exchange.
class Device
{
public:
    using SocketList = QList<std::shared_ptr<DeviceISocket>>;

    Device() = default;
    Device(int usbId, const QString &serialNumber, const QString &description);
    Device(const Device &) = default;
    Device &operator=(const Device &) = default;
    virtual ~Device() = default;

    virtual void releaseAll() = 0;
    virtual void purgeAll() = 0;
    virtual void purgeSecondary() = 0;
    virtual void closeAll() = 0;
    virtual SocketList getSockets() const = 0;
    virtual std::shared_ptr<DeviceISocket> getSocket(int index) const = 0;
    virtual std::shared_ptr<DeviceISocket> getPrimarySocket() const = 0;
    virtual SocketList getSecondarySockets() const = 0;
    virtual void setDefaultTimeoutsAll() = 0;
    virtual void restoreDefaultTimeoutsAll() = 0;

    int getUsbId() const { return m_usbId; }
    QString getSerialNumber() const { return m_serialNumber; }
    QString getDescription() const { return m_description; }

    // (product number, variant number) parsed from the serial number.
    QPair<int, int> getSerialInfo() const;
    // (0, 0) until the application has read the version from the unit.
    QPair<int, int> getFirmwareVersion() const { return m_firmwareVersion; }
    void setFirmwareVersion(const QPair<int, int> &version)
    {
        m_firmwareVersion = version;
        m_firmwareKnown = true;
    }
    // False until setFirmwareVersion(), and again after clearFirmwareVersion():
    // nothing may be chosen by a version that was never read.
    bool isFirmwareVersionKnown() const { return m_firmwareKnown; }
    void clearFirmwareVersion()
    {
        m_firmwareVersion = qMakePair(0, 0);
        m_firmwareKnown = false;
    }

    // Units of this maker carry serial numbers starting with "VK".
    bool isOwnDevice() const;

    // The same unit: usb id, serial number and description (not the firmware).
    bool operator==(const Device &other) const;
    bool operator!=(const Device &other) const { return !(*this == other); }

private:
    int m_usbId = 0;
    QString m_serialNumber;
    QString m_description;
    QPair<int, int> m_firmwareVersion{0, 0};
    bool m_firmwareKnown = false;
};
