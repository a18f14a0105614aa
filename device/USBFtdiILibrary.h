#pragma once

#include "USBFtdiListEntry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The FTDI driver library as this program uses it. Every call returns a
// USBFtdiStatus value; reads and writes report the count actually moved, and a
// short count means the read or write time-out expired.
class USBFtdiILibrary
{
public:
    using Handle = quintptr; // 0 is no handle

    enum ChipType : quint32 {
        ChipFT232R = 5,
        ChipFT2232H = 6,
        ChipFT232H = 8,
        ChipFTX = 9,
    };

    enum : quint32 {
        PurgeRx = 1,
        PurgeTx = 2,
    };

    enum : quint8 {
        BitModeReset = 0x00,
        BitModeSyncFifo = 0x40,
        Bits8 = 8,
        StopBits1 = 0,
        ParityNone = 0,
        ParityEven = 2,
    };

    enum : quint16 {
        FlowNone = 0x0000,
        FlowRtsCts = 0x0100,
    };

    // Request for the chip's program data (older configuration-memory call).
    // Signature words 0 and 0xFFFFFFFF; the structure version depends on the chip.
    struct ProgramData
    {
        quint32 signature1 = 0x00000000;
        quint32 signature2 = 0xFFFFFFFF;
        quint32 version = 0;
        QByteArray serialNumber;  // out
        QByteArray description;   // out
    };

    // Request header of the newer configuration-memory call.
    struct EepromHeader
    {
        quint32 deviceType = 0;
        quint32 structureSize = 0;
    };

    virtual ~USBFtdiILibrary() = default;

    virtual quint32 createDeviceInfoList(quint32 &count) = 0;
    virtual quint32 getDeviceInfoList(QVector<USBFtdiListEntry> &entries) = 0;
    virtual quint32 open(int deviceNumber, Handle &handle) = 0;
    virtual quint32 close(Handle handle) = 0;
    virtual quint32 read(Handle handle, char *pBuffer, quint32 count, quint32 &bytesRead) = 0;
    virtual quint32 write(Handle handle, const char *pBuffer, quint32 count, quint32 &bytesWritten) = 0;
    virtual quint32 getQueueStatus(Handle handle, quint32 &rxBytes) = 0;
    virtual quint32 getStatus(Handle handle, quint32 &rxBytes, quint32 &txBytes, quint32 &eventStatus) = 0;
    virtual quint32 purge(Handle handle, quint32 mask) = 0;
    virtual quint32 setBaudRate(Handle handle, quint32 baudRate) = 0;
    virtual quint32 setDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity) = 0;
    virtual quint32 setFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff) = 0;
    virtual quint32 setBitMode(Handle handle, quint8 mask, quint8 mode) = 0;
    virtual quint32 setLatencyTimer(Handle handle, quint8 milliseconds) = 0;
    virtual quint32 setUSBParameters(Handle handle, quint32 inTransferSize, quint32 outTransferSize) = 0;
    virtual quint32 setTimeouts(Handle handle, quint32 readMs, quint32 writeMs) = 0;
    virtual quint32 getDeviceInfo(Handle handle, quint32 &type, quint32 &id, QByteArray &serialNumber,
                                  QByteArray &description) = 0;
    virtual quint32 eeRead(Handle handle, ProgramData &data) = 0;
    virtual quint32 eepromRead(Handle handle, const EepromHeader &header, QByteArray &serialNumber) = 0;
    // The one-argument release call made before closing a handle for good.
    virtual quint32 release(Handle handle) = 0;

    // Why the last open() of this device number failed, in words for the user, when
    // the library knows more than its status says (a missing permission); else empty.
    virtual QString openFailureText(int deviceNumber) const
    {
        Q_UNUSED(deviceNumber);
        return QString();
    }
};
