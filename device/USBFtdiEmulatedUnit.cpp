/*
 * Emulates a unit behind an FTDI channel: bytes from the host go through receive(), a state
 * machine that persists across calls, so a command may arrive split over several writes. In byte
 * mode each byte in Idle starts a command, answered with an acknowledgement, then optional data, a
 * second acknowledgement and the reply. In packet mode the unit waits for an 8-byte request header
 * and answers with a reply packet carrying the same id. Injected faults are matched to each
 * arriving command, moved into m_activeFaults, consumed by takeFault() while the command runs, and
 * dropped by endCommand(). Public entry points take m_mutex; the private helpers run with it
 * already held.
 */
#include "USBFtdiEmulatedUnit.h"

#include <QtEndian>

namespace {
// Packet type bytes: 0x05 starts a host request and also heads each reply packet, 0x07 and 0x08
// head the unsolicited stream packets.
constexpr quint8 PacketRequest = 0x05;
constexpr quint8 PacketShortStream = 0x07;
constexpr quint8 PacketStream = 0x08;
constexpr int PacketHeaderSize = 8;
} // namespace

USBFtdiEmulatedUnit::USBFtdiEmulatedUnit() = default;

// Only these three status values let a command go on to its data or reply; any other value ends
// the command after that status byte.
bool USBFtdiEmulatedUnit::isAccepting(quint8 status)
{
    return status == 0x00 || status == 0x5B || status == 0x5C;
}

void USBFtdiEmulatedUnit::setCommand(quint8 commandByte, const Command &command)
{
    Lock lock(m_mutex);
    m_commands.insert(commandByte, command);
}

void USBFtdiEmulatedUnit::removeCommand(quint8 commandByte)
{
    Lock lock(m_mutex);
    m_commands.remove(commandByte);
}

void USBFtdiEmulatedUnit::setExpectedLine(Line line, quint32 baudRate)
{
    Lock lock(m_mutex);
    m_line = line;
    m_expectedBaudRate = baudRate;
}

bool USBFtdiEmulatedUnit::acceptsLine(const USBFtdiLineSettings &line) const
{
    Lock lock(m_mutex);
    switch (m_line) {
    case Line::Serial8E1: return line.isSerial8E1(m_expectedBaudRate);
    case Line::SyncFifo: return line.bitMode == 0x40;
    case Line::Any: return true;
    }
    return false;
}

// Resets the parser as well, so a half-received command or header from the other mode is not
// continued in the new one.
void USBFtdiEmulatedUnit::setPacketMode(bool on)
{
    Lock lock(m_mutex);
    m_packetMode = on;
    m_state = State::Idle;
    m_data.clear();
    m_packetHeader.clear();
}

bool USBFtdiEmulatedUnit::isPacketMode() const
{
    Lock lock(m_mutex);
    return m_packetMode;
}

void USBFtdiEmulatedUnit::injectFault(const Fault &fault)
{
    Lock lock(m_mutex);
    m_faults.append(fault);
}

void USBFtdiEmulatedUnit::clearFaults()
{
    Lock lock(m_mutex);
    m_faults.clear();
}

int USBFtdiEmulatedUnit::commandCount() const
{
    Lock lock(m_mutex);
    return m_commandCount;
}

QByteArray USBFtdiEmulatedUnit::commandLog() const
{
    Lock lock(m_mutex);
    return m_commandLog;
}

// Sends held reply packets in the order they were held and leaves the queue empty; runPacket()
// also flushes them before serving the next request.
void USBFtdiEmulatedUnit::releaseLateReplies()
{
    Lock lock(m_mutex);
    const QList<QByteArray> replies = m_lateReplies;
    m_lateReplies.clear();
    for (const QByteArray &reply : replies)
        sendToHost(reply);
}

// The packet is the type byte, one byte of payload size, then at most 255 payload bytes.
void USBFtdiEmulatedUnit::sendStream07(const QByteArray &payload)
{
    QByteArray packet;
    packet.append(char(PacketShortStream));
    packet.append(char(quint8(payload.size())));
    packet.append(payload.left(255));
    Lock lock(m_mutex);
    sendToHost(packet);
}

// Header: type, stream, 16-bit little-endian size, then bytes 4..7 repeat bytes 0..3 as a check.
// For stream 2 with 5 bytes it is 08 02 05 00 08 02 05 00; badCheck flips the low bit of byte 6 so
// the copy no longer matches.
void USBFtdiEmulatedUnit::sendStream08(quint8 stream, const QByteArray &payload, bool badCheck)
{
    QByteArray packet(PacketHeaderSize, '\0');
    packet[0] = char(PacketStream);
    packet[1] = char(stream);
    qToLittleEndian<quint16>(quint16(payload.size()), packet.data() + 2);
    for (int i = 0; i < 4; ++i)
        packet[4 + i] = packet[i];
    if (badCheck)
        packet[6] = char(packet[6] ^ 0x01);
    packet.append(payload);
    Lock lock(m_mutex);
    sendToHost(packet);
}

// Removes the first active fault of that kind, so each injected fault fires at most once.
bool USBFtdiEmulatedUnit::takeFault(Fault::Kind kind, Fault *pFault)
{
    for (int i = 0; i < m_activeFaults.count(); ++i) {
        if (m_activeFaults.at(i).kind == kind) {
            if (pFault)
                *pFault = m_activeFaults.at(i);
            m_activeFaults.removeAt(i);
            return true;
        }
    }
    return false;
}

void USBFtdiEmulatedUnit::receive(const QByteArray &bytes)
{
    Lock lock(m_mutex);
    for (const char c : bytes) {
        const quint8 byte = quint8(c);
        switch (m_state) {
        case State::Idle:
            // In Idle, packet mode skips every byte until a request type byte, while byte mode
            // treats every byte as a new command.
            if (m_packetMode) {
                // anything between packets is noise the unit skips
                if (byte == PacketRequest) {
                    m_packetHeader = QByteArray(1, c);
                    m_state = State::PacketHeader;
                }
            } else {
                startCommand(byte);
            }
            break;
        case State::Data:
            m_data.append(c);
            if (m_data.size() >= m_dataNeeded)
                finishData();
            break;
        case State::PacketHeader:
            m_packetHeader.append(c);
            if (m_packetHeader.size() == PacketHeaderSize) {
                // Request header layout: type at 0, id at 1..4, command byte at 5, payload size at
                // 6..7, little-endian.
                m_dataNeeded = qFromLittleEndian<quint16>(m_packetHeader.constData() + 6);
                m_data.clear();
                if (m_dataNeeded == 0)
                    runPacket();
                else
                    m_state = State::PacketPayload;
            }
            break;
        case State::PacketPayload:
            m_data.append(c);
            if (m_data.size() >= m_dataNeeded)
                runPacket();
            break;
        }
    }
}

// Matches the faults meant for the command that just arrived.
static void matchFaults(QList<USBFtdiEmulatedUnit::Fault> &faults, QList<USBFtdiEmulatedUnit::Fault> &active,
                        int index, int commandByte, int arrival)
{
    // Leftover active faults from the previous command are dropped first, so they never carry
    // over.
    active.clear();
    for (int i = 0; i < faults.count();) {
        const auto &fault = faults.at(i);
        // commandIndex above zero matches the nth command overall; otherwise the fault matches its
        // command byte on the nth arrival. Both counts start at 1 because the caller increments
        // before matching. Matched faults leave the pending list.
        const bool hit = fault.commandIndex > 0
            ? fault.commandIndex == index
            : (fault.commandByte == commandByte && fault.occurrence == arrival);
        if (hit)
            active.append(faults.takeAt(i));
        else
            ++i;
    }
}

void USBFtdiEmulatedUnit::startCommand(quint8 commandByte)
{
    m_command = commandByte;
    m_data.clear();
    m_commandLog.append(char(commandByte));
    matchFaults(m_faults, m_activeFaults, ++m_commandCount, commandByte, ++m_arrivals[commandByte]);

    // Unplug wins over MissingAck, which wins over Status. Both send nothing; MissingAck also
    // leaves the state at Idle, so the next byte starts a new command.
    if (takeFault(Fault::Unplug)) {
        m_activeFaults.clear();
        unplugSelf();
        return;
    }
    if (takeFault(Fault::MissingAck)) {
        m_activeFaults.clear();
        return;
    }

    Fault statusFault;
    const bool hasStatusFault = takeFault(Fault::Status, &statusFault);

    const auto it = m_commands.constFind(commandByte);
    // An unregistered command byte gets a single status byte, either StatusUnknownCommand or the
    // fault's value.
    if (it == m_commands.constEnd()) {
        sendToHost(QByteArray(1, char(hasStatusFault ? statusFault.value : StatusUnknownCommand)));
        endCommand();
        return;
    }
    const Command &command = it.value();

    // Raw commands send no first acknowledgement and go straight to collecting data. For the
    // others, a status fault with ackNumber 1 replaces the first acknowledgement. Any other status
    // fault is put back for finishData(). For example, ackNumber 2 with a rejecting value means a
    // normal first byte, then that value after the data and no reply.
    if (command.raw || command.dataLength > 0) {
        if (!command.raw) {
            quint8 first = command.accept ? command.accept() : command.ack;
            if (hasStatusFault && statusFault.ackNumber == 1)
                first = statusFault.value;
            else if (hasStatusFault)
                m_activeFaults.append(statusFault); // for the second acknowledgement
            sendToHost(QByteArray(1, char(first)));
            if (!isAccepting(first)) {
                endCommand();
                return;
            }
        }
        m_dataNeeded = command.dataLength;
        // A raw command with no data finishes at once.
        if (m_dataNeeded > 0) {
            m_state = State::Data;
            return;
        }
        finishData();
        return;
    }

    // no data: one acknowledgement, then the reply
    if (hasStatusFault && !isAccepting(statusFault.value)) {
        sendToHost(QByteArray(1, char(statusFault.value)));
        endCommand();
        return;
    }
    const Answer answer = command.handle ? command.handle(QByteArray()) : Answer{command.ack, command.reply};
    const quint8 status = hasStatusFault ? statusFault.value : answer.status;
    sendToHost(QByteArray(1, char(status)));
    if (isAccepting(status))
        sendToHost(answer.reply);
    endCommand();
}

void USBFtdiEmulatedUnit::finishData()
{
    // Raw commands answer with the reply alone and no status byte; the others send the second
    // acknowledgement, dataAck unless the handler returns a status.
    const Command command = m_commands.value(m_command);
    if (command.raw) {
        const Answer answer = command.handle ? command.handle(m_data) : Answer{0, command.reply};
        sendToHost(answer.reply);
        endCommand();
        return;
    }
    Fault statusFault;
    const bool hasStatusFault = takeFault(Fault::Status, &statusFault);
    if (hasStatusFault && !isAccepting(statusFault.value)) {
        sendToHost(QByteArray(1, char(statusFault.value)));
        endCommand();
        return;
    }
    const Answer answer = command.handle ? command.handle(m_data) : Answer{command.dataAck, command.reply};
    const quint8 status = hasStatusFault ? statusFault.value : answer.status;
    sendToHost(QByteArray(1, char(status)));
    if (isAccepting(status))
        sendToHost(answer.reply);
    endCommand();
}

void USBFtdiEmulatedUnit::endCommand()
{
    Fault extra;
    // An ExtraByte fault appends one stray byte after the whole answer before the parser returns
    // to Idle.
    if (takeFault(Fault::ExtraByte, &extra))
        sendToHost(QByteArray(1, char(extra.value)));
    m_activeFaults.clear();
    m_state = State::Idle;
    m_data.clear();
    m_packetHeader.clear();
}

void USBFtdiEmulatedUnit::runPacket()
{
    const quint32 id = qFromLittleEndian<quint32>(m_packetHeader.constData() + 1);
    const quint8 commandByte = quint8(m_packetHeader.at(5));
    const QByteArray data = m_data;
    m_command = commandByte;
    m_commandLog.append(char(commandByte));
    matchFaults(m_faults, m_activeFaults, ++m_commandCount, commandByte, ++m_arrivals[commandByte]);

    // a reply held back earlier arrives before this request is served
    for (const QByteArray &reply : qAsConst(m_lateReplies))
        sendToHost(reply);
    m_lateReplies.clear();

    // Unplug sends no reply packet. MissingAck also sends none but still goes through
    // endCommand(), so an ExtraByte fault can still fire.
    if (takeFault(Fault::Unplug)) {
        m_activeFaults.clear();
        m_state = State::Idle;
        unplugSelf();
        return;
    }
    if (takeFault(Fault::MissingAck)) {
        endCommand();
        return;
    }
    Fault statusFault;
    const bool hasStatusFault = takeFault(Fault::Status, &statusFault);

    const auto it = m_commands.constFind(commandByte);
    if (it == m_commands.constEnd()) {
        sendPacketReply(id, hasStatusFault ? statusFault.value : StatusUnknownCommand, QByteArray());
        endCommand();
        return;
    }
    const Command command = it.value();
    // In packet mode a raw command's handler result is not sent by this code.
    if (command.raw) {
        if (command.handle)
            command.handle(data);
        endCommand();
        return;
    }
    if (hasStatusFault && !isAccepting(statusFault.value)) {
        sendPacketReply(id, statusFault.value, QByteArray());
        endCommand();
        return;
    }
    if (command.dataLength > 0) {
        const quint8 first = command.accept ? command.accept() : command.ack;
        // The payload size must equal dataLength. With dataLength 4 and a 3-byte payload the reply
        // carries StatusUnknownCommand and no payload; a rejecting accept() value is answered as
        // is.
        if (!isAccepting(first) || data.size() != command.dataLength) {
            sendPacketReply(id, isAccepting(first) ? StatusUnknownCommand : first, QByteArray());
            endCommand();
            return;
        }
    }
    const Answer answer = command.handle ? command.handle(data)
                                         : Answer{command.dataLength > 0 ? command.dataAck : command.ack, command.reply};
    const quint8 status = hasStatusFault ? statusFault.value : answer.status;
    // The reply payload is sent only with an accepting status; otherwise the packet carries the
    // status alone.
    sendPacketReply(id, status, isAccepting(status) ? answer.reply : QByteArray());
    endCommand();
}

void USBFtdiEmulatedUnit::sendPacketReply(quint32 id, quint8 status, const QByteArray &payload)
{
    QByteArray body = payload;
    // WrongLength adds a zero byte, so the payload, and the size field written from it, is one
    // longer than the handler's reply.
    if (takeFault(Fault::WrongLength))
        body.append('\0');
    QByteArray packet(PacketHeaderSize, '\0');
    Fault corrupt;
    // A CorruptType fault replaces the reply's type byte with its value; the id, status and size
    // keep the request's layout.
    packet[0] = char(takeFault(Fault::CorruptType, &corrupt) ? corrupt.value : PacketRequest);
    qToLittleEndian<quint32>(id, packet.data() + 1);
    packet[5] = char(status);
    qToLittleEndian<quint16>(quint16(body.size()), packet.data() + 6);
    packet.append(body);
    // A LateReply packet is held until the next request arrives or releaseLateReplies() is called.
    if (takeFault(Fault::LateReply))
        m_lateReplies.append(packet);
    else
        sendToHost(packet);
}
