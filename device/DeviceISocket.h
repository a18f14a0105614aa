#pragma once

#include "DeviceResult.h"

#include <QByteArray>

#include <memory>

// One transport channel of a unit. Transfers throw a DeviceResult on failure;
// open and close return theirs.
class DeviceISocket
{
public:
    virtual ~DeviceISocket() = default;

    // A new socket of the same class, same settings, same open driver handle.
    virtual std::shared_ptr<DeviceISocket> clone() const = 0;
    virtual DeviceResult open(int baudRate) = 0;
    virtual DeviceResult close() = 0;
    virtual void releaseHandle() = 0;
    virtual void setThreadPriority(int priority) = 0;
    virtual int threadPriority() const = 0; // a QThread::Priority value
    virtual int getDeviceNumber() const = 0;
    virtual bool isOpen() const = 0;
    // Code 1 when closed; on success arg1 = receive-queue bytes, arg2 = transmit-queue bytes.
    virtual DeviceResult status() = 0;
    virtual void purge() = 0;
    virtual int writeByte(quint8 byte) = 0;
    virtual int write(const QByteArray &data) = 0;
    virtual QByteArray read(int count) = 0;
    virtual void read(char *pBuffer, int count) = 0;
    // Appends waiting bytes to array without letting it grow beyond limit bytes.
    virtual void readAvailable(QByteArray &array, int limit) = 0;
    virtual int bytesAvailable() = 0;
    virtual void setDefaultTimeouts() = 0;
    virtual void restoreDefaultTimeouts() = 0;
    virtual void setBlockSize(int size) = 0;
};
