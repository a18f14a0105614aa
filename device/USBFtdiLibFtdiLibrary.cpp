/*
 * Drives real USB serial bridge chips through libftdi1 behind the USBFtdiILibrary interface.
 * createDeviceInfoList scans the bus with its own long-lived context, turns each matching chip
 * into list entries (one for each channel of a dual chip) and publishes them under m_mutex. open
 * copies an entry by index, gives it a fresh context and files it under a new handle. Every later
 * per-handle call goes through find and withOpen, which take that handle's own mutex, so calls on
 * one handle run one at a time while other handles proceed. Received bytes collect in the handle's
 * queue, which read drains and getQueueStatus fills; close removes the handle first and frees its
 * context under that handle's lock.
 */
#include "USBFtdiLibFtdiLibrary.h"

#include "DeviceWireLog.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiStatus.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// Only warnings and above show unless this category is enabled, so the debug lines below are
// silent by default.
Q_LOGGING_CATEGORY(lcFtdi, "zolt.device.ftdi", QtWarningMsg)

using Api = USBFtdiLibFtdiApi;
using Status = USBFtdiStatus;

constexpr quint16 FtdiVendor = 0x0403;
// Only this product gets two list entries, one per channel; the others get one each in
// createDeviceInfoList.
constexpr quint16 DualChannelProduct = 0x6010; // FT2232H: channels A and B
// the bridges units are built on: FT232R, FT2232H, FT232H, X series
constexpr quint16 UnitProducts[] = {0x6001, DualChannelProduct, 0x6014, 0x6015};

// line and handshake values of our interface that libftdi1 spells its own way
constexpr quint8 Bits7 = 7;
// Matched against the caller's arguments in setDataCharacteristics and setFlowControl, each then
// translated to the library's own constant.
constexpr quint8 StopBits2 = 2;
constexpr quint8 ParityOdd = 1;
constexpr quint8 ParityMark = 3;
constexpr quint8 ParitySpace = 4;
constexpr quint16 FlowDtrDsr = 0x0200;
constexpr quint16 FlowXonXoff = 0x0400;

// libftdi1's own time-outs, kept until the caller sets ours
constexpr int InitialTimeoutMs = 5000;
// Bytes asked of the chip by each status query until setUSBParameters sets another size.
constexpr int DefaultChunkSize = 4096;
// what may wait in our receive queue before we stop fetching for a status query
constexpr int MaxQueuedBytes = 1 << 20;

// A failed call in the library's own words: kept with the wire log for support.
void note(const QString &text)
{
    // Both sinks get the same text, so the failure reaches the support log even while the debug
    // category is off.
    DeviceWireLog::append(QStringLiteral("libftdi1: ") + text);
    qCDebug(lcFtdi).noquote() << text;
}

// True only for this vendor and the listed products; every other device on the bus is dropped
// before listing.
bool isUnitProduct(const Api::UsbDevice &device)
{
    return device.vendorId == FtdiVendor
        && std::find(std::begin(UnitProducts), std::end(UnitProducts), device.productId) != std::end(UnitProducts);
}

// Orders by bus, then by port path compared element by element, so {1,2} comes before {1,3} and
// {1} before {1,1}; list indices follow the physical layout, not enumeration order.
bool comesBefore(const Api::UsbDevice &a, const Api::UsbDevice &b)
{
    if (a.bus != b.bus)
        return a.bus < b.bus;
    return a.ports < b.ports;
}

// Bus and address identify a plugged device here; the port path is not compared.
bool sameDevice(const Api::UsbDevice &a, const Api::UsbDevice &b)
{
    return a.bus == b.bus && a.address == b.address;
}

quint16 cacheKey(const Api::UsbDevice &device)
{
    // Bus in the high byte, address in the low: bus 1, address 5 gives 0x0105.
    return quint16(device.bus << 8 | device.address);
}

QString portPath(const QVector<quint8> &ports)
{
    // Ports {1,4,2} become "1.4.2"; an empty path gives an empty string.
    QStringList parts;
    for (quint8 port : ports)
        parts.append(QString::number(port));
    return parts.join(QLatin1Char('.'));
}

bool validTransferSize(quint32 size)
{
    // For example 64, 4096 and 65536 pass, while 0, 100 and 65600 fail.
    return size >= 64 && size <= 65536 && size % 64 == 0;
}

} // namespace

// One channel of a listed chip: the USB device, which interface to claim, the record handed to
// callers, and whether listing met a permission failure.
struct USBFtdiLibFtdiLibrary::Listed
{
    Api::UsbDevice device;
    // Stays InterfaceAny for single-channel chips; dual chips set A or B.
    int interfaceIndex = Api::InterfaceAny;
    USBFtdiListEntry entry;
    bool accessDenied = false; // the listing could not open the device
};

// State of one open handle, held by shared_ptr so a call already in progress keeps it alive after
// close removes it from m_open.
struct USBFtdiLibFtdiLibrary::Open
{
    // Held for every use of the fields below, which serialises the calls on one handle.
    std::mutex mutex;
    Api::Context context = nullptr; // null once closed
    Listed listed;
    // Filled by fetch, drained front first by read, cleared by purge.
    QByteArray received; // fetched from the chip, not read yet
    // read's overall deadline; 0 waits until the full count arrives.
    quint32 readTimeoutMs = InitialTimeoutMs;
    // Size of each fetch made by getQueueStatus; changed by setUSBParameters.
    int chunkSize = DefaultChunkSize;
};

USBFtdiLibFtdiLibrary::USBFtdiLibFtdiLibrary(std::shared_ptr<const USBFtdiLibFtdiApi> pApi)
    : m_pApi(std::move(pApi))
{
}

USBFtdiLibFtdiLibrary::~USBFtdiLibFtdiLibrary()
{
    // Keys are copied first because close removes entries from m_open.
    const QList<Handle> handles = m_open.keys();
    for (Handle handle : handles)
        close(handle);
    // The listing context lives across listings and is freed only here.
    if (m_listContext)
        m_pApi->freeContext(m_listContext);
}

bool USBFtdiLibFtdiLibrary::installSystem()
{
    // Null when built without libftdi1, which leaves the current library unchanged.
    auto pApi = USBFtdiLibFtdiApi::system();
    if (!pApi)
        return false;
    USBFtdiLibrary::setCurrent(std::make_shared<USBFtdiLibFtdiLibrary>(pApi));
    return true;
}

quint32 USBFtdiLibFtdiLibrary::locationBase(quint8 bus, const QVector<quint8> &ports)
{
    // Bus 1 with ports {2,3} gives 0x01000000 | 2<<20 | 3<<16 = 0x01230000.
    quint32 location = quint32(bus) << 24;
    // Only the first five ports fit, and each keeps only its low four bits, so deeper paths or
    // port numbers above 15 can give two chips the same base; createDeviceInfoList separates
    // those.
    for (int i = 0; i < qMin(ports.count(), 5); ++i)
        location |= quint32(ports.at(i) & 0xF) << (20 - 4 * i);
    return location;
}

quint32 USBFtdiLibFtdiLibrary::chipTypeFromRelease(quint16 release)
{
    // Release numbers other than these four fall to the default.
    switch (release) {
    case 0x0600: return ChipFT232R;
    case 0x0700: return ChipFT2232H;
    case 0x0900: return ChipFT232H;
    case 0x1000: return ChipFTX;
    default: return 3; // a chip units are not built on
    }
}

QString USBFtdiLibFtdiLibrary::permissionText(quint8 bus, const QVector<quint8> &ports)
{
    // Ports print as a dotted path, for example bus 3, port 1.4.
    const QString unit = QStringLiteral("No permission to use the USB unit on bus %1, port %2.\n").arg(bus).arg(portPath(ports));
#ifdef ZOLT_UDEV_RULE_PATH
    const QString rule = QStringLiteral(ZOLT_UDEV_RULE_PATH);
#else
    // the package (and every install under /usr) keeps the rule with the system's rules
    if (QCoreApplication::applicationDirPath() == QLatin1String("/usr/bin")) {
        return unit + QStringLiteral("The udev rule /usr/lib/udev/rules.d/60-zoltprogrammer.rules, installed with "
                                     "the program, gives access: unplug the unit and plug it in again "
                                     "(reinstall the program if the rule is missing).");
    }
    const QString rule = QStringLiteral("/etc/udev/rules.d/60-zoltprogrammer.rules");
#endif
    return unit + QStringLiteral("Install the udev rule %1 (\"sudo cmake --install build\" puts it there), "
                                 "then unplug the unit and plug it in again.").arg(rule);
}

QString USBFtdiLibFtdiLibrary::inUseText(quint8 bus, const QVector<quint8> &ports)
{
    return QStringLiteral("The USB unit on bus %1, port %2 is in use by another program "
                          "(a second window of this program, or zolt-cli).\n"
                          "Close the unit there, then connect again.")
        .arg(bus)
        .arg(portPath(ports));
}

QString USBFtdiLibFtdiLibrary::openFailureText(int deviceNumber) const
{
    // Empty unless an in-use or permission failure was recorded for this index since its last open
    // attempt.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openFailures.value(deviceNumber);
}

void USBFtdiLibFtdiLibrary::listStrings(const Api::UsbDevice &device, QByteArray &description, QByteArray &serial,
                                        bool &accessDenied)
{
    // A cache hit skips opening the device, so re-listing does not touch devices already read.
    const auto cached = m_stringCache.constFind(cacheKey(device));
    if (cached != m_stringCache.constEnd()) {
        description = cached->description;
        serial = cached->serial;
        return;
    }
    const int result = m_pApi->readStrings(m_listContext, device, description, serial);
    // Only successful reads are cached; kernel fallback strings are read again at the next
    // listing.
    if (result == 0) {
        m_stringCache.insert(cacheKey(device), {description, serial});
        return;
    }
    // without access to the device the kernel still tells who it is
    accessDenied = result == Api::ErrorAccess;
    description.clear();
    serial.clear();
    m_pApi->readKernelStrings(device, description, serial);
}

// Builds the new list under m_listMutex alone and swaps it in under m_mutex, so scans exclude one
// another but do not block calls on open handles. A context that cannot start gives an empty list
// with Ok; a failed scan gives an empty list with IoError; count stays 0 in both cases.
quint32 USBFtdiLibFtdiLibrary::createDeviceInfoList(quint32 &count)
{
    count = 0;
    // m_listContext and m_stringCache are touched only under this lock.
    std::lock_guard<std::mutex> listLock(m_listMutex);
    QVector<Listed> listed;
    if (!m_listContext)
        m_listContext = m_pApi->newContext();
    if (!m_listContext) {
        qCDebug(lcFtdi) << "libftdi1 cannot start: no USB access";
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listed.clear();
        // No USB access is reported as an empty bus, not as an error.
        return Status::Ok;
    }

    QVector<Api::UsbDevice> devices;
    const int found = m_pApi->findDevices(m_listContext, devices);
    if (found < 0) {
        qCDebug(lcFtdi) << "listing USB devices failed:" << m_pApi->errorString(m_listContext);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listed.clear();
        return Status::IoError;
    }
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [](const Api::UsbDevice &d) { return !isUnitProduct(d); }),
                  devices.end());
    // Sorting after filtering keeps device numbers stable across listings while the set of plugged
    // chips stays the same.
    std::sort(devices.begin(), devices.end(), comesBefore);

    QSet<quint16> present;
    QSet<quint32> usedBases;
    for (const Api::UsbDevice &device : qAsConst(devices)) {
        // Records every device seen, so the cache can be pruned below.
        present.insert(cacheKey(device));
        QByteArray description;
        QByteArray serial;
        bool accessDenied = false;
        listStrings(device, description, serial, accessDenied);

        // deep or wide hub trees do not fit the nibbles: keep every chip's base its own
        quint32 base = locationBase(device.bus, device.ports);
        // If two chips both come out at 0x01230000, the first keeps it and the second gets
        // 0x01230010, which leaves the low nibble free for channels.
        while (usedBases.contains(base))
            base += 0x10;
        usedBases.insert(base);

        const bool dual = device.productId == DualChannelProduct;
        for (int channel = 0; channel < (dual ? 2 : 1); ++channel) {
            Listed item;
            item.device = device;
            item.accessDenied = accessDenied;
            USBFtdiListEntry &entry = item.entry;
            entry.type = chipTypeFromRelease(device.release);
            // Vendor in the high 16 bits, product in the low 16.
            entry.id = quint32(device.vendorId) << 16 | device.productId;
            // Value 2 marks a high-speed device; value 1 is added below for channels that are
            // already open.
            entry.flags = device.highSpeed ? 2 : 0;
            entry.serialNumber = serial;
            entry.description = description;
            entry.locationId = base;
            if (dual) {
                const char letter = channel == 0 ? 'A' : 'B';
                item.interfaceIndex = channel == 0 ? Api::InterfaceA : Api::InterfaceB;
                entry.serialNumber.append(letter);
                entry.description.append(' ').append(letter);
                // Base 0x01230000 gives 0x01230001 for A and 0x01230002 for B; single-channel
                // chips keep the base itself.
                entry.locationId = base + 1 + quint32(channel);
            }
            // the list record holds zero-terminated fields of 16 and 64 bytes
            entry.serialNumber.truncate(15);
            entry.description.truncate(63);
            listed.append(item);
        }
    }
    // Drops cached strings of devices not seen in this scan, so a later device that gets the same
    // bus and address is read afresh.
    for (auto it = m_stringCache.begin(); it != m_stringCache.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = m_stringCache.erase(it);
    }

    // m_mutex is taken only now, after all USB traffic, so calls on open handles are not held up
    // by the scan.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Listed &item : listed) {
        // Open state is matched by device and interface, not by index, since handles outlive a
        // relisting and device numbers may shift.
        for (const auto &pOpen : qAsConst(m_open)) {
            if (sameDevice(pOpen->listed.device, item.device) && pOpen->listed.interfaceIndex == item.interfaceIndex)
                item.entry.flags |= 1; // opened
        }
    }
    m_listed = listed;
    count = quint32(listed.count());
    return Status::Ok;
}

// Copies the last published list without rescanning; it stays empty until createDeviceInfoList
// succeeds.
quint32 USBFtdiLibFtdiLibrary::getDeviceInfoList(QVector<USBFtdiListEntry> &entries)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entries.clear();
    for (const Listed &item : qAsConst(m_listed))
        entries.append(item.entry);
    return Status::Ok;
}

// deviceNumber indexes the last published list. Success gives a handle counting up from 1; every
// failure leaves handle 0, and the in-use and permission cases also record text for
// openFailureText under this index.
quint32 USBFtdiLibFtdiLibrary::open(int deviceNumber, Handle &handle)
{
    handle = 0;
    Listed listed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (deviceNumber < 0 || deviceNumber >= m_listed.count())
            return Status::DeviceNotFound;
        listed = m_listed.at(deviceNumber);
        // Text from an earlier attempt is cleared before trying again.
        m_openFailures.remove(deviceNumber);
        for (const auto &pOpen : qAsConst(m_open)) {
            if (sameDevice(pOpen->listed.device, listed.device) && pOpen->listed.interfaceIndex == listed.interfaceIndex) {
                // a channel opens once
                m_openFailures.insert(deviceNumber, inUseText(listed.device.bus, listed.device.ports));
                return Status::DeviceNotOpened;
            }
        }
    }

    // Each handle gets its own context, separate from the listing context.
    const Api::Context context = m_pApi->newContext();
    if (!context)
        return Status::InsufficientResources;
    // The interface is chosen before opening; for a dual chip this picks channel A or B.
    int result = m_pApi->setInterface(context, listed.interfaceIndex);
    if (result >= 0)
        result = m_pApi->open(context, listed.device);
    if (result < 0) {
        note(QStringLiteral("opening bus %1 port %2 failed: %3 %4")
                 .arg(listed.device.bus)
                 .arg(portPath(listed.device.ports))
                 .arg(result)
                 .arg(m_pApi->errorString(context)));
        // Used for every failure not recognised below; only a vanished device maps to
        // DeviceNotFound.
        quint32 status = Status::DeviceNotOpened;
        if (result == Api::ErrorDeviceGone) {
            status = Status::DeviceNotFound;
        } else if (result == Api::ErrorBusy) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_openFailures.insert(deviceNumber, inUseText(listed.device.bus, listed.device.ports));
        } else if (listed.accessDenied || m_pApi->probeOpen(context, listed.device) == Api::ErrorAccess) {
            // Permission text is used when the listing already saw access denied, or when a probe
            // open now reports it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_openFailures.insert(deviceNumber, permissionText(listed.device.bus, listed.device.ports));
        }
        m_pApi->freeContext(context);
        return status;
    }
    // Both directions keep the initial time-out until setTimeouts is called.
    m_pApi->setUsbTimeouts(context, InitialTimeoutMs, InitialTimeoutMs);

    auto pOpen = std::make_shared<Open>();
    pOpen->context = context;
    pOpen->listed = listed;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Assigned under the lock, so concurrent opens get distinct handles.
    handle = m_nextHandle++;
    m_open.insert(handle, pOpen);
    return Status::Ok;
}

quint32 USBFtdiLibFtdiLibrary::close(Handle handle)
{
    std::shared_ptr<Open> pOpen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removing the handle first makes later find calls fail, while a call that already holds
        // the Open can finish.
        pOpen = m_open.take(handle);
    }
    if (!pOpen)
        return Status::InvalidHandle;
    // Waits for any call still running on this handle before the context goes.
    std::lock_guard<std::mutex> lock(pOpen->mutex);
    // closing releases the interface, and the kernel's serial driver takes it back
    m_pApi->close(pOpen->context);
    m_pApi->freeContext(pOpen->context);
    // A caller that found the handle before removal sees the null context in withOpen or read and
    // gets InvalidHandle.
    pOpen->context = nullptr;
    return Status::Ok; // an unplugged unit closes as well
}

std::shared_ptr<USBFtdiLibFtdiLibrary::Open> USBFtdiLibFtdiLibrary::find(Handle handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.value(handle);
}

// The handle lock stays held for the whole of call, so call must not reach withOpen on the same
// handle again, or it would wait on a std::mutex it already holds.
quint32 USBFtdiLibFtdiLibrary::withOpen(Handle handle, const std::function<quint32(Open &)> &call)
{
    const auto pOpen = find(handle);
    if (!pOpen)
        return Status::InvalidHandle;
    std::lock_guard<std::mutex> lock(pOpen->mutex);
    if (!pOpen->context)
        return Status::InvalidHandle;
    return call(*pOpen);
}

quint32 USBFtdiLibFtdiLibrary::fetch(Open &open, int size)
{
    QByteArray chunk(size, '\0');
    // A negative return is a failure; otherwise up to size bytes are appended to the queue.
    const int got = m_pApi->readData(open.context, chunk.data(), size);
    if (got < 0) {
        note(QStringLiteral("read failed: %1 %2").arg(got).arg(m_pApi->errorString(open.context)));
        return Status::IoError;
    }
    // qMin keeps a reported count above the buffer size from reading past it.
    open.received.append(chunk.constData(), qMin(got, size));
    return Status::Ok;
}

// Returns Ok with a short count once the read time-out passes; a failed fetch ends the read with
// its error, and bytesRead still counts what was copied before it.
quint32 USBFtdiLibFtdiLibrary::read(Handle handle, char *pBuffer, quint32 count, quint32 &bytesRead)
{
    bytesRead = 0;
    const auto pOpen = find(handle);
    if (!pOpen)
        return Status::InvalidHandle;
    // The deadline runs from the start of the whole read, not from each fetch.
    const qint64 start = m_pApi->msecsNow();

    // the library hands over what the chip has sent; wait for the rest until the time-out
    for (;;) {
        // The lock is dropped at the end of each pass, so other calls on this handle can run
        // between fetches.
        std::lock_guard<std::mutex> lock(pOpen->mutex);
        if (!pOpen->context)
            return Status::InvalidHandle;
        QByteArray &queue = pOpen->received;
        const auto take = [&] {
            // With count 10, 4 already read and 9 bytes queued, it copies 6 and leaves 3 queued.
            const int n = int(qMin<quint32>(count - bytesRead, quint32(queue.size())));
            std::memcpy(pBuffer + bytesRead, queue.constData(), size_t(n));
            queue.remove(0, n);
            bytesRead += quint32(n);
        };
        take();
        if (bytesRead == count)
            return Status::Ok;
        // Asks only for the bytes still missing, capped to int.
        const quint32 status = fetch(*pOpen, int(qMin<quint32>(count - bytesRead, INT_MAX)));
        if (status != Status::Ok)
            return status;
        take();
        if (bytesRead == count)
            return Status::Ok;
        const quint32 timeout = pOpen->readTimeoutMs;
        // A time-out of 0 never expires, so the loop then runs until the count is met or a fetch
        // fails.
        if (timeout != 0 && m_pApi->msecsNow() - start >= qint64(timeout))
            return Status::Ok; // a short count is the time-out
    }
}

quint32 USBFtdiLibFtdiLibrary::write(Handle handle, const char *pBuffer, quint32 count, quint32 &bytesWritten)
{
    bytesWritten = 0;
    return withOpen(handle, [&](Open &open) {
        // Counts above INT_MAX send at most INT_MAX bytes; bytesWritten reports how many went.
        const int written = m_pApi->writeData(open.context, pBuffer, int(qMin<quint32>(count, INT_MAX)));
        if (written >= 0) {
            bytesWritten = quint32(written);
            return quint32(Status::Ok);
        }
        note(QStringLiteral("write failed: %1 %2").arg(written).arg(m_pApi->errorString(open.context)));
        // the library does not tell a time-out from a lost unit: ask the chip
        quint16 modem = 0;
        // If the chip still answers the modem status query, the failure counts as a time-out: Ok
        // with bytesWritten 0; otherwise IoError.
        return quint32(m_pApi->pollModemStatus(open.context, modem) >= 0 ? Status::Ok : Status::IoError);
    });
}

quint32 USBFtdiLibFtdiLibrary::getQueueStatus(Handle handle, quint32 &rxBytes)
{
    return withOpen(handle, [&](Open &open) {
        // Fetching stops once 1 MiB waits unread, which bounds memory when nobody reads.
        if (open.received.size() < MaxQueuedBytes) {
            const quint32 status = fetch(open, open.chunkSize);
            if (status != Status::Ok)
                return status;
        }
        // Counts every queued byte, including those fetched earlier; one call fetches at most one
        // chunk.
        rxBytes = quint32(open.received.size());
        return quint32(Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::getStatus(Handle handle, quint32 &rxBytes, quint32 &txBytes, quint32 &eventStatus)
{
    txBytes = 0; // the chip does not report its transmit queue
    // No events are reported either; rxBytes comes from the same path as getQueueStatus.
    eventStatus = 0;
    return getQueueStatus(handle, rxBytes);
}

quint32 USBFtdiLibFtdiLibrary::purge(Handle handle, quint32 mask)
{
    return withOpen(handle, [&](Open &open) {
        if (mask & PurgeRx) {
            // The local queue is cleared before the chip is flushed, so queued bytes are gone even
            // when the flush fails.
            open.received.clear();
            if (m_pApi->flushReceive(open.context) < 0)
                return quint32(Status::IoError);
        }
        if ((mask & PurgeTx) && m_pApi->flushTransmit(open.context) < 0)
            return quint32(Status::IoError);
        return quint32(Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::setBaudRate(Handle handle, quint32 baudRate)
{
    return withOpen(handle, [&](Open &open) {
        // Zero and rates beyond int are refused before reaching the library.
        if (baudRate == 0 || baudRate > INT_MAX)
            return quint32(Status::InvalidBaudRate);
        const int result = m_pApi->setBaudRate(open.context, int(baudRate));
        if (result == -1) // the chip cannot reach that rate
            return quint32(Status::InvalidBaudRate);
        return quint32(result < 0 ? Status::IoError : Status::Ok);
    });
}

// Each of the three arguments must be one of the accepted values; any other returns
// InvalidParameter before the chip is touched.
quint32 USBFtdiLibFtdiLibrary::setDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    return withOpen(handle, [&](Open &open) {
        int bits;
        switch (wordLength) {
        case Bits8: bits = Api::Bits8; break;
        case Bits7: bits = Api::Bits7; break;
        default: return quint32(Status::InvalidParameter);
        }
        int stop;
        switch (stopBits) {
        case StopBits1: stop = Api::StopBit1; break;
        case StopBits2: stop = Api::StopBit2; break;
        default: return quint32(Status::InvalidParameter);
        }
        int libraryParity;
        switch (parity) {
        case ParityNone: libraryParity = Api::ParityNone; break;
        case ParityOdd: libraryParity = Api::ParityOdd; break;
        case ParityEven: libraryParity = Api::ParityEven; break;
        case ParityMark: libraryParity = Api::ParityMark; break;
        case ParitySpace: libraryParity = Api::ParitySpace; break;
        default: return quint32(Status::InvalidParameter);
        }
        return quint32(m_pApi->setLineProperty(open.context, bits, stop, libraryParity) < 0 ? Status::IoError
                                                                                            : Status::Ok);
    });
}

// xon and xoff are used only with FlowXonXoff.
quint32 USBFtdiLibFtdiLibrary::setFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff)
{
    return withOpen(handle, [&](Open &open) {
        int result;
        switch (flowControl) {
        case FlowNone: result = m_pApi->setFlowControl(open.context, Api::FlowDisable); break;
        case FlowRtsCts: result = m_pApi->setFlowControl(open.context, Api::FlowRtsCts); break;
        case FlowDtrDsr: result = m_pApi->setFlowControl(open.context, Api::FlowDtrDsr); break;
        case FlowXonXoff: result = m_pApi->setFlowControlXonXoff(open.context, xon, xoff); break;
        default: return quint32(Status::InvalidParameter);
        }
        return quint32(result < 0 ? Status::IoError : Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::setBitMode(Handle handle, quint8 mask, quint8 mode)
{
    return withOpen(handle, [&](Open &open) {
        // reset, asynchronous and synchronous bit-bang, MPSSE, MCU host, fast serial,
        // CBUS bit-bang and synchronous FIFO carry the same numbers in both libraries
        switch (mode) {
        // Single mode values and zero only; any other value, such as two bits combined, is
        // refused.
        case 0x00: case 0x01: case 0x02: case 0x04: case 0x08: case 0x10: case 0x20: case 0x40:
            break;
        default:
            return quint32(Status::InvalidParameter);
        }
        return quint32(m_pApi->setBitMode(open.context, mask, mode) < 0 ? Status::IoError : Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::setLatencyTimer(Handle handle, quint8 milliseconds)
{
    return withOpen(handle, [&](Open &open) {
        if (milliseconds == 0) // libftdi1 takes 1 to 255
            return quint32(Status::InvalidParameter);
        return quint32(m_pApi->setLatencyTimer(open.context, milliseconds) < 0 ? Status::IoError : Status::Ok);
    });
}

// A call with (4096, 0) sets only the read chunk size and leaves writes alone.
quint32 USBFtdiLibFtdiLibrary::setUSBParameters(Handle handle, quint32 inTransferSize, quint32 outTransferSize)
{
    return withOpen(handle, [&](Open &open) {
        // an out size of 0 leaves the write transfers as they are
        if (!validTransferSize(inTransferSize) || (outTransferSize != 0 && !validTransferSize(outTransferSize)))
            return quint32(Status::InvalidParameter);
        if (m_pApi->setReadChunkSize(open.context, inTransferSize) < 0)
            return quint32(Status::IoError);
        // Stored only after the library accepts it, so getQueueStatus fetches in the size the
        // library reads.
        open.chunkSize = int(inTransferSize);
        if (outTransferSize != 0 && m_pApi->setWriteChunkSize(open.context, outTransferSize) < 0)
            return quint32(Status::IoError);
        return quint32(Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::setTimeouts(Handle handle, quint32 readMs, quint32 writeMs)
{
    return withOpen(handle, [&](Open &open) {
        // Kept as read's overall deadline, separate from the per-transfer time-outs set below.
        open.readTimeoutMs = readMs;
        // 0 waits for ever, in our interface and in libusb alike
        m_pApi->setUsbTimeouts(open.context, int(qMin<quint32>(readMs, INT_MAX)), int(qMin<quint32>(writeMs, INT_MAX)));
        return quint32(Status::Ok);
    });
}

quint32 USBFtdiLibFtdiLibrary::getDeviceInfo(Handle handle, quint32 &type, quint32 &id, QByteArray &serialNumber,
                                             QByteArray &description)
{
    return withOpen(handle, [&](Open &open) {
        // Hands back the entry as it was listed when opened; nothing is read from the chip.
        const USBFtdiListEntry &entry = open.listed.entry;
        type = entry.type;
        id = entry.id;
        serialNumber = entry.serialNumber;
        description = entry.description;
        return quint32(Status::Ok);
    });
}

// Reads the EEPROM into the context, decodes it, then takes its strings; a failed read and content
// that will not decode give different statuses, and description goes out only when pDescription is
// given.
quint32 USBFtdiLibFtdiLibrary::readSerialFromEeprom(Open &open, QByteArray &serial, QByteArray *pDescription)
{
    if (m_pApi->readEeprom(open.context) < 0)
        return Status::EepromReadFailed;
    if (m_pApi->decodeEeprom(open.context) < 0)
        return Status::EepromNotProgrammed;
    QByteArray description;
    if (m_pApi->eepromStrings(open.context, description, serial) < 0)
        return Status::EepromReadFailed;
    if (pDescription)
        *pDescription = description;
    return Status::Ok;
}

quint32 USBFtdiLibFtdiLibrary::eeRead(Handle handle, ProgramData &data)
{
    return withOpen(handle, [&](Open &open) {
        // Both signature fields must hold exactly these values, or the call is refused.
        if (data.signature1 != 0x00000000 || data.signature2 != 0xFFFFFFFF)
            return quint32(Status::InvalidParameter);
        const quint32 type = open.listed.entry.type;
        if (type != ChipFT232R && type != ChipFT2232H && type != ChipFT232H)
            return quint32(Status::NotSupported); // X-series chips answer the newer call only
        return readSerialFromEeprom(open, data.serialNumber, &data.description);
    });
}

quint32 USBFtdiLibFtdiLibrary::eepromRead(Handle handle, const EepromHeader &header, QByteArray &serialNumber)
{
    return withOpen(handle, [&](Open &open) {
        // The header must name the chip type recorded at listing and a non-zero size; its other
        // fields are not checked here.
        if (header.deviceType != open.listed.entry.type || header.structureSize == 0)
            return quint32(Status::InvalidParameter);
        return readSerialFromEeprom(open, serialNumber, nullptr);
    });
}

quint32 USBFtdiLibFtdiLibrary::release(Handle handle)
{
    // Only confirms the handle is still open; nothing is changed on the chip.
    return withOpen(handle, [](Open &) { return quint32(Status::Ok); });
}
