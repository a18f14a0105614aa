#pragma once

#include "USBFtdiD2xxApi.h"
#include "USBFtdiILibrary.h"

#include <QString>

#include <memory>
#include <mutex>

class QLibrary;

// The FTDI library through the vendor's D2XX driver library (ftd2xx.dll on
// Windows, libftd2xx.so / libftd2xx.dylib on Linux and macOS), loaded at run
// time. Every call of our interface is one D2XX call with the same meaning:
// reads and writes return what moved within the time-outs, the device list is
// the one of the last FT_CreateDeviceInfoList, read entry by entry with
// FT_GetDeviceInfoDetail. The library stays loaded as long as this object.
class USBFtdiD2xxLibrary : public USBFtdiILibrary
{
public:
    // What a failed load() means for the user.
    enum class LoadError { None, LibraryMissing, SymbolMissing };

    // The platform's name of the library, as QLibrary looks it up: "ftd2xx"
    // (ftd2xx.dll, libftd2xx.so, libftd2xx.dylib).
    static QString defaultLibraryName();
    // Environment variable naming the library file to load instead.
    static const char *const LibraryVariable; // "ZOLT_D2XX_LIBRARY"
    // The file named by LibraryVariable, else defaultLibraryName().
    static QString systemLibraryName();

    // Loads the library and resolves every call. Null with errorText (and
    // pError) set when the library or one of its calls is missing.
    static std::shared_ptr<USBFtdiD2xxLibrary> load(const QString &fileName, QString &errorText,
                                                   LoadError *pError = nullptr);

    ~USBFtdiD2xxLibrary() override;

    // The file the library was loaded from.
    QString fileName() const;
    // The calls, for tests that check what was resolved.
    const USBFtdiD2xxApi &api() const { return m_api; }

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
    USBFtdiD2xxLibrary(std::unique_ptr<QLibrary> pLibrary, const USBFtdiD2xxApi &api);

    std::unique_ptr<QLibrary> m_pLibrary;
    USBFtdiD2xxApi m_api;

    // the entries FT_GetDeviceInfoDetail may be asked for
    std::mutex m_listMutex;
    quint32 m_listCount = 0;
};
