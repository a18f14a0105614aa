// A stand-in for the FTDI D2XX driver library: a shared library exporting the
// D2XX calls the program makes, with the signatures and calling convention the
// program declares for them (USBFtdiD2xxApi.h), working on our emulated bus
// and units. It keeps to what the program relies on of the real library:
// - FT_CreateDeviceInfoList takes a snapshot of the bus; FT_GetDeviceInfoDetail
//   answers from that snapshot, zero-terminated strings in 16 and 64 bytes;
// - FT_Open takes a position in the list, a handle is an opaque pointer;
// - FT_Read returns what arrived within the read time-out: a short count and
//   FT_OK on a time-out (a time-out of 0 does not wait);
// - FT_EE_Read checks the signature words and the structure version of the
//   chip and writes the strings into the caller's buffers; FT_EEPROM_Read
//   takes the chip type from the structure's first field and its size;
// - a call on a closed or unknown handle is FT_INVALID_HANDLE, a null pointer
//   where the call writes is FT_INVALID_PARAMETER.
// Built once with every call and once without FT_SetUSBParameters
// (ZOLT_FAKE_D2XX_INCOMPLETE), for the library an old driver leaves behind.

#include "FakeD2xxControl.h"
#include "KAVDemoUnits.h"
#include "USBFtdiD2xxApi.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiStatus.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

// Exports the D2XX calls as C functions over one process-wide emulated bus, plus FakeD2xx_ control
// calls for tests. All state sits in one State behind one mutex: the bus, built lazily from the
// demo units on first use; the snapshot taken by FT_CreateDeviceInfoList; and the set of
// OpenDevice objects whose addresses serve as handles. Each call that takes a handle goes through
// onOpen, which checks the handle against that set and then forwards to the bus with the bus's own
// handle, without holding the mutex. Replacing the bus through FakeD2xx_reset or FakeD2xx_clear
// deletes every open device and the snapshot, so old handles become unknown.
#define FAKE_D2XX_EXPORT extern "C" Q_DECL_EXPORT

namespace {

using Api = USBFtdiD2xxApi;
using Bus = USBFtdiEmulatedBus;
using Status = USBFtdiStatus;

// One open device as the caller sees it: a pointer of ours.
struct OpenDevice
{
    // The handle the emulated bus gave on open; every forwarded call uses it instead of the
    // caller's pointer.
    USBFtdiILibrary::Handle busHandle = 0;
    // Set only by a successful FT_SetTimeouts and read by FT_Read's wait loop on each pass; it is
    // atomic because the two can run on different threads without the state mutex. It stays zero
    // until set, so reads do not wait.
    std::atomic<quint32> readTimeoutMs{0};
};

// Shared by every exported call; the mutex guards the three members, and the open set is the sole
// record of which caller handles are valid.
struct State
{
    std::mutex mutex;
    std::shared_ptr<Bus> pBus;
    QVector<USBFtdiListEntry> snapshot; // the list of the last FT_CreateDeviceInfoList
    QSet<OpenDevice *> open;
};

// A function-local static, so the state is built on first use by whichever exported call comes
// first.
State &state()
{
    static State s;
    return s;
}

std::shared_ptr<Bus> newDemoBus()
{
    // Reads the environment on each call, so a reset after changing ZOLT_FAKE_D2XX_MEMORY picks up
    // the new folder.
    return KAVDemoUnits::createBus(qEnvironmentVariable("ZOLT_FAKE_D2XX_MEMORY"));
}

// Creates the demo bus on first use. It returns a shared copy, so a caller keeps working on the
// bus it got even if replaceBus swaps in another meanwhile.
std::shared_ptr<Bus> bus()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.pBus)
        s.pBus = newDemoBus();
    return s.pBus;
}

void replaceBus(const std::shared_ptr<Bus> &pBus)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Open devices belong to the old bus, so they are deleted and dropped from the set; their
    // handles then fail find() and give InvalidHandle.
    for (OpenDevice *pOpen : qAsConst(s.open))
        delete pOpen;
    s.open.clear();
    // The snapshot indexes the old bus, so FT_GetDeviceInfoDetail answers DeviceNotFound until the
    // next FT_CreateDeviceInfoList.
    s.snapshot.clear();
    s.pBus = pBus;
}

// The open device behind a caller's handle; null for an unknown or closed one.
OpenDevice *find(Api::Handle handle)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The cast dereferences nothing; the pointer is used only after the set confirms that FT_Open
    // handed it out and it is not yet closed.
    auto *pOpen = static_cast<OpenDevice *>(handle);
    return s.open.contains(pOpen) ? pOpen : nullptr;
}

template <typename Call>
Api::Status onOpen(Api::Handle handle, Call call)
{
    // Shared path of the calls that take a handle: an unknown or closed handle stops here with
    // InvalidHandle before the lambda runs.
    OpenDevice *pOpen = find(handle);
    if (!pOpen)
        return Status::InvalidHandle;
    // find() has already released the mutex, so a slow bus call such as FT_Read's wait does not
    // block calls on other handles.
    return call(*bus(), pOpen->busHandle, *pOpen);
}

// Copies a string into a zero-terminated field of size bytes.
void toField(const QByteArray &text, char *pField, int size)
{
    // Reserves one byte for the zero. With size 16, a 20-byte text copies 15 bytes and writes the
    // zero at index 15; a 10-byte text copies all 10 bytes and puts the zero at index 10.
    const int n = qMin(text.size(), size - 1);
    std::memcpy(pField, text.constData(), size_t(n));
    pField[n] = '\0';
}

Bus::Call callNamed(const QByteArray &name, bool &known)
{
    // Maps exported names to the bus's call kinds for FakeD2xx_failNextCall.
    // FT_GetDeviceInfoDetail maps to GetDeviceInfoList, which this library reaches through
    // FT_CreateDeviceInfoList, and FT_W32_CancelIo maps to Release.
    static const QHash<QByteArray, Bus::Call> calls = {
        {"FT_CreateDeviceInfoList", Bus::Call::CreateDeviceInfoList},
        {"FT_GetDeviceInfoDetail", Bus::Call::GetDeviceInfoList},
        {"FT_Open", Bus::Call::Open},
        {"FT_Close", Bus::Call::Close},
        {"FT_Read", Bus::Call::Read},
        {"FT_Write", Bus::Call::Write},
        {"FT_GetQueueStatus", Bus::Call::GetQueueStatus},
        {"FT_GetStatus", Bus::Call::GetStatus},
        {"FT_Purge", Bus::Call::Purge},
        {"FT_SetBaudRate", Bus::Call::SetBaudRate},
        {"FT_SetDataCharacteristics", Bus::Call::SetDataCharacteristics},
        {"FT_SetFlowControl", Bus::Call::SetFlowControl},
        {"FT_SetBitMode", Bus::Call::SetBitMode},
        {"FT_SetLatencyTimer", Bus::Call::SetLatencyTimer},
        {"FT_SetUSBParameters", Bus::Call::SetUSBParameters},
        {"FT_SetTimeouts", Bus::Call::SetTimeouts},
        {"FT_GetDeviceInfo", Bus::Call::GetDeviceInfo},
        {"FT_EE_Read", Bus::Call::EERead},
        {"FT_EEPROM_Read", Bus::Call::EEPROMRead},
        {"FT_W32_CancelIo", Bus::Call::Release},
    };
    // known tells a missing name apart from the default value that value() returns for it.
    known = calls.contains(name);
    return calls.value(name);
}

} // namespace

// ---- the D2XX calls ----

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_CreateDeviceInfoList(Api::Dword *pCount)
{
    // A null count is rejected before the bus is touched; otherwise the count is zeroed first, so
    // any later failure leaves 0.
    if (!pCount)
        return Status::InvalidParameter;
    *pCount = 0;
    const auto pBus = bus();
    quint32 count = 0;
    // Two bus steps: createDeviceInfoList builds the bus's list and getDeviceInfoList fetches it.
    // Either failing status is returned unchanged, and the old snapshot stays.
    const quint32 status = pBus->createDeviceInfoList(count);
    if (status != Status::Ok)
        return status;
    QVector<USBFtdiListEntry> entries;
    const quint32 listed = pBus->getDeviceInfoList(entries);
    if (listed != Status::Ok)
        return listed;
    // The snapshot is replaced whole under the mutex, so FT_GetDeviceInfoDetail sees either the
    // old list or the new one. The reported count is the number of entries fetched, not the count
    // createDeviceInfoList gave.
    std::lock_guard<std::mutex> lock(state().mutex);
    state().snapshot = entries;
    *pCount = Api::Dword(entries.count());
    return Status::Ok;
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_GetDeviceInfoDetail(Api::Dword index, Api::Dword *pFlags,
                                                                   Api::Dword *pType, Api::Dword *pId,
                                                                   Api::Dword *pLocationId, void *pSerialNumber,
                                                                   void *pDescription, Api::Handle *pHandle)
{
    // All seven outputs are required; a single null pointer gives InvalidParameter and nothing is
    // written.
    if (!pFlags || !pType || !pId || !pLocationId || !pSerialNumber || !pDescription || !pHandle)
        return Status::InvalidParameter;
    USBFtdiListEntry entry;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Answers only from the last snapshot: before any FT_CreateDeviceInfoList, or after a
        // reset, every index is DeviceNotFound. With three entries, index 3 is already out of
        // range.
        if (index >= Api::Dword(state().snapshot.count()))
            return Status::DeviceNotFound;
        // The entry is copied under the lock and written out after it, so the caller's buffers are
        // filled without holding the mutex.
        entry = state().snapshot.at(int(index));
    }
    *pFlags = entry.flags;
    *pType = entry.type;
    *pId = entry.id;
    *pLocationId = entry.locationId;
    // Both strings are cut to their field sizes with a terminating zero, as toField does.
    toField(entry.serialNumber, static_cast<char *>(pSerialNumber), Api::SerialNumberSize);
    toField(entry.description, static_cast<char *>(pDescription), Api::DescriptionSize);
    *pHandle = nullptr; // the list does not hand out handles of other openers
    return Status::Ok;
}

// deviceNumber goes straight to the bus and is not checked against the snapshot here; the handle
// is set to null first, so every failure leaves null.
FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_Open(int deviceNumber, Api::Handle *pHandle)
{
    if (!pHandle)
        return Status::InvalidParameter;
    *pHandle = nullptr;
    USBFtdiILibrary::Handle busHandle = 0;
    const quint32 status = bus()->open(deviceNumber, busHandle);
    if (status != Status::Ok)
        return status;
    // Allocated only after the bus has opened the device. Its address becomes the caller's handle
    // and lives until FT_Close succeeds or the bus is replaced.
    auto *pOpen = new OpenDevice;
    pOpen->busHandle = busHandle;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().open.insert(pOpen);
    *pHandle = pOpen;
    return Status::Ok;
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_Close(Api::Handle handle)
{
    OpenDevice *pOpen = find(handle);
    if (!pOpen)
        return Status::InvalidHandle;
    // If the bus refuses the close, the handle stays in the open set and can still be used or
    // closed again.
    const quint32 status = bus()->close(pOpen->busHandle);
    if (status == Status::Ok) {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().open.remove(pOpen);
        delete pOpen;
    }
    return status;
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_Read(Api::Handle handle, void *pBuffer, Api::Dword count,
                                                    Api::Dword *pBytesRead)
{
    if (!pBuffer || !pBytesRead)
        return Status::InvalidParameter;
    *pBytesRead = 0;
    // Polls the receive queue every millisecond until it holds count bytes, the bus reports an
    // error or readTimeoutMs has passed, then reads once. With count 10, 4 bytes queued and a 50
    // ms time-out, it polls for about 50 ms and returns 4 bytes with the read's status; with a
    // time-out of 0, the first check already ends the wait.
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &open) {
        // wait for the whole count until the read time-out
        QElapsedTimer timer;
        timer.start();
        quint32 queued = 0;
        for (;;) {
            const quint32 status = b.getQueueStatus(h, queued);
            // An error from getQueueStatus ends the wait but is not returned; the read that
            // follows reports its own status.
            if (status != Status::Ok || queued >= count || timer.elapsed() >= qint64(open.readTimeoutMs))
                break;
            QThread::msleep(1);
        }
        quint32 got = 0;
        // The bus may move fewer than count bytes; that count is passed on as it is, and a short
        // read is not an error here.
        const quint32 status = b.read(h, static_cast<char *>(pBuffer), count, got);
        *pBytesRead = got;
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_Write(Api::Handle handle, void *pBuffer, Api::Dword count,
                                                     Api::Dword *pBytesWritten)
{
    if (!pBuffer || !pBytesWritten)
        return Status::InvalidParameter;
    *pBytesWritten = 0;
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        quint32 written = 0;
        // Forwarded unchanged; *pBytesWritten gets whatever count the bus reports, even when the
        // status is an error.
        const quint32 status = b.write(h, static_cast<const char *>(pBuffer), count, written);
        *pBytesWritten = written;
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_GetQueueStatus(Api::Handle handle, Api::Dword *pRxBytes)
{
    if (!pRxBytes)
        return Status::InvalidParameter;
    // The output is written only inside the lambda, so an unknown handle leaves *pRxBytes as the
    // caller had it.
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        quint32 rx = 0;
        const quint32 status = b.getQueueStatus(h, rx);
        *pRxBytes = rx;
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_GetStatus(Api::Handle handle, Api::Dword *pRxBytes,
                                                         Api::Dword *pTxBytes, Api::Dword *pEvents)
{
    if (!pRxBytes || !pTxBytes || !pEvents)
        return Status::InvalidParameter;
    // All three counters come from one getStatus call, so they describe the same moment on the
    // bus.
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        quint32 rx = 0;
        quint32 tx = 0;
        quint32 events = 0;
        const quint32 status = b.getStatus(h, rx, tx, events);
        *pRxBytes = rx;
        *pTxBytes = tx;
        *pEvents = events;
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_Purge(Api::Handle handle, Api::Dword mask)
{
    // mask is passed through without checks; its meaning is left to the bus.
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) { return b.purge(h, mask); });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetTimeouts(Api::Handle handle, Api::Dword readMs, Api::Dword writeMs)
{
    // The only call that takes the OpenDevice non-const. The read time-out is kept here because
    // FT_Read's wait needs it, while writeMs goes only to the bus.
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, OpenDevice &open) {
        const quint32 status = b.setTimeouts(h, readMs, writeMs);
        // Stored only when the bus accepts it, so a rejected call leaves the previous read
        // time-out in force.
        if (status == Status::Ok)
            open.readTimeoutMs = readMs;
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetBaudRate(Api::Handle handle, Api::Dword baudRate)
{
    // Plain forwarding, like the other line setters below; any check of the value is left to the
    // bus.
    return onOpen(handle,
                  [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) { return b.setBaudRate(h, baudRate); });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetDataCharacteristics(Api::Handle handle, quint8 wordLength,
                                                                      quint8 stopBits, quint8 parity)
{
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        return b.setDataCharacteristics(h, wordLength, stopBits, parity);
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetFlowControl(Api::Handle handle, quint16 flowControl, quint8 xon,
                                                              quint8 xoff)
{
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        return b.setFlowControl(h, flowControl, xon, xoff);
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetBitMode(Api::Handle handle, quint8 mask, quint8 mode)
{
    return onOpen(handle,
                  [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) { return b.setBitMode(h, mask, mode); });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetLatencyTimer(Api::Handle handle, quint8 milliseconds)
{
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        return b.setLatencyTimer(h, milliseconds);
    });
}

#ifndef ZOLT_FAKE_D2XX_INCOMPLETE
// Left out when built with ZOLT_FAKE_D2XX_INCOMPLETE, so the export is absent and resolving it by
// name fails.
FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_SetUSBParameters(Api::Handle handle, Api::Dword inTransferSize,
                                                                Api::Dword outTransferSize)
{
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        return b.setUSBParameters(h, inTransferSize, outTransferSize);
    });
}
#endif

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_GetDeviceInfo(Api::Handle handle, Api::Dword *pType, Api::Dword *pId,
                                                             char *pSerialNumber, char *pDescription, void *)
{
    // The last parameter is accepted and ignored; the other four outputs are required.
    if (!pType || !pId || !pSerialNumber || !pDescription)
        return Status::InvalidParameter;
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        quint32 type = 0;
        quint32 id = 0;
        QByteArray serial;
        QByteArray description;
        const quint32 status = b.getDeviceInfo(h, type, id, serial, description);
        // Outputs are written only on success; on failure the caller's fields keep their old
        // contents.
        if (status == Status::Ok) {
            *pType = type;
            *pId = id;
            toField(serial, pSerialNumber, Api::SerialNumberSize);
            toField(description, pDescription, Api::DescriptionSize);
        }
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_EE_Read(Api::Handle handle, Api::ProgramData *pData)
{
    if (!pData)
        return Status::InvalidParameter;
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        // Only the two signatures and the version go to the bus, which checks them; the caller's
        // other input fields are not read.
        USBFtdiILibrary::ProgramData data;
        data.signature1 = pData->signature1;
        data.signature2 = pData->signature2;
        data.version = pData->version;
        const quint32 status = b.eeRead(h, data);
        if (status != Status::Ok)
            return status;
        quint32 type = 0;
        quint32 id = 0;
        QByteArray listedSerial;
        QByteArray listedDescription;
        // The 32-bit id splits into its halves: 0x04036001 gives vendorId 0x0403 and productId
        // 0x6001.
        b.getDeviceInfo(h, type, id, listedSerial, listedDescription);
        pData->vendorId = quint16(id >> 16);
        pData->productId = quint16(id);
        // the strings go to the caller's buffers, where it gave one
        if (pData->manufacturer)
            toField("FTDI", pData->manufacturer, Api::ManufacturerSize);
        if (pData->manufacturerId)
            toField("FT", pData->manufacturerId, Api::ManufacturerIdSize);
        // The description and serial come from the eeRead result, not from the listed ones fetched
        // just above.
        if (pData->description)
            toField(data.description, pData->description, Api::DescriptionSize);
        if (pData->serialNumber)
            toField(data.serialNumber, pData->serialNumber, Api::SerialNumberSize);
        return status;
    });
}

FAKE_D2XX_EXPORT Api::Status ZOLT_D2XX_CALL FT_EEPROM_Read(Api::Handle handle, void *pData, Api::Dword size,
                                                           char *pManufacturer, char *pManufacturerId,
                                                           char *pDescription, char *pSerialNumber)
{
    // size must hold at least one Dword. The device type is read at EepromDeviceTypeOffset in the
    // caller's structure, and size is passed on as the structure size for the bus to judge.
    if (!pData || size < sizeof(Api::Dword) || !pManufacturer || !pManufacturerId || !pDescription || !pSerialNumber)
        return Status::InvalidParameter;
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
        USBFtdiILibrary::EepromHeader header;
        std::memcpy(&header.deviceType, static_cast<const char *>(pData) + Api::EepromDeviceTypeOffset,
                    sizeof header.deviceType);
        header.structureSize = size;
        QByteArray serial;
        const quint32 status = b.eepromRead(h, header, serial);
        if (status != Status::Ok)
            return status;
        toField("FTDI", pManufacturer, Api::ManufacturerSize);
        toField("FT", pManufacturerId, Api::ManufacturerIdSize);
        // The description is always returned empty; only the serial number comes from the bus.
        toField("", pDescription, Api::DescriptionSize);
        toField(serial, pSerialNumber, Api::SerialNumberSize);
        return status;
    });
}

// Converts the bus status to a Bool: true only for Ok, so an unknown handle and a failing release
// both give false.
FAKE_D2XX_EXPORT Api::Bool ZOLT_D2XX_CALL FT_W32_CancelIo(Api::Handle handle)
{
    return onOpen(handle, [&](Bus &b, USBFtdiILibrary::Handle h, const OpenDevice &) {
               return b.release(h);
           }) == Status::Ok;
}

// ---- control of the stand-in ----

FAKE_D2XX_EXPORT void FakeD2xx_reset()
{
    // Rebuilds the demo bus, reading ZOLT_FAKE_D2XX_MEMORY again; every open handle and the
    // snapshot are dropped.
    replaceBus(newDemoBus());
}

FAKE_D2XX_EXPORT void FakeD2xx_clear()
{
    // An empty bus; chips can then be added with FakeD2xx_addChip.
    replaceBus(std::make_shared<Bus>());
}

FAKE_D2XX_EXPORT int FakeD2xx_addChip(unsigned type, unsigned id, const char *serialNumber, const char *description,
                                      const char *programmedSerial)
{
    Bus::Chip chip;
    chip.type = type;
    chip.id = id;
    const auto pBus = bus();
    // Location ids follow the chip count: with two chips already on the bus, the new one gets (2 +
    // 1) << 4 = 0x30.
    chip.locationId = quint32(pBus->chipCount() + 1) << 4;
    chip.serialNumber = serialNumber;
    chip.description = description;
    // A null programmedSerial is passed on as an empty QByteArray; what that means is decided by
    // the bus.
    chip.programmedSerial = programmedSerial ? QByteArray(programmedSerial) : QByteArray();
    return pBus->addChip(chip);
}

FAKE_D2XX_EXPORT void FakeD2xx_failNextCall(const char *call, unsigned status)
{
    bool known = false;
    // Unknown names are ignored silently, so a misspelt name makes no call fail.
    const Bus::Call which = callNamed(call, known);
    if (known)
        bus()->failNextCall(which, status);
}

FAKE_D2XX_EXPORT void FakeD2xx_limitNextRead(int chip, int channel, int maxBytes)
{
    bus()->limitNextRead(chip, channel, maxBytes);
}

FAKE_D2XX_EXPORT void FakeD2xx_queueToHost(int chip, int channel, const char *bytes, int count)
{
    // The count bytes are copied into a QByteArray, so the caller's buffer is not referenced after
    // the call.
    bus()->queueToHost(chip, channel, QByteArray(bytes, count));
}

FAKE_D2XX_EXPORT int FakeD2xx_calls(int chip, int channel, char *buffer, int size)
{
    // Lines are joined with newlines and converted as Latin-1. The full length is returned even
    // when the text is cut: a 40-byte text with size 16 writes 15 bytes and a zero but returns 40,
    // so the caller can retry with a 41-byte buffer.
    const QByteArray text = bus()->calls(chip, channel).join(QLatin1Char('\n')).toLatin1();
    if (buffer && size > 0)
        toField(text, buffer, size);
    return text.size();
}

FAKE_D2XX_EXPORT int FakeD2xx_chipOf(const char *serialNumber)
{
    const auto pBus = bus();
    // Checks channels 0 and 1 of each chip in order and returns the first chip whose unit is a
    // KAVEmulatedUnit with that serial. Other unit types and empty channels are skipped, and no
    // match gives -1.
    for (int chip = 0; chip < pBus->chipCount(); ++chip) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto pUnit = std::dynamic_pointer_cast<KAVEmulatedUnit>(pBus->getUnit(chip, channel));
            if (pUnit && pUnit->getSetup().serialNumber == serialNumber)
                return chip;
        }
    }
    return -1;
}

// The control calls have the types the tests resolve them with.
static_assert(std::is_same<decltype(&FakeD2xx_reset), FakeD2xxReset>::value, "FakeD2xx_reset");
// A mismatch stops the build, instead of letting a test resolve the symbol and call it through a
// pointer of the wrong type.
static_assert(std::is_same<decltype(&FakeD2xx_clear), FakeD2xxClear>::value, "FakeD2xx_clear");
static_assert(std::is_same<decltype(&FakeD2xx_addChip), FakeD2xxAddChip>::value, "FakeD2xx_addChip");
static_assert(std::is_same<decltype(&FakeD2xx_failNextCall), FakeD2xxFailNextCall>::value, "FakeD2xx_failNextCall");
static_assert(std::is_same<decltype(&FakeD2xx_limitNextRead), FakeD2xxLimitNextRead>::value, "FakeD2xx_limitNextRead");
static_assert(std::is_same<decltype(&FakeD2xx_queueToHost), FakeD2xxQueueToHost>::value, "FakeD2xx_queueToHost");
static_assert(std::is_same<decltype(&FakeD2xx_calls), FakeD2xxCalls>::value, "FakeD2xx_calls");
static_assert(std::is_same<decltype(&FakeD2xx_chipOf), FakeD2xxChipOf>::value, "FakeD2xx_chipOf");
// ...and the D2XX calls the types the program resolves them with.
static_assert(std::is_same<decltype(&FT_CreateDeviceInfoList), Api::CreateDeviceInfoList>::value, "FT_CreateDeviceInfoList");
static_assert(std::is_same<decltype(&FT_GetDeviceInfoDetail), Api::GetDeviceInfoDetail>::value, "FT_GetDeviceInfoDetail");
static_assert(std::is_same<decltype(&FT_Open), Api::Open>::value, "FT_Open");
static_assert(std::is_same<decltype(&FT_Close), Api::Close>::value, "FT_Close");
static_assert(std::is_same<decltype(&FT_Read), Api::Read>::value, "FT_Read");
static_assert(std::is_same<decltype(&FT_Write), Api::Write>::value, "FT_Write");
static_assert(std::is_same<decltype(&FT_GetQueueStatus), Api::GetQueueStatus>::value, "FT_GetQueueStatus");
static_assert(std::is_same<decltype(&FT_GetStatus), Api::GetStatus>::value, "FT_GetStatus");
static_assert(std::is_same<decltype(&FT_Purge), Api::Purge>::value, "FT_Purge");
static_assert(std::is_same<decltype(&FT_SetTimeouts), Api::SetTimeouts>::value, "FT_SetTimeouts");
static_assert(std::is_same<decltype(&FT_SetBaudRate), Api::SetBaudRate>::value, "FT_SetBaudRate");
static_assert(std::is_same<decltype(&FT_SetDataCharacteristics), Api::SetDataCharacteristics>::value, "FT_SetDataCharacteristics");
static_assert(std::is_same<decltype(&FT_SetFlowControl), Api::SetFlowControl>::value, "FT_SetFlowControl");
static_assert(std::is_same<decltype(&FT_SetBitMode), Api::SetBitMode>::value, "FT_SetBitMode");
static_assert(std::is_same<decltype(&FT_SetLatencyTimer), Api::SetLatencyTimer>::value, "FT_SetLatencyTimer");
static_assert(std::is_same<decltype(&FT_GetDeviceInfo), Api::GetDeviceInfo>::value, "FT_GetDeviceInfo");
static_assert(std::is_same<decltype(&FT_EE_Read), Api::EERead>::value, "FT_EE_Read");
static_assert(std::is_same<decltype(&FT_EEPROM_Read), Api::EepromRead>::value, "FT_EEPROM_Read");
static_assert(std::is_same<decltype(&FT_W32_CancelIo), Api::CancelIo>::value, "FT_W32_CancelIo");
