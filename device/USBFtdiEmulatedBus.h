#pragma once

#include "USBFtdiIEmulatedUnit.h"
#include "USBFtdiILibrary.h"
#include "USBFtdiLineSettings.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A bus of virtual FTDI chips in place of the driver library, for tests and
// for the demo mode. Install it with USBFtdiLibrary::setCurrent().
//
// Chips: addChip() with chip type, ID, location id, listed serial number and
// description, and the serial programmed in the configuration memory. An
// FT2232H has channels A (0) and B (1), listed with the channel letter after
// the serial number and " A" / " B" after the description, at location ids
// base+1 and base+2; every other chip has channel 0 only.
//
// Units: attachUnit() puts a unit behind a channel. Bytes the host writes go to
// the unit when the host configured the line the unit expects (otherwise they
// are lost, and logged as such); the unit answers into the channel's receive
// queue. A read returns what is queued up to the count asked, at once: fewer
// bytes queued is a short read, the virtual time-out. With Timing::Realistic
// the bus also spends the wire time (11 bits per byte at the baud rate), the
// latency timer at each turnaround and the read time-out on a short read.
// wireTimeNs() adds up that time in either mode.
//
// Wire log: every configuration call ("SetBaudRate(500000)", see calls()) and
// every byte in both directions, per chip and channel.
//
// Faults: failNextCall() makes the next call of a kind fail with a status;
// limitNextRead() makes the next read move fewer bytes than queued (the rest
// stays queued); queueToHost() puts bytes in the receive queue as if the unit
// sent them; unplug() makes the chip vanish from the list and every later call
// on its handles fail with "Communication error" (close still succeeds).
//
// Thread-safe. Units are called without the bus lock held.
class USBFtdiEmulatedBus : public USBFtdiILibrary
{
public:
    struct Chip
    {
        quint32 type = ChipFT232R;
        quint32 id = 0x04036001;
        quint32 locationId = 0;
        QByteArray serialNumber;     // without the channel letter
        QByteArray description;      // without the channel suffix
        QByteArray programmedSerial; // serial in the configuration memory; serialNumber when empty
        quint32 flags = 0;
        quint32 listedChannels = 0x3; // bit per channel that appears in the device list
    };

    enum class Call {
        CreateDeviceInfoList, GetDeviceInfoList, Open, Close, Read, Write, GetQueueStatus, GetStatus, Purge,
        SetBaudRate, SetDataCharacteristics, SetFlowControl, SetBitMode, SetLatencyTimer, SetUSBParameters,
        SetTimeouts, GetDeviceInfo, EERead, EEPROMRead, Release,
    };

    enum class Timing { Instant, Realistic };

    struct LogEntry
    {
        enum Kind { Call, HostToUnit, UnitToHost, Lost };
        Kind kind = Call;
        int chip = -1;
        int channel = 0;
        QString call;     // for Call entries
        QByteArray bytes; // for the byte entries
    };

    USBFtdiEmulatedBus();
    ~USBFtdiEmulatedBus() override;

    int addChip(const Chip &chip);
    int chipCount() const;
    static int channelCount(quint32 chipType);
    void attachUnit(int chip, int channel, const std::shared_ptr<USBFtdiIEmulatedUnit> &pUnit);
    std::shared_ptr<USBFtdiIEmulatedUnit> getUnit(int chip, int channel) const;

    void unplug(int chip);
    void replug(int chip);
    bool isPlugged(int chip) const;

    void setTiming(Timing timing);
    qint64 wireTimeNs() const;

    void failNextCall(Call call, quint32 status, int chip = -1, int channel = -1);
    void limitNextRead(int chip, int channel, int maxBytes);
    void queueToHost(int chip, int channel, const QByteArray &bytes);

    QVector<LogEntry> log() const;
    void clearLog();
    QStringList calls(int chip, int channel = 0) const;
    QByteArray hostBytes(int chip, int channel = 0) const;
    QByteArray unitBytes(int chip, int channel = 0) const;
    QByteArray lostBytes(int chip, int channel = 0) const;
    // The settings of the channel's most recent handle.
    USBFtdiLineSettings lineSettings(int chip, int channel = 0) const;
    int openHandleCount() const;

    // USBFtdiILibrary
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
    struct ChipState;
    struct HandleState;
    class ChannelLink;

    struct Listed
    {
        int chip;
        int channel;
    };

    QVector<Listed> listedChannels() const;
    USBFtdiListEntry entryFor(int chip, int channel) const;
    bool takeFailure(Call call, int chip, int channel, quint32 &status);
    // Looks up a usable handle; fills status with the reason when there is none.
    HandleState *lookup(Handle handle, Call call, quint32 &status);
    void logCall(int chip, int channel, const QString &text);
    void logBytes(LogEntry::Kind kind, int chip, int channel, const QByteArray &bytes);
    void unitSends(int chip, int channel, const QByteArray &bytes);
    qint64 byteTimeNs(const USBFtdiLineSettings &line, int bytes) const;
    void spend(qint64 ns);
    // A configuration call: find the handle, log the call, apply it.
    quint32 configure(Handle handle, Call call, const QString &text, const std::function<void(HandleState &)> &apply);

    mutable std::mutex m_mutex; // a standard mutex, so ThreadSanitizer sees every hand-over
    std::vector<std::unique_ptr<ChipState>> m_chips;
    QHash<Handle, std::shared_ptr<HandleState>> m_handles;
    Handle m_nextHandle = 0x100;
    struct PendingFailure
    {
        Call call;
        quint32 status;
        int chip;
        int channel;
    };
    QVector<PendingFailure> m_failures;
    QVector<LogEntry> m_log;
    Timing m_timing = Timing::Instant;
    std::atomic<qint64> m_wireTimeNs{0};
};
