/*
 * Emulates an FTDI serial chip at the level of USB transfers. Control requests set each channel's
 * line settings, and the device, configuration and string descriptors and a configuration memory
 * image are built from the Spec. Bulk-out bytes are logged and passed to the emulated unit
 * attached to that channel. Each byte the unit sends back is stamped with the time it would finish
 * crossing the serial line. bulkIn then packs these bytes into packets that each start with two
 * status bytes, following a latency timer. One mutex guards the channels and the request log, and
 * bulkOut releases it while the unit runs, because the unit's reply reenters through
 * Link::sendToHost and unitSends.
 */
#include "UsbFtdiChip.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace {

// Written into both the device descriptor and the configuration memory.
constexpr quint16 FtdiVendor = 0x0403;

// vendor requests of the chip
constexpr quint8 RequestReset = 0x00;
constexpr quint8 RequestModemControl = 0x01;
constexpr quint8 RequestFlowControl = 0x02;
constexpr quint8 RequestBaudRate = 0x03;
constexpr quint8 RequestData = 0x04;
constexpr quint8 RequestModemStatus = 0x05;
constexpr quint8 RequestEventChar = 0x06;
constexpr quint8 RequestErrorChar = 0x07;
constexpr quint8 RequestSetLatency = 0x09;
constexpr quint8 RequestGetLatency = 0x0A;
constexpr quint8 RequestBitMode = 0x0B;
constexpr quint8 RequestReadPins = 0x0C;
constexpr quint8 RequestReadEeprom = 0x90;

// standard request on endpoint 0
constexpr quint8 RequestGetDescriptor = 0x06;

// the two bytes every bulk-in packet starts with: CTS and DSR up, transmitter empty
constexpr char ModemStatus0 = 0x31;
// Each bulk-in packet starts with these two bytes, even a packet that carries no data.
constexpr char ModemStatus1 = 0x60;

void appendLe16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

// Wraps ASCII text as a USB string descriptor: "AB" becomes 06 03 41 00 42 00, that is the length,
// the type, then each character padded to two bytes.
QByteArray stringDescriptor(const QByteArray &text)
{
    QByteArray descriptor;
    descriptor.append(char(2 + 2 * text.size())).append(char(0x03));
    for (char c : text)
        descriptor.append(c).append('\0');
    return descriptor;
}

// Four lower-case hex digits: 26 gives "001a".
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

struct UsbFtdiChip::Channel
{
    USBFtdiLineSettings line;
    std::shared_ptr<USBFtdiIEmulatedUnit> pUnit;
    std::unique_ptr<Link> pLink;
    std::deque<std::pair<qint64, char>> arriving; // from the unit, with the time each byte is in
    QByteArray waiting;                           // in the chip, not sent to the host yet
    // The time of the last packet given to the host, from which the latency timer counts.
    qint64 lastPacketNs = 0;
    qint64 txFreeNs = 0; // the line to the unit is busy until then
    qint64 rxFreeNs = 0; // the line from the unit is busy until then
    // The time at which the host's bytes finished crossing the line, set only while the unit's
    // receive() runs and -1 otherwise.
    qint64 replyBaseNs = -1;
    // hostBytes, unitBytes and lostBytes are logs for tests, emptied by clearLog.
    QByteArray hostBytes;
    QByteArray unitBytes;
    QByteArray lostBytes;

    qint64 byteNs() const
    {
        if (line.bitMode != 0 || line.baudRate == 0)
            return 0; // FIFO modes move bytes at bus speed
        // Counts a start bit, the data bits, an optional parity bit and one or two stop bits; a
        // stop-bits code of 1 counts as one bit. At 500000 baud with 8N1 that is 10 bits, so 10 *
        // 1e9 / 500000 = 20000 ns per byte.
        const int bits = 1 + line.wordLength + (line.parity != 0 ? 1 : 0) + (line.stopBits == 2 ? 2 : 1);
        return qint64(bits) * 1000000000LL / line.baudRate;
    }
};

// The link handed to a unit: it routes the unit's replies into the channel with the same index,
// and its unplug calls into the chip.
class UsbFtdiChip::Link : public USBFtdiIEmulatedUnit::ILink
{
public:
    Link(UsbFtdiChip &chip, int interfaceIndex)
        : m_chip(chip), m_interface(interfaceIndex)
    {
    }
    void sendToHost(const QByteArray &bytes) override { m_chip.unitSends(m_interface, bytes); }
    void unplug() override
    {
        // Without a handler, an unplug from the unit does nothing.
        if (m_chip.m_unplugHandler)
            m_chip.m_unplugHandler();
    }

private:
    UsbFtdiChip &m_chip;
    int m_interface;
};

UsbFtdiChip::UsbFtdiChip(const Spec &spec)
    : m_spec(spec)
{
    // One channel per interface, each with its own link bound to its index.
    for (int i = 0; i < interfaceCount(); ++i) {
        m_channels.push_back(std::make_unique<Channel>());
        m_channels.back()->pLink = std::make_unique<Link>(*this, i);
    }

    // configuration memory: the layout the chips' programming tools write
    const bool internal = spec.product == FT232R;
    // FT232R gets a 128-byte image and every other product a 256-byte image.
    const int size = internal ? 0x80 : 0x100;
    QByteArray image(size, '\0');
    if (spec.blankEeprom) {
        image.fill(char(0xFF));
    } else {
        auto put16 = [&image](int offset, quint16 value) {
            image[offset] = char(value & 0xFF);
            image[offset + 1] = char(value >> 8);
        };
        image[1] = internal ? char(0x40) : char(0x00);
        put16(0x02, FtdiVendor);
        put16(0x04, spec.product);
        put16(0x06, release());
        image[0x08] = char(0x80); // bus powered
        image[0x09] = char(45);   // 90 mA
        image[0x0A] = char(0x08); // the serial number string is used
        // String descriptors are stored one after another from here. Each one's start, with 0x80
        // set, and its length go into the pointer pair at 0x0E, 0x10 or 0x12.
        int position = internal ? 0x18 : 0xA0;
        const QByteArray serial = spec.programmedSerial.isEmpty() ? spec.serial : spec.programmedSerial;
        const QByteArray strings[3] = {spec.manufacturer, spec.description, serial};
        for (int i = 0; i < 3; ++i) {
            const QByteArray descriptor = stringDescriptor(strings[i]);
            image[0x0E + 2 * i] = char(position | 0x80);
            image[0x0F + 2 * i] = char(descriptor.size());
            image.replace(position, descriptor.size(), descriptor);
            position += descriptor.size();
        }
        // Starts at 0xAAAA, then for each 16-bit little-endian word XORs it in and rotates the
        // result left by one bit. This covers every word but the last, which receives the result.
        quint16 checksum = 0xAAAA;
        for (int word = 0; word < size / 2 - 1; ++word) {
            // For FTX, words 0x12 to 0x3F are left out and the loop goes on at 0x40.
            if (spec.product == FTX && word == 0x12)
                word = 0x40; // the X series keeps a user area outside the checksum
            const quint16 value = quint16(quint8(image[2 * word]) | quint8(image[2 * word + 1]) << 8);
            checksum = quint16(value ^ checksum);
            checksum = quint16(checksum << 1 | checksum >> 15);
        }
        put16(size - 2, checksum);
    }
    m_eeprom = image;
}

UsbFtdiChip::~UsbFtdiChip()
{
    // Clears each unit's link so that a unit outliving the chip keeps no pointer into it.
    for (auto &pChannel : m_channels) {
        if (pChannel->pUnit)
            pChannel->pUnit->setLink(nullptr);
    }
}

int UsbFtdiChip::interfaceCount() const
{
    // Only FT2232H has two interfaces (A and B).
    return m_spec.product == FT2232H ? 2 : 1;
}

bool UsbFtdiChip::isHighSpeed() const
{
    return m_spec.product == FT2232H || m_spec.product == FT232H;
}

int UsbFtdiChip::maxPacketSize() const
{
    // Bulk packets are 512 bytes on the high-speed chips and 64 bytes on the others, which leaves
    // 510 or 62 data bytes after the status.
    return isHighSpeed() ? 512 : 64;
}

quint16 UsbFtdiChip::release() const
{
    switch (m_spec.product) {
    case FT2232H: return 0x0700;
    case FT232H: return 0x0900;
    case FTX: return 0x1000;
    default: return 0x0600;
    }
}

QByteArray UsbFtdiChip::descriptors() const
{
    QByteArray device;
    device.append(char(18)).append(char(0x01));
    appendLe16(device, 0x0200);
    device.append(char(0)).append(char(0)).append(char(0));
    // The control endpoint takes 8-byte packets on FT232R and 64 on the others.
    device.append(char(m_spec.product == FT232R ? 8 : 64));
    appendLe16(device, FtdiVendor);
    appendLe16(device, m_spec.product);
    appendLe16(device, release());
    // String indexes 1 to 3 match the manufacturer, description and serial cases in control().
    device.append(char(1)).append(char(2)).append(char(3)).append(char(1));

    const int interfaces = interfaceCount();
    QByteArray config;
    config.append(char(9)).append(char(0x02));
    // 9 plus 23 bytes per interface: 32 for one interface, 55 for two.
    appendLe16(config, quint16(9 + interfaces * (9 + 2 * 7)));
    config.append(char(interfaces)).append(char(1)).append(char(0)).append(char(0xA0)).append(char(45));
    for (int i = 0; i < interfaces; ++i) {
        config.append(char(9)).append(char(0x04)).append(char(i)).append(char(0)).append(char(2));
        config.append(char(0xFF)).append(char(0xFF)).append(char(0xFF)).append(char(2));
        // Interface i uses IN endpoint 0x81 + 2i and OUT endpoint 0x02 + 2i, so A has 0x81 and
        // 0x02 and B has 0x83 and 0x04; interfaceOf maps these back.
        config.append(char(7)).append(char(0x05)).append(char(0x81 + 2 * i)).append(char(0x02));
        appendLe16(config, quint16(maxPacketSize()));
        config.append(char(0));
        config.append(char(7)).append(char(0x05)).append(char(0x02 + 2 * i)).append(char(0x02));
        appendLe16(config, quint16(maxPacketSize()));
        config.append(char(0));
    }
    return device + config;
}

QByteArray UsbFtdiChip::eepromImage() const
{
    return m_eeprom;
}

void UsbFtdiChip::setUnplugHandler(std::function<void()> handler)
{
    m_unplugHandler = std::move(handler);
}

void UsbFtdiChip::attachUnit(int interfaceIndex, const std::shared_ptr<USBFtdiIEmulatedUnit> &pUnit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel &channel = *m_channels.at(size_t(interfaceIndex));
    channel.pUnit = pUnit;
    // From here on the unit's replies reach unitSends through this channel's link.
    pUnit->setLink(channel.pLink.get());
}

int UsbFtdiChip::channelOf(quint16 index) const
{
    // dual chips take the channel (1 = A, 2 = B) in the low byte of the index
    return interfaceCount() == 2 && (index & 0xFF) == 2 ? 1 : 0;
}

int UsbFtdiChip::interfaceOf(quint8 endpoint) const
{
    const int number = endpoint & 0x7F;
    // IN 0x83 gives (3 - 1) / 2 = 1 and OUT 0x04 gives (4 - 2) / 2 = 1; an index past the chip's
    // interfaces gives -1.
    const int interfaceIndex = (endpoint & 0x80) ? (number - 1) / 2 : (number - 2) / 2;
    return interfaceIndex >= 0 && interfaceIndex < interfaceCount() ? interfaceIndex : -1;
}

quint32 UsbFtdiChip::baudFromDivisor(quint16 value, quint16 index) const
{
    // 14-bit divisor, three bits of eighths, and on high-speed chips a clock select
    static const int eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    quint32 encoded = value;
    quint32 base = 3000000;
    if (isHighSpeed()) {
        // On high-speed chips the index's high byte becomes bits 16 to 23. Bit 16 is the top bit
        // of the fraction and bit 17 selects the 12 MHz clock. On other chips only index bit 0 is
        // used, as bit 16.
        encoded |= quint32(index & 0xFF00) << 8;
        if (encoded & 0x20000)
            base = 12000000;
    } else {
        encoded |= quint32(index & 0x0001) << 16;
    }
    const quint32 whole = encoded & 0x3FFF;
    // The three fraction bits pick eighths through the table: code 1 is 4/8 and code 2 is 2/8.
    const int fraction = eighths[(encoded >> 14) & 0x7];
    if (whole == 0 && fraction == 0)
        return base;
    // On chips that are not high speed, a divisor of exactly 1 means 2000000 baud rather than
    // 3000000.
    if (!isHighSpeed() && whole == 1 && fraction == 0)
        return 2000000;
    // value 6 and index 0 on FT232R give 3000000 * 8 / 48 = 500000. value 24 and index 0x0200 on a
    // high-speed chip give 12000000 * 8 / 192 = 500000.
    return quint32((quint64(base) * 8) / (whole * 8 + quint32(fraction)));
}

// Turns a request into one log line, adding " A" or " B" on dual chips. For example, RequestData
// with value 0x1008 gives "data 8N2".
QString UsbFtdiChip::describe(const Request &r, bool dual)
{
    const QString channel = dual ? QStringLiteral(" %1").arg(QChar((r.index & 0xFF) == 2 ? 'B' : 'A')) : QString();
    if ((r.requestType & 0x60) == 0 && r.request == RequestGetDescriptor)
        return QStringLiteral("descriptor %1").arg(hex4(r.value));
    switch (r.request) {
    case RequestReset:
        switch (r.value) {
        case 0: return QStringLiteral("reset") + channel;
        case 1: return QStringLiteral("purge tx") + channel;
        case 2: return QStringLiteral("purge rx") + channel;
        default: return QStringLiteral("reset %1").arg(r.value) + channel;
        }
    case RequestModemControl: return QStringLiteral("modem %1").arg(hex4(r.value)) + channel;
    case RequestFlowControl:
        switch (r.index >> 8) {
        case 0x00: return QStringLiteral("flow none") + channel;
        case 0x01: return QStringLiteral("flow rts/cts") + channel;
        case 0x02: return QStringLiteral("flow dtr/dsr") + channel;
        case 0x04: return QStringLiteral("flow xon/xoff %1").arg(hex4(r.value)) + channel;
        default: return QStringLiteral("flow %1").arg(hex4(r.index)) + channel;
        }
    case RequestBaudRate: return QStringLiteral("baud %1 %2").arg(hex4(r.value), hex4(r.index));
    case RequestData: {
        static const char parities[] = "NOEMS";
        static const char *const stops[] = {"1", "1.5", "2", "?"};
        const int parity = (r.value >> 8) & 0x7;
        return QStringLiteral("data %1%2%3%4")
                   .arg(r.value & 0xFF)
                   .arg(QChar(parity < 5 ? parities[parity] : '?'))
                   .arg(QLatin1String(stops[(r.value >> 11) & 0x3]))
                   .arg((r.value & 0x4000) ? QStringLiteral(" break") : QString())
               + channel;
    }
    case RequestModemStatus: return QStringLiteral("modem status") + channel;
    case RequestEventChar: return QStringLiteral("event char %1").arg(hex4(r.value)) + channel;
    case RequestErrorChar: return QStringLiteral("error char %1").arg(hex4(r.value)) + channel;
    case RequestSetLatency: return QStringLiteral("latency %1").arg(r.value) + channel;
    case RequestGetLatency: return QStringLiteral("get latency") + channel;
    case RequestBitMode:
        return QStringLiteral("bitmode %1 mask %2")
                   .arg(r.value >> 8, 2, 16, QLatin1Char('0'))
                   .arg(r.value & 0xFF, 2, 16, QLatin1Char('0'))
               + channel;
    case RequestReadPins: return QStringLiteral("read pins") + channel;
    // The index is the word address in configuration memory.
    case RequestReadEeprom: return QStringLiteral("eeprom %1").arg(r.index);
    default: return QStringLiteral("request %1 %2 %3").arg(r.request).arg(hex4(r.value), hex4(r.index));
    }
}

bool UsbFtdiChip::control(const Request &request, QByteArray &data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The direction bit decides whether requests that return data are accepted; those cases return
    // in, so a host-to-device form is rejected.
    const bool in = request.requestType & 0x80;
    const bool vendor = (request.requestType & 0x60) == 0x40;
    if (!vendor) {
        // standard requests: only the string descriptors, which sysfs does not hold
        if (request.request != RequestGetDescriptor || (request.value >> 8) != 0x03 || !in)
            return false;
        m_requests.append(request);
        const int index = request.value & 0xFF;
        QByteArray descriptor;
        switch (index) {
        // String index 0 returns the language list, and any index past 3 is rejected.
        case 0: descriptor = QByteArray("\x04\x03\x09\x04", 4); break; // US English
        case 1: descriptor = stringDescriptor(m_spec.manufacturer); break;
        case 2: descriptor = stringDescriptor(m_spec.description); break;
        case 3: descriptor = stringDescriptor(m_spec.serial); break;
        default: return false;
        }
        // The reply is cut to the length the host asked for.
        data = descriptor.left(request.length);
        return true;
    }

    // Vendor requests are logged before they are checked, so rejected ones show in requests() as
    // well.
    m_requests.append(request);
    Channel &channel = *m_channels.at(size_t(channelOf(request.index)));
    USBFtdiLineSettings &line = channel.line;
    data.clear();
    switch (request.request) {
    case RequestReset:
        // Reset (0) and purge rx (2) drop the bytes not yet handed to the host; purge tx (1) is
        // only accepted.
        if (request.value == 0 || request.value == 2) {
            channel.waiting.clear();
            channel.arriving.clear();
        }
        return true;
    case RequestModemControl:
    case RequestEventChar:
    case RequestErrorChar:
        return true;
    case RequestFlowControl:
        // Only the index's high byte is kept; the value's xon/xoff characters are not stored.
        line.flowControl = quint16(request.index & 0xFF00);
        return true;
    case RequestBaudRate: {
        // On chips that are not high speed the index carries a divisor bit, not a channel, so the
        // rate always goes to channel 0.
        Channel &target = *m_channels.at(size_t(isHighSpeed() ? channelOf(request.index) : 0));
        target.line.baudRate = baudFromDivisor(request.value, request.index);
        return true;
    }
    case RequestData:
        line.wordLength = quint8(request.value & 0xFF);
        line.parity = quint8((request.value >> 8) & 0x7);
        line.stopBits = quint8((request.value >> 11) & 0x3);
        return true;
    case RequestModemStatus:
        data = QByteArray(1, ModemStatus0) + QByteArray(1, ModemStatus1);
        data.truncate(request.length);
        return in;
    case RequestSetLatency:
        // Only 1 to 255 ms are accepted, so the latency is never 0 from here.
        if (request.value == 0 || request.value > 255)
            return false;
        line.latencyMs = quint8(request.value);
        return true;
    case RequestGetLatency:
        data = QByteArray(1, char(line.latencyMs)).left(request.length);
        return in;
    case RequestBitMode:
        line.bitMode = quint8(request.value >> 8);
        line.bitMask = quint8(request.value & 0xFF);
        return true;
    case RequestReadPins:
        data = QByteArray(1, char(0xFF)).left(request.length);
        return in;
    case RequestReadEeprom: {
        // Word addresses wrap around the image: on a 128-byte image, word 64 reads bytes 0 and 1.
        const int offset = (2 * request.index) % m_eeprom.size();
        data = m_eeprom.mid(offset, 2).left(request.length);
        return in;
    }
    default:
        return false;
    }
}

void UsbFtdiChip::bulkOut(quint8 endpoint, const QByteArray &bytes)
{
    const int interfaceIndex = interfaceOf(endpoint);
    if (interfaceIndex < 0 || bytes.isEmpty())
        return;
    std::shared_ptr<USBFtdiIEmulatedUnit> pUnit;
    USBFtdiLineSettings line;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Channel &channel = *m_channels.at(size_t(interfaceIndex));
        // Logged as sent by the host even when the next check moves them to lostBytes.
        channel.hostBytes.append(bytes);
        pUnit = channel.pUnit;
        line = channel.line;
    }
    // Without a unit, or when the unit rejects the line settings, the bytes go nowhere and are
    // only logged as lost.
    if (!pUnit || !pUnit->acceptsLine(line)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_channels.at(size_t(interfaceIndex))->lostBytes.append(bytes);
        return;
    }
    {
        // the unit has the bytes once they crossed the line; it answers from then on
        std::lock_guard<std::mutex> lock(m_mutex);
        Channel &channel = *m_channels.at(size_t(interfaceIndex));
        // Writes queue behind each other on the line: 3 bytes at 20000 ns each, on an idle line,
        // finish at now + 60000 ns.
        const qint64 done = std::max(nowNs(), channel.txFreeNs) + bytes.size() * channel.byteNs();
        channel.txFreeNs = done;
        channel.replyBaseNs = done;
    }
    // Called without the lock because the unit may reply at once through unitSends, which takes
    // the same mutex.
    pUnit->receive(bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reset so that bytes the unit sends later, on its own, are timed from the moment they are
    // sent.
    m_channels.at(size_t(interfaceIndex))->replyBaseNs = -1;
}

void UsbFtdiChip::unitSends(int interfaceIndex, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel &channel = *m_channels.at(size_t(interfaceIndex));
    channel.unitBytes.append(bytes);
    const qint64 byteNs = channel.byteNs();
    // Bytes start after the host's write has crossed the line, or now, and never before the
    // previous reply ends. Two bytes at 20000 ns from base T arrive at T + 20000 and T + 40000.
    qint64 at = std::max(channel.replyBaseNs >= 0 ? channel.replyBaseNs : nowNs(), channel.rxFreeNs);
    for (char byte : bytes) {
        at += byteNs;
        channel.arriving.emplace_back(at, byte);
    }
    channel.rxFreeNs = at;
}

bool UsbFtdiChip::bulkIn(quint8 endpoint, int length, qint64 now, QByteArray &received, qint64 &wakeNs)
{
    const int interfaceIndex = interfaceOf(endpoint);
    // An endpoint of no interface ends the transfer with nothing added.
    if (interfaceIndex < 0)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel &channel = *m_channels.at(size_t(interfaceIndex));
    // Only bytes whose arrival time has passed, given by the caller's now, enter the chip's
    // buffer.
    while (!channel.arriving.empty() && channel.arriving.front().first <= now) {
        channel.waiting.append(channel.arriving.front().second);
        channel.arriving.pop_front();
    }
    const int packet = maxPacketSize();
    const int payload = packet - 2;
    const QByteArray status = QByteArray(1, ModemStatus0) + QByteArray(1, ModemStatus1);
    // full packets go out at once
    while (channel.waiting.size() >= payload && received.size() + packet <= length) {
        received.append(status).append(channel.waiting.left(payload));
        channel.waiting.remove(0, payload);
        channel.lastPacketNs = now;
    }
    // A length of 64 on a 64-byte-packet chip with 62 bytes waiting gets one full packet and ends
    // here.
    if (received.size() + packet > length)
        return true; // the host's buffer is full
    // less than a packet waits for the latency timer; the short packet ends the transfer
    const qint64 latencyNs = qint64(channel.line.latencyMs) * 1000000;
    // Once the latency has passed, a short packet goes out, carrying only the status bytes when
    // nothing is waiting, and the transfer ends.
    if (now - channel.lastPacketNs >= latencyNs) {
        received.append(status).append(channel.waiting.left(payload));
        channel.waiting.remove(0, qMin(payload, channel.waiting.size()));
        channel.lastPacketNs = now;
        return true;
    }
    // Otherwise the caller is told when to ask again: when the latency timer runs out, or sooner
    // if the first arriving byte and the payload - 1 bytes that would follow it back to back could
    // fill a packet.
    wakeNs = channel.lastPacketNs + latencyNs;
    if (!channel.arriving.empty())
        wakeNs = std::min(wakeNs, channel.arriving.front().first + qint64(payload - 1) * channel.byteNs());
    return false;
}

QVector<UsbFtdiChip::Request> UsbFtdiChip::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

QStringList UsbFtdiChip::requestLog(int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList lines;
    const bool dual = interfaceCount() == 2;
    for (const Request &request : m_requests) {
        const bool vendor = (request.requestType & 0x60) == 0x40;
        // Standard requests and configuration memory reads are left out; requests() still has
        // them.
        if (!vendor || request.request == RequestReadEeprom)
            continue; // descriptors and configuration-memory words: see requests()
        // A negative interfaceIndex lists every channel.
        if (interfaceIndex >= 0 && channelOf(request.index) != interfaceIndex)
            continue;
        lines << describe(request, dual);
    }
    return lines;
}

void UsbFtdiChip::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    for (auto &pChannel : m_channels) {
        pChannel->hostBytes.clear();
        pChannel->unitBytes.clear();
        pChannel->lostBytes.clear();
    }
}

QByteArray UsbFtdiChip::hostBytes(int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels.at(size_t(interfaceIndex))->hostBytes;
}

QByteArray UsbFtdiChip::unitBytes(int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels.at(size_t(interfaceIndex))->unitBytes;
}

QByteArray UsbFtdiChip::lostBytes(int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels.at(size_t(interfaceIndex))->lostBytes;
}

USBFtdiLineSettings UsbFtdiChip::line(int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels.at(size_t(interfaceIndex))->line;
}

qint64 UsbFtdiChip::nowNs()
{
    // Nanoseconds from the steady clock, used to time the host's writes and unsolicited replies.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
