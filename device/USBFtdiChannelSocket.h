#pragma once

#include "DeviceISocket.h"

#include <memory>

namespace usbftdi {
struct SharedHandle;
}

// What both FTDI socket classes share: the driver handle (shared with clones,
// so closing one closes all), opening, closing, status, purge, writing and
// time-outs. Subclasses configure the channel and read.
class USBFtdiChannelSocket : public DeviceISocket
{
public:
    explicit USBFtdiChannelSocket(int deviceNumber);
    ~USBFtdiChannelSocket() override;

    quint64 getBytesReceived() const { return m_bytesReceived; }

    DeviceResult open(int baudRate) override;
    DeviceResult close() override;
    void releaseHandle() override;
    void setThreadPriority(int priority) override;
    int threadPriority() const override;
    int getDeviceNumber() const override;
    bool isOpen() const override;
    DeviceResult status() override;
    void purge() override;
    int writeByte(quint8 byte) override;
    int write(const QByteArray &data) override;
    void setDefaultTimeouts() override;
    void restoreDefaultTimeouts() override;

protected:
    // Sets the freshly opened channel up; throws a DeviceResult on failure.
    virtual void configure(quintptr handle, int baudRate) = 0;
    // Shares the handle and copies the common settings into a clone.
    void copyTo(USBFtdiChannelSocket &copy) const;

    quintptr handle() const;
    quintptr openHandle() const; // throws "Device not open" while closed
    // One driver read; returns the count moved.
    quint32 readSome(quintptr handle, char *pBuffer, int count);

    quint64 m_bytesReceived = 0;

private:
    int m_deviceNumber;
    std::shared_ptr<usbftdi::SharedHandle> m_pHandle;
    int m_threadPriority;
};
