#pragma once

#include "USBFtdiIEmulatedUnit.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

// Byte-exchange engine of an emulated unit, driven by a command table.
//
// Handshake mode (the default), per command:
//   host: command byte         unit: first acknowledgement (status byte)
//   host: data (dataLength)    unit: second acknowledgement
//                              unit: reply
// A status other than 0x00, 0x5B or 0x5C refuses: the command ends there and
// no reply follows. A command without data has one acknowledgement, then its
// reply. A raw command takes its data silently and sends only its reply.
// Unknown command bytes are refused with status 1.
//
// Packet mode: each request arrives as one type-0x05 packet (05, id 32-bit LE,
// command, length 16-bit LE, data) and is answered by one type-0x05 packet with
// the same id, the final status byte and the reply as payload. Stream packets
// of types 0x07 and 0x08 can be sent at any time (sendStream07/08).
//
// Faults (injectFault) hit the n-th command counted since construction (1-based;
// commandCount() tells how many arrived so far), or the k-th arrival of one
// command byte: a status byte at either acknowledgement (the command is not
// carried out), a missing acknowledgement (no answer at all), an extra byte
// after the complete answer, an unplug of the chip, and in packet mode a
// corrupted packet type, a late reply (held back until releaseLateReplies() or
// the next request) and a reply payload one byte too long.
//
// Thread-safe: the engine locks its own mutex; subclasses take mutex() in
// their accessors. The bus calls receive() without holding its own lock.
class USBFtdiEmulatedUnit : public USBFtdiIEmulatedUnit
{
public:
    struct Answer
    {
        quint8 status = 0;
        QByteArray reply;
    };

    struct Command
    {
        bool raw = false;    // no acknowledgement; data taken silently
        int dataLength = 0;  // data bytes expected after the first acknowledgement
        quint8 ack = 0;      // first acknowledgement when accept is not set
        quint8 dataAck = 0;  // second acknowledgement when handle is not set
        QByteArray reply;    // reply when handle is not set
        // Decides the first acknowledgement of a command with data.
        std::function<quint8()> accept;
        // Carries the command out. Without data its status is the only
        // acknowledgement; with data it is the second one.
        std::function<Answer(const QByteArray &data)> handle;
    };

    struct Fault
    {
        enum Kind {
            Status,      // value replaces the acknowledgement ackNumber (1 or 2)
            MissingAck,  // no answer to the command
            ExtraByte,   // value follows the complete answer
            Unplug,      // the chip disappears when the command arrives
            CorruptType, // packet mode: the reply's type byte is value
            LateReply,   // packet mode: the reply is held back
            WrongLength, // packet mode: one byte too many in the reply payload
        };
        Kind kind = Status;
        int commandIndex = 0; // n-th command since construction; 0 to match by byte
        int commandByte = -1; // with occurrence: the occurrence-th arrival of this byte
        int occurrence = 1;
        quint8 value = 0;
        int ackNumber = 1;
    };

    static constexpr quint8 StatusUnknownCommand = 0x01;

    USBFtdiEmulatedUnit();

    void setCommand(quint8 commandByte, const Command &command);
    void removeCommand(quint8 commandByte);

    // The line the host must configure; bytes sent otherwise are lost.
    enum class Line {
        Serial8E1, // serial at the expected baud rate, 8 data bits, even parity, 1 stop bit
        SyncFifo,  // synchronous FIFO bit mode
        Any,       // a FIFO channel set up by the chip's configuration memory
    };
    void setExpectedLine(Line line, quint32 baudRate = 500000);
    bool acceptsLine(const USBFtdiLineSettings &line) const override;

    void setPacketMode(bool on);
    bool isPacketMode() const;

    void injectFault(const Fault &fault);
    void clearFaults();
    int commandCount() const;
    // Command bytes in the order they arrived.
    QByteArray commandLog() const;

    void releaseLateReplies();
    void sendStream07(const QByteArray &payload);
    // badCheck makes the check half of the header differ from the first half.
    void sendStream08(quint8 stream, const QByteArray &payload, bool badCheck = false);

    void receive(const QByteArray &bytes) override;

    static bool isAccepting(quint8 status);

protected:
    using Lock = std::lock_guard<std::recursive_mutex>;
    std::recursive_mutex &mutex() const { return m_mutex; }

private:
    enum class State { Idle, Data, PacketHeader, PacketPayload };

    bool takeFault(Fault::Kind kind, Fault *pFault = nullptr);
    void startCommand(quint8 commandByte);
    void finishData();
    void runPacket();
    void endCommand();
    void sendPacketReply(quint32 id, quint8 status, const QByteArray &payload);

    mutable std::recursive_mutex m_mutex;
    QHash<quint8, Command> m_commands;
    Line m_line = Line::Serial8E1;
    quint32 m_expectedBaudRate = 500000;
    bool m_packetMode = false;

    State m_state = State::Idle;
    quint8 m_command = 0;
    QByteArray m_data;
    int m_dataNeeded = 0;
    QByteArray m_packetHeader;
    QByteArray m_extraAfterAnswer;

    int m_commandCount = 0;
    QHash<int, int> m_arrivals; // command byte -> arrivals so far
    QByteArray m_commandLog;
    QList<Fault> m_faults;
    QList<Fault> m_activeFaults; // faults matched by the command being served
    QList<QByteArray> m_lateReplies;
};
