#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// The calls the libftdi1 backend makes, one entry per library call, so that
// tests can stand in for the library and the USB bus behind it. Return values
// are the library's own: 0 or a count for success, a negative code for failure.
struct USBFtdiLibFtdiApi
{
    using Context = void *; // one libftdi1 context; null is none

    // What the bus tells about one attached device without opening it.
    struct UsbDevice
    {
        quint8 bus = 0;
        quint8 address = 0;      // changes when the device is plugged in again
        QVector<quint8> ports;   // port numbers from the root hub down
        quint16 vendorId = 0;
        quint16 productId = 0;
        quint16 release = 0;     // bcdDevice: tells the chip type
        bool highSpeed = false;
    };

    enum : int {
        ErrorAccess = -3,       // libusb: the device node is not ours to open
        ErrorBusy = -6,         // libusb: another program has claimed the interface
        ErrorDeviceGone = -1000 // the device is no longer on the bus
    };

    // Values in the library's own terms.
    enum : int { InterfaceAny = 0, InterfaceA = 1, InterfaceB = 2 };
    enum : int { Bits7 = 7, Bits8 = 8 };
    enum : int { StopBit1 = 0, StopBit15 = 1, StopBit2 = 2 };
    enum : int { ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4 };
    enum : int { FlowDisable = 0x0000, FlowRtsCts = 0x0100, FlowDtrDsr = 0x0200, FlowXonXoff = 0x0400 };

    // null when the library cannot start (no USB access at all)
    std::function<Context()> newContext;
    std::function<void(Context)> freeContext;
    std::function<QString(Context)> errorString;

    // Every FTDI device on the bus; the count or a negative code.
    std::function<int(Context, QVector<UsbDevice> &)> findDevices;
    // Product and serial strings read over USB: 0, or a negative libusb code
    // (ErrorAccess when we may not open the device).
    std::function<int(Context, const UsbDevice &, QByteArray &description, QByteArray &serial)> readStrings;
    // The same strings as the kernel shows them to every user; false when unknown.
    std::function<bool(const UsbDevice &, QByteArray &description, QByteArray &serial)> readKernelStrings;
    // Opens and closes the device once: 0, or a negative libusb code.
    std::function<int(Context, const UsbDevice &)> probeOpen;

    std::function<int(Context, int interfaceIndex)> setInterface;
    // Opens the device, moving the kernel's serial driver aside until close;
    // ErrorBusy when another program holds the channel.
    std::function<int(Context, const UsbDevice &)> open;
    std::function<int(Context)> close;
    std::function<void(Context, int readMs, int writeMs)> setUsbTimeouts;
    // What the chip has sent, up to size; 0 when nothing came within its latency time.
    std::function<int(Context, char *pBuffer, int size)> readData;
    std::function<int(Context, const char *pBuffer, int size)> writeData;
    std::function<int(Context)> flushReceive;
    std::function<int(Context)> flushTransmit;
    std::function<int(Context, int baudRate)> setBaudRate;
    std::function<int(Context, int bits, int stopBits, int parity)> setLineProperty;
    std::function<int(Context, int flowControl)> setFlowControl;
    std::function<int(Context, quint8 xon, quint8 xoff)> setFlowControlXonXoff;
    std::function<int(Context, quint8 mask, quint8 mode)> setBitMode;
    std::function<int(Context, quint8 milliseconds)> setLatencyTimer;
    std::function<int(Context, unsigned size)> setReadChunkSize;
    std::function<int(Context, unsigned size)> setWriteChunkSize;
    std::function<int(Context, quint16 &status)> pollModemStatus;
    std::function<int(Context)> readEeprom;
    std::function<int(Context)> decodeEeprom;
    std::function<int(Context, QByteArray &description, QByteArray &serial)> eepromStrings;

    // The monotonic clock, in milliseconds, that reads wait against.
    std::function<qint64()> msecsNow;

    // The table bound to the system's libftdi1; null when the program was built without it.
    static std::shared_ptr<const USBFtdiLibFtdiApi> system();
};
