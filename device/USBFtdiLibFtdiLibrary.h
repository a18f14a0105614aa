#pragma once

#include "USBFtdiILibrary.h"
#include "USBFtdiLibFtdiApi.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// The FTDI library of real units on Linux, built on libftdi1 (through the call
// table USBFtdiLibFtdiApi). It lists and drives the same records the emulated
// bus does:
// - one list entry per channel of every FT232R, FT2232H, FT232H and X-series
//   bridge; a dual chip lists channel A and B with the letter after the serial
//   number and " A" / " B" after the description, at location base+1 / base+2;
// - reads wait until the count arrives or the read time-out expires, and bytes
//   fetched early wait in our own receive queue;
// - a bridge we may not open is still listed with the identity the kernel shows,
//   and opening it fails with words on how to grant the permission; a bridge
//   another program has open fails with words saying so.
class USBFtdiLibFtdiLibrary : public USBFtdiILibrary
{
public:
    explicit USBFtdiLibFtdiLibrary(std::shared_ptr<const USBFtdiLibFtdiApi> pApi);
    ~USBFtdiLibFtdiLibrary() override;

    // Installs the backend on the system's libftdi1 as the process-wide library;
    // false (and nothing changes) when the program was built without it.
    static bool installSystem();

    // The location id of a chip from where it is plugged in: bus in the top byte,
    // then one nibble per port from the root hub; the low nibble stays free for
    // the channel.
    static quint32 locationBase(quint8 bus, const QVector<quint8> &ports);
    // The chip type from the device's release number (bcdDevice).
    static quint32 chipTypeFromRelease(quint16 release);
    // What a user reads when a unit cannot be opened for lack of permission.
    static QString permissionText(quint8 bus, const QVector<quint8> &ports);
    // What a user reads when another program (or another window) has the unit open.
    static QString inUseText(quint8 bus, const QVector<quint8> &ports);

    QString openFailureText(int deviceNumber) const override;

    quint32 createDeviceInfoList(quint32 &count) override;
    quint32 getDeviceInfoList(QVector<USBFtdiListEntry> &entries) override;
    quint32 open(int deviceNumber, Handle &handle) override;
    quint32 close(Handle handle) override;
    quint32 read(Handle handle, char *pBuffer, quint32 count, quint32 &bytesRead) override;
    quint32 write(Handle handle, const char *pBuffer, quint32 count, quint32 &bytesWritten) override;
    quint32 getQueueStatus(Handle handle, quint32 &rxBytes) override;
    quint32 getStatus(Handle handle, quint32 &rxBytes, quint32 &txBytes, quint32 &eventStatus) override;
    quint32 purge(Handle handle, quint32 mask) override;
    quint32 setBaudRate(Handle handle, quint32 baudRate) override;
    quint32 setDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity) override;
    quint32 setFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff) override;
    quint32 setBitMode(Handle handle, quint8 mask, quint8 mode) override;
    quint32 setLatencyTimer(Handle handle, quint8 milliseconds) override;
    quint32 setUSBParameters(Handle handle, quint32 inTransferSize, quint32 outTransferSize) override;
    quint32 setTimeouts(Handle handle, quint32 readMs, quint32 writeMs) override;
    quint32 getDeviceInfo(Handle handle, quint32 &type, quint32 &id, QByteArray &serialNumber,
                          QByteArray &description) override;
    quint32 eeRead(Handle handle, ProgramData &data) override;
    quint32 eepromRead(Handle handle, const EepromHeader &header, QByteArray &serialNumber) override;
    quint32 release(Handle handle) override;

private:
    struct Listed;
    struct Open;

    std::shared_ptr<Open> find(Handle handle) const;
    // Runs one call on an open handle under its lock; InvalidHandle when closed.
    quint32 withOpen(Handle handle, const std::function<quint32(Open &)> &call);
    // Moves what the chip has sent into the handle's receive queue.
    quint32 fetch(Open &open, int size);
    quint32 readSerialFromEeprom(Open &open, QByteArray &serial, QByteArray *pDescription);
    void listStrings(const USBFtdiLibFtdiApi::UsbDevice &device, QByteArray &description, QByteArray &serial,
                     bool &accessDenied);

    std::shared_ptr<const USBFtdiLibFtdiApi> m_pApi;

    // std::mutex rather than QMutex: ThreadSanitizer follows its hand-overs between threads
    std::mutex m_listMutex;
    USBFtdiLibFtdiApi::Context m_listContext = nullptr;
    struct CachedStrings
    {
        QByteArray description;
        QByteArray serial;
    };
    QHash<quint16, CachedStrings> m_stringCache; // by bus and address

    mutable std::mutex m_mutex;
    QVector<Listed> m_listed;
    QHash<int, QString> m_openFailures;
    QHash<Handle, std::shared_ptr<Open>> m_open;
    Handle m_nextHandle = 1;
};
