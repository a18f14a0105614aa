/*
 * Loads the D2XX driver library at run time through QLibrary, looks up each driver call by name
 * into a USBFtdiD2xxApi table, and turns every USBFtdiILibrary call into exactly one driver call.
 * Handles travel through the program as integers and are cast back to driver pointers per call.
 * Fixed-size, zero-terminated text fields are copied into QByteArrays. createDeviceInfoList stores
 * the listed count under a mutex, and getDeviceInfoList reads that count later, so the list must
 * be created before its entries are read.
 */
#include "USBFtdiD2xxLibrary.h"

#include "USBFtdiStatus.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <cstring>

namespace {

// Only warnings and above are on by default, so the message about a missing FT_W32_CancelIo
// appears only when this category's debug output is enabled.
Q_LOGGING_CATEGORY(lcD2xx, "zolt.device.ftdi", QtWarningMsg)

using Api = USBFtdiD2xxApi;

// USBFtdiILibrary::Handle carries the driver's opaque pointer as an integer; this casts it back
// for each call.
Api::Handle toD2xx(USBFtdiILibrary::Handle handle)
{
    return reinterpret_cast<Api::Handle>(handle);
}

// A zero-terminated string field of at most size bytes.
QByteArray fromField(const char *pField, int size)
{
    return QByteArray(pField, int(qstrnlen(pField, uint(size))));
}

// Stores the looked-up address (null if absent) in call and appends the name to missing on
// failure. The result is returned so optional calls can be checked, while required calls are all
// attempted and their gaps gathered into one message.
template <typename Call>
bool resolve(QLibrary &library, const char *pName, Call &call, QStringList &missing)
{
    call = reinterpret_cast<Call>(library.resolve(pName));
    if (!call)
        missing.append(QLatin1String(pName));
    return call != nullptr;
}

} // namespace

const char *const USBFtdiD2xxLibrary::LibraryVariable = "ZOLT_D2XX_LIBRARY";

QString USBFtdiD2xxLibrary::defaultLibraryName()
{
    return QStringLiteral("ftd2xx");
}

QString USBFtdiD2xxLibrary::systemLibraryName()
{
    // An unset or empty variable falls back to the default name.
    const QString named = qEnvironmentVariable(LibraryVariable);
    return named.isEmpty() ? defaultLibraryName() : named;
}

std::shared_ptr<USBFtdiD2xxLibrary> USBFtdiD2xxLibrary::load(const QString &fileName, QString &errorText,
                                                             LoadError *pError)
{
    // Outputs are reset first, so a successful load leaves errorText empty and *pError as None.
    errorText.clear();
    if (pError)
        *pError = LoadError::None;
    auto pLibrary = std::make_unique<QLibrary>(fileName);
    if (!pLibrary->load()) {
        errorText = QStringLiteral("The FTDI D2XX driver library was not found (%1).").arg(pLibrary->errorString());
        if (pError)
            *pError = LoadError::LibraryMissing;
        return nullptr;
    }

    // Every required call is looked up even after one fails, so the error lists all gaps at once,
    // for example "functions FT_EE_Read, FT_EEPROM_Read".
    Api api;
    QStringList missing;
    resolve(*pLibrary, "FT_CreateDeviceInfoList", api.createDeviceInfoList, missing);
    resolve(*pLibrary, "FT_GetDeviceInfoDetail", api.getDeviceInfoDetail, missing);
    resolve(*pLibrary, "FT_Open", api.open, missing);
    resolve(*pLibrary, "FT_Close", api.close, missing);
    resolve(*pLibrary, "FT_Read", api.read, missing);
    resolve(*pLibrary, "FT_Write", api.write, missing);
    resolve(*pLibrary, "FT_GetQueueStatus", api.getQueueStatus, missing);
    resolve(*pLibrary, "FT_GetStatus", api.getStatus, missing);
    resolve(*pLibrary, "FT_Purge", api.purge, missing);
    resolve(*pLibrary, "FT_SetTimeouts", api.setTimeouts, missing);
    resolve(*pLibrary, "FT_SetBaudRate", api.setBaudRate, missing);
    resolve(*pLibrary, "FT_SetDataCharacteristics", api.setDataCharacteristics, missing);
    resolve(*pLibrary, "FT_SetFlowControl", api.setFlowControl, missing);
    resolve(*pLibrary, "FT_SetBitMode", api.setBitMode, missing);
    resolve(*pLibrary, "FT_SetLatencyTimer", api.setLatencyTimer, missing);
    resolve(*pLibrary, "FT_SetUSBParameters", api.setUSBParameters, missing);
    resolve(*pLibrary, "FT_GetDeviceInfo", api.getDeviceInfo, missing);
    resolve(*pLibrary, "FT_EE_Read", api.eeRead, missing);
    resolve(*pLibrary, "FT_EEPROM_Read", api.eepromRead, missing);
    if (!missing.isEmpty()) {
        // The "s" is added only when more than one name is missing.
        errorText = QStringLiteral("The FTDI D2XX driver library %1 is missing the function%2 %3. "
                                   "Install the current driver of the unit.")
                        .arg(pLibrary->fileName(), missing.count() > 1 ? QStringLiteral("s") : QString(),
                             missing.join(QStringLiteral(", ")));
        if (pError)
            *pError = LoadError::SymbolMissing;
        return nullptr; // the library stays loaded: QLibrary never unloads on its own
    }
    // The optional call is looked up only once every required one is present, and into its own
    // list, so its absence never makes the load fail.
    QStringList optional;
    if (!resolve(*pLibrary, "FT_W32_CancelIo", api.cancelIo, optional))
        qCDebug(lcD2xx) << "D2XX library without FT_W32_CancelIo: handles are closed without it";

    // The constructor is private, which rules out make_shared; the new object takes ownership of
    // the QLibrary and keeps it loaded for as long as it lives.
    return std::shared_ptr<USBFtdiD2xxLibrary>(new USBFtdiD2xxLibrary(std::move(pLibrary), api));
}

USBFtdiD2xxLibrary::USBFtdiD2xxLibrary(std::unique_ptr<QLibrary> pLibrary, const USBFtdiD2xxApi &api)
    : m_pLibrary(std::move(pLibrary)), m_api(api)
{
}

USBFtdiD2xxLibrary::~USBFtdiD2xxLibrary() = default;

QString USBFtdiD2xxLibrary::fileName() const
{
    return m_pLibrary->fileName();
}

// The driver call runs without the lock; only the cached count is guarded. A failed call stores 0,
// so a later getDeviceInfoList returns an empty list with Ok instead of asking for stale indices.
quint32 USBFtdiD2xxLibrary::createDeviceInfoList(quint32 &count)
{
    Api::Dword n = 0;
    const quint32 status = m_api.createDeviceInfoList(&n);
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_listCount = status == USBFtdiStatus::Ok ? n : 0;
    count = m_listCount;
    return status;
}

// Copies the count under the lock, then asks the driver for each index from 0 to count-1. The
// result is all or nothing: one failing entry clears the whole list and returns that entry's
// status.
quint32 USBFtdiD2xxLibrary::getDeviceInfoList(QVector<USBFtdiListEntry> &entries)
{
    entries.clear();
    quint32 count;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        count = m_listCount;
    }
    for (quint32 index = 0; index < count; ++index) {
        Api::Dword flags = 0;
        Api::Dword type = 0;
        Api::Dword id = 0;
        Api::Dword location = 0;
        // The buffers start zeroed so fromField finds a terminator even if the driver writes
        // nothing.
        char serial[Api::SerialNumberSize] = {};
        char description[Api::DescriptionSize] = {};
        Api::Handle handle = nullptr;
        const quint32 status =
            m_api.getDeviceInfoDetail(index, &flags, &type, &id, &location, serial, description, &handle);
        if (status != USBFtdiStatus::Ok) {
            entries.clear();
            return status;
        }
        USBFtdiListEntry entry;
        entry.flags = flags;
        entry.type = type;
        entry.id = id;
        entry.locationId = location;
        entry.serialNumber = fromField(serial, sizeof serial);
        entry.description = fromField(description, sizeof description);
        entry.handle = reinterpret_cast<quintptr>(handle);
        entries.append(entry);
    }
    return USBFtdiStatus::Ok;
}

quint32 USBFtdiD2xxLibrary::open(int deviceNumber, Handle &handle)
{
    Api::Handle opened = nullptr;
    const quint32 status = m_api.open(deviceNumber, &opened);
    // A failed open always leaves handle at 0.
    handle = status == USBFtdiStatus::Ok ? reinterpret_cast<Handle>(opened) : 0;
    // Callers can take a non-zero handle to mean open, so a success with a null handle is turned
    // into an error.
    if (status == USBFtdiStatus::Ok && handle == 0)
        return USBFtdiStatus::OtherError; // a library that opens without a handle
    return status;
}

quint32 USBFtdiD2xxLibrary::close(Handle handle)
{
    return m_api.close(toD2xx(handle));
}

quint32 USBFtdiD2xxLibrary::read(Handle handle, char *pBuffer, quint32 count, quint32 &bytesRead)
{
    Api::Dword done = 0;
    const quint32 status = m_api.read(toD2xx(handle), pBuffer, count, &done);
    // The count is clamped to what was asked for, so a driver reporting more can never make a
    // caller read past its buffer.
    bytesRead = qMin<quint32>(done, count);
    return status;
}

quint32 USBFtdiD2xxLibrary::write(Handle handle, const char *pBuffer, quint32 count, quint32 &bytesWritten)
{
    Api::Dword done = 0;
    // the library takes the buffer as LPVOID and only reads it
    const quint32 status = m_api.write(toD2xx(handle), const_cast<char *>(pBuffer), count, &done);
    bytesWritten = qMin<quint32>(done, count);
    return status;
}

quint32 USBFtdiD2xxLibrary::getQueueStatus(Handle handle, quint32 &rxBytes)
{
    Api::Dword rx = 0;
    const quint32 status = m_api.getQueueStatus(toD2xx(handle), &rx);
    rxBytes = rx;
    return status;
}

quint32 USBFtdiD2xxLibrary::getStatus(Handle handle, quint32 &rxBytes, quint32 &txBytes, quint32 &eventStatus)
{
    Api::Dword rx = 0;
    Api::Dword tx = 0;
    Api::Dword events = 0;
    const quint32 status = m_api.getStatus(toD2xx(handle), &rx, &tx, &events);
    rxBytes = rx;
    txBytes = tx;
    eventStatus = events;
    return status;
}

quint32 USBFtdiD2xxLibrary::purge(Handle handle, quint32 mask)
{
    return m_api.purge(toD2xx(handle), mask);
}

quint32 USBFtdiD2xxLibrary::setBaudRate(Handle handle, quint32 baudRate)
{
    return m_api.setBaudRate(toD2xx(handle), baudRate);
}

quint32 USBFtdiD2xxLibrary::setDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    return m_api.setDataCharacteristics(toD2xx(handle), wordLength, stopBits, parity);
}

quint32 USBFtdiD2xxLibrary::setFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff)
{
    return m_api.setFlowControl(toD2xx(handle), flowControl, xon, xoff);
}

quint32 USBFtdiD2xxLibrary::setBitMode(Handle handle, quint8 mask, quint8 mode)
{
    return m_api.setBitMode(toD2xx(handle), mask, mode);
}

quint32 USBFtdiD2xxLibrary::setLatencyTimer(Handle handle, quint8 milliseconds)
{
    return m_api.setLatencyTimer(toD2xx(handle), milliseconds);
}

quint32 USBFtdiD2xxLibrary::setUSBParameters(Handle handle, quint32 inTransferSize, quint32 outTransferSize)
{
    return m_api.setUSBParameters(toD2xx(handle), inTransferSize, outTransferSize);
}

quint32 USBFtdiD2xxLibrary::setTimeouts(Handle handle, quint32 readMs, quint32 writeMs)
{
    return m_api.setTimeouts(toD2xx(handle), readMs, writeMs);
}

quint32 USBFtdiD2xxLibrary::getDeviceInfo(Handle handle, quint32 &type, quint32 &id, QByteArray &serialNumber,
                                          QByteArray &description)
{
    Api::Dword chipType = 0;
    Api::Dword usbId = 0;
    char serial[Api::SerialNumberSize] = {};
    char text[Api::DescriptionSize] = {};
    // The last argument is reserved and passed as null.
    const quint32 status = m_api.getDeviceInfo(toD2xx(handle), &chipType, &usbId, serial, text, nullptr);
    // On failure the output parameters are left untouched.
    if (status != USBFtdiStatus::Ok)
        return status;
    type = chipType;
    id = usbId;
    serialNumber = fromField(serial, sizeof serial);
    description = fromField(text, sizeof text);
    return status;
}

// Only the signatures and version come from the caller. The rest of the request is zeroed, and the
// four string pointers point to local buffers of the sizes the driver fills, so it never writes
// into caller memory. Only the serial number and description are returned.
quint32 USBFtdiD2xxLibrary::eeRead(Handle handle, ProgramData &data)
{
    char manufacturer[Api::ManufacturerSize] = {};
    char manufacturerId[Api::ManufacturerIdSize] = {};
    char description[Api::DescriptionSize] = {};
    char serial[Api::SerialNumberSize] = {};
    Api::ProgramData request;
    std::memset(&request, 0, sizeof request);
    request.signature1 = data.signature1;
    request.signature2 = data.signature2;
    request.version = data.version;
    request.manufacturer = manufacturer;
    request.manufacturerId = manufacturerId;
    request.description = description;
    request.serialNumber = serial;
    const quint32 status = m_api.eeRead(toD2xx(handle), &request);
    if (status != USBFtdiStatus::Ok)
        return status;
    data.serialNumber = fromField(serial, sizeof serial);
    data.description = fromField(description, sizeof description);
    return status;
}

quint32 USBFtdiD2xxLibrary::eepromRead(Handle handle, const EepromHeader &header, QByteArray &serialNumber)
{
    // The structure must at least hold the device-type word copied in below. Anything smaller is
    // refused before the memcpy could write past it.
    if (header.structureSize < sizeof(Api::Dword))
        return USBFtdiStatus::InvalidParameter;
    // the chip's structure, zeroed, with its type in the header's first field
    QByteArray structure(int(header.structureSize), '\0');
    // The caller picks the chip through deviceType and the size of its structure, for example 56
    // bytes for the X series. The driver fills the rest, which is discarded along with the three
    // other text fields.
    const Api::Dword deviceType = header.deviceType;
    std::memcpy(structure.data() + Api::EepromDeviceTypeOffset, &deviceType, sizeof deviceType);
    char manufacturer[Api::ManufacturerSize] = {};
    char manufacturerId[Api::ManufacturerIdSize] = {};
    char description[Api::DescriptionSize] = {};
    char serial[Api::SerialNumberSize] = {};
    const quint32 status = m_api.eepromRead(toD2xx(handle), structure.data(), header.structureSize, manufacturer,
                                            manufacturerId, description, serial);
    if (status == USBFtdiStatus::Ok)
        serialNumber = fromField(serial, sizeof serial);
    return status;
}

quint32 USBFtdiD2xxLibrary::release(Handle handle)
{
    // Without FT_W32_CancelIo there is nothing to cancel, so release reports success and the
    // handle is simply closed later.
    if (!m_api.cancelIo)
        return USBFtdiStatus::Ok;
    // The call returns a BOOL: non-zero maps to Ok and zero to IoError.
    return m_api.cancelIo(toD2xx(handle)) ? USBFtdiStatus::Ok : USBFtdiStatus::IoError;
}
