#pragma once

#include "USBFtdiIEmulatedUnit.h"
#include "USBFtdiLineSettings.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// An FTDI USB bridge as the host's USB stack meets it: USB descriptors, the
// vendor control requests, the configuration memory and the bulk endpoints of
// each channel. UsbTestbed puts it on the emulated bus; this class is the chip.
//
// Bulk in: what the unit behind a channel sends reaches the chip at the line's
// speed (11 bit times per byte at 8E1, 10 without parity; no wire time in a
// FIFO bit mode) and goes to the host in packets of the endpoint's size, each
// starting with the two modem-status bytes. A packet goes out as soon as it is
// full; less than a packet waits until the latency timer expires, and then goes
// out as a short packet (only the status bytes when nothing waits), which ends
// the host's transfer.
//
// Bulk out: bytes reach the unit when the host has set up the line the unit
// expects (USBFtdiIEmulatedUnit::acceptsLine); otherwise they are lost.
//
// Thread-safe: the testbed calls it from its worker thread, tests from theirs.
class UsbFtdiChip
{
public:
    enum Product : quint16 {
        FT232R = 0x6001,
        FT2232H = 0x6010,
        FT232H = 0x6014,
        FTX = 0x6015,
    };

    struct Spec
    {
        quint16 product = FT232R;
        QByteArray manufacturer = "FTDI";
        QByteArray description;
        QByteArray serial;         // USB string; the configuration memory holds the same
        QByteArray programmedSerial; // configuration memory when it differs from serial
        bool blankEeprom = false;  // the configuration memory was never programmed
    };

    // A vendor request as the chip saw it.
    struct Request
    {
        quint8 requestType = 0;
        quint8 request = 0;
        quint16 value = 0;
        quint16 index = 0;
        quint16 length = 0;
    };

    explicit UsbFtdiChip(const Spec &spec);
    ~UsbFtdiChip();

    const Spec &spec() const { return m_spec; }
    int interfaceCount() const;
    int maxPacketSize() const;
    quint16 release() const; // bcdDevice
    bool isHighSpeed() const;
    // Device descriptor followed by the configuration descriptor, as sysfs shows them.
    QByteArray descriptors() const;
    QByteArray eepromImage() const;

    void attachUnit(int interfaceIndex, const std::shared_ptr<USBFtdiIEmulatedUnit> &pUnit);
    // Called when a unit pulls its own plug (an injected fault); the testbed takes the chip off the bus.
    void setUnplugHandler(std::function<void()> handler);

    // A control transfer on endpoint 0. IN requests fill data (at most length
    // bytes). Returns false for a request the chip stalls.
    bool control(const Request &request, QByteArray &data);
    // Host to chip on a bulk OUT endpoint.
    void bulkOut(quint8 endpoint, const QByteArray &bytes);
    // One bulk IN transfer of length bytes, submitted at submitNs: adds the
    // packets the chip sends by nowNs to received. True when the transfer has
    // ended; otherwise wakeNs tells when more may happen.
    bool bulkIn(quint8 endpoint, int length, qint64 nowNs, QByteArray &received, qint64 &wakeNs);
    // The interface an endpoint belongs to; -1 for none.
    int interfaceOf(quint8 endpoint) const;

    // What the tests look at.
    QVector<Request> requests() const;
    // Requests in words ("baud 0006 0001", "latency 2", …), optionally of one channel.
    QStringList requestLog(int interfaceIndex = -1) const;
    void clearLog();
    QByteArray hostBytes(int interfaceIndex) const;
    QByteArray unitBytes(int interfaceIndex) const;
    QByteArray lostBytes(int interfaceIndex) const;
    USBFtdiLineSettings line(int interfaceIndex) const;
    // The baud rate a divisor gives on this chip.
    quint32 baudFromDivisor(quint16 value, quint16 index) const;

    static qint64 nowNs();

private:
    struct Arrival
    {
        qint64 atNs;
        QByteArray bytes;
    };
    struct Channel;
    class Link;

    int channelOf(quint16 index) const;
    void unitSends(int interfaceIndex, const QByteArray &bytes);
    static QString describe(const Request &request, bool dual);

    Spec m_spec;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Channel>> m_channels;
    QVector<Request> m_requests;
    QByteArray m_eeprom;
    std::function<void()> m_unplugHandler;
};
