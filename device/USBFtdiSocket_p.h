#pragma once

// Helpers shared by the two FTDI socket classes.

#include "DeviceLogging.h"
#include "DeviceResult.h"
#include "USBFtdiILibrary.h"
#include "USBFtdiStatus.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace usbftdi {

// The driver handle, shared by a socket and its clones: closing one closes all.
struct SharedHandle
{
    std::atomic<USBFtdiILibrary::Handle> value{0};
};

// FIFO channel set-up, one record for the whole process.
struct FifoSettings
{
    quint8 latencyMs = 2;
    quint32 transferSize = 65536;
};
const FifoSettings &fifoSettings();

constexpr int DefaultTimeoutMs = 1000;

// Throws the status text of a failed driver call.
inline void check(quint32 status)
{
    if (status != USBFtdiStatus::Ok)
        throw USBFtdiStatus::toResult(status);
}

// The serial number programmed in the chip's configuration memory; empty for
// chip types that have none we know how to read.
QByteArray readProgrammedSerial(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle, quint32 chipType);

// Puts the channel into the state the units expect of a serial line.
void serialSetup(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle, int baudRate, int generation);

// FIFO set-up shared by the FIFO channel of a dual chip and its buffered socket.
void fifoChannelSetup(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle);

void logWire(int deviceNumber, const char *direction, const QByteArray &bytes);

} // namespace usbftdi
