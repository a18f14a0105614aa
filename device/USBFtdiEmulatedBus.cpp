/*
 * Emulates FTDI chips, their channels and the units wired to them behind the USBFtdiILibrary
 * interface, for tests. Each call takes one mutex and looks up the handle's state, then checks for
 * an injected one-shot failure and whether the chip is still plugged in the same generation before
 * acting. Host writes go to the attached unit, and unit replies are queued per channel for later
 * reads. Calls, bytes and lost bytes are logged for inspection, and wire time is added up and
 * slept only in realistic timing. Unit calls and sleeps happen outside the mutex.
 */
#include "USBFtdiEmulatedBus.h"

#include "USBFtdiStatus.h"

#include <QThread>

#include <cstring>

// One open handle: the chip and channel it opened, the generation of the chip at the time, and the
// line settings set through it.
struct USBFtdiEmulatedBus::HandleState
{
    int chip = -1;
    int channel = 0;
    int generation = 0;
    USBFtdiLineSettings line;
    bool turnaround = false; // the host wrote since its last read
};

// The link a unit uses to reach the bus. Every chip owns one per channel for its whole life, so
// the pointers given to units stay valid while the bus exists.
class USBFtdiEmulatedBus::ChannelLink : public USBFtdiIEmulatedUnit::ILink
{
public:
    ChannelLink(USBFtdiEmulatedBus *pBus, int chip, int channel)
        : m_pBus(pBus), m_chip(chip), m_channel(channel)
    {
    }
    void sendToHost(const QByteArray &bytes) override { m_pBus->unitSends(m_chip, m_channel, bytes); }
    void unplug() override { m_pBus->unplug(m_chip); }

private:
    USBFtdiEmulatedBus *m_pBus;
    int m_chip;
    int m_channel;
};

// Everything about one emulated chip, indexed by channel 0 and 1. rx is the queue of bytes waiting
// for the host, readLimit caps only the next read (-1 means no cap), and lastLine keeps the last
// settings set on the channel, even after its handle is closed.
struct USBFtdiEmulatedBus::ChipState
{
    Chip config;
    bool plugged = true;
    int generation = 0; // bumped by unplug: handles of an earlier plug-in stay dead
    std::shared_ptr<USBFtdiIEmulatedUnit> units[2];
    std::unique_ptr<ChannelLink> links[2];
    QByteArray rx[2];
    int readLimit[2] = {-1, -1};
    USBFtdiLineSettings lastLine[2];
};

namespace {

QString hex8(quint8 value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

USBFtdiEmulatedBus::USBFtdiEmulatedBus() = default;

// Units can outlive the bus, so their links are cleared to stop them calling into a destroyed bus.
USBFtdiEmulatedBus::~USBFtdiEmulatedBus()
{
    for (auto &pChip : m_chips) {
        for (auto &pUnit : pChip->units) {
            if (pUnit)
                pUnit->setLink(nullptr);
        }
    }
}

int USBFtdiEmulatedBus::channelCount(quint32 chipType)
{
    // Only the FT2232H has two channels.
    return chipType == ChipFT2232H ? 2 : 1;
}

int USBFtdiEmulatedBus::addChip(const Chip &chip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto pState = std::make_unique<ChipState>();
    pState->config = chip;
    // Chips are numbered in the order they are added. They are kept behind pointers, so growing
    // the vector does not move the links handed to units.
    const int index = int(m_chips.size());
    for (int channel = 0; channel < 2; ++channel)
        pState->links[channel] = std::make_unique<ChannelLink>(this, index, channel);
    m_chips.push_back(std::move(pState));
    return index;
}

int USBFtdiEmulatedBus::chipCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_chips.size());
}

void USBFtdiEmulatedBus::attachUnit(int chip, int channel, const std::shared_ptr<USBFtdiIEmulatedUnit> &pUnit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ChipState &state = *m_chips.at(chip);
    // The unit being replaced loses its link first; passing null only detaches.
    if (state.units[channel])
        state.units[channel]->setLink(nullptr);
    state.units[channel] = pUnit;
    if (pUnit)
        pUnit->setLink(state.links[channel].get());
}

std::shared_ptr<USBFtdiIEmulatedUnit> USBFtdiEmulatedBus::getUnit(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chips.at(chip)->units[channel];
}

void USBFtdiEmulatedBus::unplug(int chip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ChipState &state = *m_chips.at(chip);
    // Unplugging twice does nothing, so the generation rises only once per unplug.
    if (!state.plugged)
        return;
    state.plugged = false;
    // The generation bump makes every handle opened before now fail with IoError, even after a
    // replug. Bytes still queued for the host are dropped.
    ++state.generation;
    state.rx[0].clear();
    state.rx[1].clear();
    logCall(chip, 0, QStringLiteral("Unplugged"));
}

void USBFtdiEmulatedBus::replug(int chip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replugging leaves the generation unchanged, so old handles stay dead, but the channel can be
    // opened again.
    m_chips.at(chip)->plugged = true;
    logCall(chip, 0, QStringLiteral("Plugged"));
}

bool USBFtdiEmulatedBus::isPlugged(int chip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chips.at(chip)->plugged;
}

void USBFtdiEmulatedBus::setTiming(Timing timing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timing = timing;
}

qint64 USBFtdiEmulatedBus::wireTimeNs() const
{
    // The total of all simulated wire time, kept in fast timing too, so tests can check durations
    // without sleeping.
    return m_wireTimeNs.load();
}

void USBFtdiEmulatedBus::failNextCall(Call call, quint32 status, int chip, int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A chip or channel below zero matches any. Failures queue up, and each is used by the first
    // matching call only.
    m_failures.append({call, status, chip, channel});
}

void USBFtdiEmulatedBus::limitNextRead(int chip, int channel, int maxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Example: a limit of 3 makes the next read on that channel return at most 3 bytes; reads
    // after it are not capped.
    m_chips.at(chip)->readLimit[channel] = maxBytes;
}

void USBFtdiEmulatedBus::queueToHost(int chip, int channel, const QByteArray &bytes)
{
    unitSends(chip, channel, bytes);
}

QVector<USBFtdiEmulatedBus::LogEntry> USBFtdiEmulatedBus::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void USBFtdiEmulatedBus::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

QStringList USBFtdiEmulatedBus::calls(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList result;
    for (const LogEntry &entry : m_log) {
        // Only call entries are kept; Plugged and Unplugged are logged on channel 0.
        if (entry.kind == LogEntry::Call && entry.chip == chip && entry.channel == channel)
            result.append(entry.call);
    }
    return result;
}

// Joins, in log order, the bytes of every entry of one kind on one channel.
static QByteArray collect(const QVector<USBFtdiEmulatedBus::LogEntry> &log, USBFtdiEmulatedBus::LogEntry::Kind kind,
                          int chip, int channel)
{
    QByteArray result;
    for (const auto &entry : log) {
        if (entry.kind == kind && entry.chip == chip && entry.channel == channel)
            result.append(entry.bytes);
    }
    return result;
}

QByteArray USBFtdiEmulatedBus::hostBytes(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return collect(m_log, LogEntry::HostToUnit, chip, channel);
}

QByteArray USBFtdiEmulatedBus::unitBytes(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return collect(m_log, LogEntry::UnitToHost, chip, channel);
}

QByteArray USBFtdiEmulatedBus::lostBytes(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return collect(m_log, LogEntry::Lost, chip, channel);
}

USBFtdiLineSettings USBFtdiEmulatedBus::lineSettings(int chip, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chips.at(chip)->lastLine[channel];
}

int USBFtdiEmulatedBus::openHandleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handles.count();
}

// Expects the mutex to be held. A chip's channels are listed in channel order, only for plugged
// chips whose listedChannels mask has that channel's bit set. Its position in the result is the
// device number open takes, so unplugging a chip shifts the numbers of those after it.
QVector<USBFtdiEmulatedBus::Listed> USBFtdiEmulatedBus::listedChannels() const
{
    QVector<Listed> result;
    for (int chip = 0; chip < int(m_chips.size()); ++chip) {
        const ChipState &state = *m_chips[chip];
        if (!state.plugged)
            continue;
        for (int channel = 0; channel < channelCount(state.config.type); ++channel) {
            if (state.config.listedChannels & (1u << channel))
                result.append({chip, channel});
        }
    }
    return result;
}

// Expects the mutex to be held.
USBFtdiListEntry USBFtdiEmulatedBus::entryFor(int chip, int channel) const
{
    const Chip &config = m_chips[chip]->config;
    USBFtdiListEntry entry;
    entry.flags = config.flags;
    entry.type = config.type;
    entry.id = config.id;
    entry.locationId = config.locationId;
    entry.serialNumber = config.serialNumber;
    entry.description = config.description;
    // Channels of a dual chip get the letter A or B on their serial number and description, and
    // locations one and two above the chip's. Example: a chip at 0x20 lists channel A at 0x21 and
    // channel B at 0x22.
    if (channelCount(config.type) == 2) {
        const char letter = channel == 0 ? 'A' : 'B';
        entry.serialNumber.append(letter);
        entry.description.append(' ').append(letter);
        entry.locationId = config.locationId + 1 + quint32(channel);
    }
    // the list record holds zero-terminated fields of 16 and 64 bytes
    entry.serialNumber.truncate(15);
    entry.description.truncate(63);
    // Flag bit 1 shows that the channel has a handle from the current plug-in; dead handles do not
    // count.
    for (const auto &handle : m_handles) {
        if (handle->chip == chip && handle->channel == channel && handle->generation == m_chips[chip]->generation) {
            entry.flags |= 1; // opened
            break;
        }
    }
    return entry;
}

// Removes and returns the first queued failure that matches, so each injected failure fires once,
// in the order they were added.
bool USBFtdiEmulatedBus::takeFailure(Call call, int chip, int channel, quint32 &status)
{
    for (int i = 0; i < m_failures.count(); ++i) {
        const PendingFailure &failure = m_failures.at(i);
        if (failure.call == call && (failure.chip < 0 || failure.chip == chip)
            && (failure.channel < 0 || failure.channel == channel)) {
            status = failure.status;
            m_failures.removeAt(i);
            return true;
        }
    }
    return false;
}

// The checks run in order: unknown handle gives InvalidHandle, then an injected failure is used
// up, then a chip that is unplugged or replugged since the open gives IoError. An injected failure
// therefore fires even on a dead handle.
USBFtdiEmulatedBus::HandleState *USBFtdiEmulatedBus::lookup(Handle handle, Call call, quint32 &status)
{
    const auto it = m_handles.constFind(handle);
    if (it == m_handles.constEnd()) {
        status = USBFtdiStatus::InvalidHandle;
        return nullptr;
    }
    HandleState *pState = it.value().get();
    if (takeFailure(call, pState->chip, pState->channel, status))
        return nullptr;
    const ChipState &chip = *m_chips[pState->chip];
    if (!chip.plugged || chip.generation != pState->generation) {
        status = USBFtdiStatus::IoError;
        return nullptr;
    }
    status = USBFtdiStatus::Ok;
    return pState;
}

void USBFtdiEmulatedBus::logCall(int chip, int channel, const QString &text)
{
    LogEntry entry;
    entry.kind = LogEntry::Call;
    entry.chip = chip;
    entry.channel = channel;
    entry.call = text;
    m_log.append(entry);
}

void USBFtdiEmulatedBus::logBytes(LogEntry::Kind kind, int chip, int channel, const QByteArray &bytes)
{
    // Empty transfers are not logged.
    if (bytes.isEmpty())
        return;
    LogEntry entry;
    entry.kind = kind;
    entry.chip = chip;
    entry.channel = channel;
    entry.bytes = bytes;
    m_log.append(entry);
}

void USBFtdiEmulatedBus::unitSends(int chip, int channel, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ChipState &state = *m_chips.at(chip);
    // Bytes sent by a unit while its chip is unplugged are dropped without a log entry.
    if (!state.plugged || bytes.isEmpty())
        return;
    logBytes(LogEntry::UnitToHost, chip, channel, bytes);
    state.rx[channel].append(bytes);
}

// Counts 11 bit times per byte. Example: 10 bytes at 115200 baud gives 10*11*1e9/115200 = 954861
// ns. Channels in a bit mode, or with no baud rate set, cost nothing.
qint64 USBFtdiEmulatedBus::byteTimeNs(const USBFtdiLineSettings &line, int bytes) const
{
    if (line.bitMode != BitModeReset || line.baudRate == 0)
        return 0; // FIFO channels are limited by USB, not by a baud rate
    return qint64(bytes) * 11 * 1000000000LL / line.baudRate;
}

// Must be called without the mutex held, since it locks the mutex to read the timing; sleeping
// outside the lock lets other calls proceed. The time is added to the total in both timings, and
// the sleep is cut to whole microseconds.
void USBFtdiEmulatedBus::spend(qint64 ns)
{
    if (ns <= 0)
        return;
    m_wireTimeNs += ns;
    bool realistic;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        realistic = m_timing == Timing::Realistic;
    }
    if (realistic)
        QThread::usleep(static_cast<unsigned long>(ns / 1000));
}

quint32 USBFtdiEmulatedBus::createDeviceInfoList(quint32 &count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    // An injected failure reports a count of 0.
    if (takeFailure(Call::CreateDeviceInfoList, -1, -1, status)) {
        count = 0;
        return status;
    }
    count = quint32(listedChannels().count());
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::getDeviceInfoList(QVector<USBFtdiListEntry> &entries)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    if (takeFailure(Call::GetDeviceInfoList, -1, -1, status))
        return status;
    entries.clear();
    for (const Listed &listed : listedChannels())
        entries.append(entryFor(listed.chip, listed.channel));
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::open(int deviceNumber, Handle &handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handle is 0 on every failure path.
    handle = 0;
    const QVector<Listed> listed = listedChannels();
    if (deviceNumber < 0 || deviceNumber >= listed.count())
        return USBFtdiStatus::DeviceNotFound;
    const Listed where = listed.at(deviceNumber);
    // The open is logged before any failure is applied, so failed attempts also appear.
    logCall(where.chip, where.channel, QStringLiteral("Open"));
    quint32 status;
    if (takeFailure(Call::Open, where.chip, where.channel, status))
        return status;
    // A channel with a live handle cannot be opened again, but handles from before an unplug do
    // not block it.
    for (const auto &pOpen : qAsConst(m_handles)) {
        if (pOpen->chip == where.chip && pOpen->channel == where.channel
            && pOpen->generation == m_chips[where.chip]->generation)
            return USBFtdiStatus::DeviceNotOpened; // a channel opens once
    }
    auto pState = std::make_shared<HandleState>();
    pState->chip = where.chip;
    pState->channel = where.channel;
    pState->generation = m_chips[where.chip]->generation;
    // Handle values count up and are never reused within one bus.
    handle = m_nextHandle++;
    m_handles.insert(handle, pState);
    // A new handle starts from default line settings, and lastLine is reset to them.
    m_chips[where.chip]->lastLine[where.channel] = pState->line;
    return USBFtdiStatus::Ok;
}

// Unlike the other calls this skips the plug check, so a dead handle can still be closed and
// removed from the handle count.
quint32 USBFtdiEmulatedBus::close(Handle handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return USBFtdiStatus::InvalidHandle;
    const int chip = it.value()->chip;
    const int channel = it.value()->channel;
    logCall(chip, channel, QStringLiteral("Close"));
    quint32 status;
    if (takeFailure(Call::Close, chip, channel, status))
        return status;
    m_handles.erase(it);
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::read(Handle handle, char *pBuffer, quint32 count, quint32 &bytesRead)
{
    bytesRead = 0;
    qint64 ns = 0;
    quint32 status;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        HandleState *pState = lookup(handle, Call::Read, status);
        if (!pState)
            return status;
        ChipState &chip = *m_chips[pState->chip];
        QByteArray &queue = chip.rx[pState->channel];
        // Returns whatever is queued, up to count, without waiting for more bytes.
        quint32 n = qMin<quint32>(count, quint32(queue.size()));
        int &limit = chip.readLimit[pState->channel];
        if (limit >= 0) {
            n = qMin<quint32>(n, quint32(limit));
            limit = -1;
        }
        std::memcpy(pBuffer, queue.constData(), n);
        queue.remove(0, int(n));
        bytesRead = n;
        // The latency timer is charged once, on the first read that returns data after a host
        // write.
        if (pState->turnaround && n > 0) {
            ns += qint64(pState->line.latencyMs) * 1000000;
            pState->turnaround = false;
        }
        ns += byteTimeNs(pState->line, int(n));
        // A short read also costs the full read time-out. Example: asking 64 with 10 queued at
        // 115200 baud just after a write with latency 16 ms and time-out 100 ms costs 16 ms +
        // 954861 ns + 100 ms.
        if (n < count)
            ns += qint64(pState->line.readTimeoutMs) * 1000000;
    }
    spend(ns);
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::write(Handle handle, const char *pBuffer, quint32 count, quint32 &bytesWritten)
{
    bytesWritten = 0;
    quint32 status;
    std::shared_ptr<USBFtdiIEmulatedUnit> pUnit;
    USBFtdiLineSettings line;
    int chipIndex;
    int channel;
    const QByteArray bytes(pBuffer, int(count));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        HandleState *pState = lookup(handle, Call::Write, status);
        if (!pState)
            return status;
        chipIndex = pState->chip;
        channel = pState->channel;
        line = pState->line;
        // Marks the channel so the next read that returns data is charged the latency timer.
        pState->turnaround = true;
        pUnit = m_chips[chipIndex]->units[channel];
        logBytes(LogEntry::HostToUnit, chipIndex, channel, bytes);
    }
    // A write always reports every byte written, even if no unit is attached or the bytes are
    // lost.
    bytesWritten = count;
    // The unit is called after the mutex is released, so it can reply through sendToHost, which
    // locks it, from inside receive. Bytes the unit refuses for the current line settings are
    // logged as lost.
    if (pUnit) {
        if (pUnit->acceptsLine(line)) {
            pUnit->receive(bytes);
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            logBytes(LogEntry::Lost, chipIndex, channel, bytes);
        }
    }
    spend(byteTimeNs(line, int(count)));
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::getQueueStatus(Handle handle, quint32 &rxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    HandleState *pState = lookup(handle, Call::GetQueueStatus, status);
    if (!pState)
        return status;
    rxBytes = quint32(m_chips[pState->chip]->rx[pState->channel].size());
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::getStatus(Handle handle, quint32 &rxBytes, quint32 &txBytes, quint32 &eventStatus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    HandleState *pState = lookup(handle, Call::GetStatus, status);
    if (!pState)
        return status;
    rxBytes = quint32(m_chips[pState->chip]->rx[pState->channel].size());
    txBytes = 0; // the unit takes every byte at once
    eventStatus = 0;
    return USBFtdiStatus::Ok;
}

// Shared path of the setting calls. The call is logged before the handle checks, so failed calls
// on a known handle appear too. The change is applied, then copied into the chip's lastLine so
// tests can read it after the handle closes.
quint32 USBFtdiEmulatedBus::configure(Handle handle, Call call, const QString &text,
                                      const std::function<void(HandleState &)> &apply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_handles.constFind(handle);
    if (it != m_handles.constEnd())
        logCall(it.value()->chip, it.value()->channel, text);
    quint32 status;
    HandleState *pState = lookup(handle, call, status);
    if (!pState)
        return status;
    apply(*pState);
    m_chips[pState->chip]->lastLine[pState->channel] = pState->line;
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::purge(Handle handle, quint32 mask)
{
    return configure(handle, Call::Purge, QStringLiteral("Purge(%1)").arg(mask), [&](HandleState &state) {
        // Only the receive queue exists here, since the unit takes written bytes at once.
        if (mask & PurgeRx)
            m_chips[state.chip]->rx[state.channel].clear();
    });
}

quint32 USBFtdiEmulatedBus::setBaudRate(Handle handle, quint32 baudRate)
{
    return configure(handle, Call::SetBaudRate, QStringLiteral("SetBaudRate(%1)").arg(baudRate),
                     [&](HandleState &state) { state.line.baudRate = baudRate; });
}

quint32 USBFtdiEmulatedBus::setDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    return configure(handle, Call::SetDataCharacteristics,
                     QStringLiteral("SetDataCharacteristics(%1, %2, %3)").arg(wordLength).arg(stopBits).arg(parity),
                     [&](HandleState &state) {
                         state.line.wordLength = wordLength;
                         state.line.stopBits = stopBits;
                         state.line.parity = parity;
                     });
}

quint32 USBFtdiEmulatedBus::setFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff)
{
    return configure(handle, Call::SetFlowControl,
                     QStringLiteral("SetFlowControl(0x%1, %2, %3)")
                         .arg(flowControl, 4, 16, QLatin1Char('0')).arg(xon).arg(xoff),
                     [&](HandleState &state) { state.line.flowControl = flowControl; });
}

quint32 USBFtdiEmulatedBus::setBitMode(Handle handle, quint8 mask, quint8 mode)
{
    return configure(handle, Call::SetBitMode, QStringLiteral("SetBitMode(%1, %2)").arg(hex8(mask), hex8(mode)),
                     [&](HandleState &state) {
                         state.line.bitMask = mask;
                         state.line.bitMode = mode;
                     });
}

quint32 USBFtdiEmulatedBus::setLatencyTimer(Handle handle, quint8 milliseconds)
{
    return configure(handle, Call::SetLatencyTimer, QStringLiteral("SetLatencyTimer(%1)").arg(milliseconds),
                     [&](HandleState &state) { state.line.latencyMs = milliseconds; });
}

quint32 USBFtdiEmulatedBus::setUSBParameters(Handle handle, quint32 inTransferSize, quint32 outTransferSize)
{
    return configure(handle, Call::SetUSBParameters,
                     QStringLiteral("SetUSBParameters(%1, %2)").arg(inTransferSize).arg(outTransferSize),
                     [&](HandleState &state) {
                         state.line.inTransferSize = inTransferSize;
                         state.line.outTransferSize = outTransferSize;
                     });
}

quint32 USBFtdiEmulatedBus::setTimeouts(Handle handle, quint32 readMs, quint32 writeMs)
{
    return configure(handle, Call::SetTimeouts, QStringLiteral("SetTimeouts(%1, %2)").arg(readMs).arg(writeMs),
                     [&](HandleState &state) {
                         state.line.readTimeoutMs = readMs;
                         state.line.writeTimeoutMs = writeMs;
                     });
}

quint32 USBFtdiEmulatedBus::release(Handle handle)
{
    // Goes through configure only for its log entry and failure checks; it changes no setting.
    return configure(handle, Call::Release, QStringLiteral("Release"), [](HandleState &) {});
}

quint32 USBFtdiEmulatedBus::getDeviceInfo(Handle handle, quint32 &type, quint32 &id, QByteArray &serialNumber,
                                          QByteArray &description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    HandleState *pState = lookup(handle, Call::GetDeviceInfo, status);
    if (!pState)
        return status;
    const USBFtdiListEntry entry = entryFor(pState->chip, pState->channel);
    type = entry.type;
    id = entry.id;
    serialNumber = entry.serialNumber;
    description = entry.description;
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::eeRead(Handle handle, ProgramData &data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    const auto it = m_handles.constFind(handle);
    if (it != m_handles.constEnd())
        logCall(it.value()->chip, it.value()->channel, QStringLiteral("EE_Read(%1)").arg(data.version));
    HandleState *pState = lookup(handle, Call::EERead, status);
    if (!pState)
        return status;
    const Chip &config = m_chips[pState->chip]->config;
    quint32 version = 0;
    // The chip type fixes the structure version the request must carry: 2, 3 or 5.
    switch (config.type) {
    case ChipFT232R: version = 2; break;
    case ChipFT2232H: version = 3; break;
    case ChipFT232H: version = 5; break;
    default: return USBFtdiStatus::NotSupported; // newer chips answer only the newer call
    }
    // A request with the wrong signatures or version is refused, as the driver does.
    if (data.signature1 != 0x00000000 || data.signature2 != 0xFFFFFFFF || data.version != version)
        return USBFtdiStatus::InvalidParameter;
    // A programmed serial number replaces the configured one. Neither has the channel letter the
    // device list adds.
    data.serialNumber = config.programmedSerial.isEmpty() ? config.serialNumber : config.programmedSerial;
    data.description = config.description;
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiEmulatedBus::eepromRead(Handle handle, const EepromHeader &header, QByteArray &serialNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint32 status;
    const auto it = m_handles.constFind(handle);
    if (it != m_handles.constEnd())
        logCall(it.value()->chip, it.value()->channel,
                QStringLiteral("EEPROM_Read(%1, %2)").arg(header.deviceType).arg(header.structureSize));
    HandleState *pState = lookup(handle, Call::EEPROMRead, status);
    if (!pState)
        return status;
    const Chip &config = m_chips[pState->chip]->config;
    // Only the X-series chip answers this call, and only with its own type and 56-byte structure.
    if (config.type != ChipFTX)
        return USBFtdiStatus::NotSupported;
    if (header.deviceType != ChipFTX || header.structureSize != 56)
        return USBFtdiStatus::InvalidParameter;
    serialNumber = config.programmedSerial.isEmpty() ? config.serialNumber : config.programmedSerial;
    return USBFtdiStatus::Ok;
}
