#pragma once

#include "Device.h"

#include <QList>

#include <memory>

// A unit attached through an FTDI USB bridge, one socket per chip channel.
class USBFtdiDevice : public Device
{
public:
    // USB id of the dual-channel chip: its channels share a location.
    static constexpr quint32 DualChannelUsbId = 0x04036010;

    USBFtdiDevice(int usbId, const QString &serialNumber, const QString &description, const SocketList &sockets);

    // Reads the FTDI device list: one device per chip. With ownOnly only the
    // maker's own units (serial numbers starting with "VK").
    static QList<std::shared_ptr<Device>> getAvailableDevices(bool ownOnly);

    std::shared_ptr<USBFtdiDevice> clone() const;

    void releaseAll() override;
    void purgeAll() override;
    void purgeSecondary() override;
    void closeAll() override;
    SocketList getSockets() const override;
    std::shared_ptr<DeviceISocket> getSocket(int index) const override;
    std::shared_ptr<DeviceISocket> getPrimarySocket() const override;
    SocketList getSecondarySockets() const override;
    void setDefaultTimeoutsAll() override;
    void restoreDefaultTimeoutsAll() override;

private:
    SocketList m_sockets; // in channel order; the first is the primary socket
};
