/*
 * Holds the process-wide library that device code reaches through USBFtdiLibrary::current, with
 * its name, behind one mutex. Until a backend is installed, or after setCurrent is given null,
 * current hands out a NoDevicesLibrary, which lists nothing and turns down every handle. Callers
 * receive a shared_ptr, so a library replaced while in use stays alive until its last user drops
 * it.
 */
#include "USBFtdiLibrary.h"

#include "USBFtdiStatus.h"

#include <mutex>

namespace {

// Stands in while no real backend is installed: an empty bus.
class NoDevicesLibrary : public USBFtdiILibrary
{
public:
    // Lists an empty bus with Ok, so a scan finds nothing instead of failing.
    quint32 createDeviceInfoList(quint32 &count) override { count = 0; return USBFtdiStatus::Ok; }
    quint32 getDeviceInfoList(QVector<USBFtdiListEntry> &entries) override { entries.clear(); return USBFtdiStatus::Ok; }
    // Nothing can be opened, and the handle is left at 0.
    quint32 open(int, Handle &handle) override { handle = 0; return USBFtdiStatus::DeviceNotFound; }
    // Every per-handle call answers InvalidHandle, zeroing the output counts where it has them.
    quint32 close(Handle) override { return USBFtdiStatus::InvalidHandle; }
    quint32 read(Handle, char *, quint32, quint32 &done) override { done = 0; return USBFtdiStatus::InvalidHandle; }
    quint32 write(Handle, const char *, quint32, quint32 &done) override { done = 0; return USBFtdiStatus::InvalidHandle; }
    quint32 getQueueStatus(Handle, quint32 &) override { return USBFtdiStatus::InvalidHandle; }
    quint32 getStatus(Handle, quint32 &, quint32 &, quint32 &) override { return USBFtdiStatus::InvalidHandle; }
    quint32 purge(Handle, quint32) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setBaudRate(Handle, quint32) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setDataCharacteristics(Handle, quint8, quint8, quint8) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setFlowControl(Handle, quint16, quint8, quint8) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setBitMode(Handle, quint8, quint8) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setLatencyTimer(Handle, quint8) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setUSBParameters(Handle, quint32, quint32) override { return USBFtdiStatus::InvalidHandle; }
    quint32 setTimeouts(Handle, quint32, quint32) override { return USBFtdiStatus::InvalidHandle; }
    quint32 getDeviceInfo(Handle, quint32 &, quint32 &, QByteArray &, QByteArray &) override { return USBFtdiStatus::InvalidHandle; }
    quint32 eeRead(Handle, ProgramData &) override { return USBFtdiStatus::InvalidHandle; }
    quint32 eepromRead(Handle, const EepromHeader &, QByteArray &) override { return USBFtdiStatus::InvalidHandle; }
    quint32 release(Handle) override { return USBFtdiStatus::InvalidHandle; }
};

// Guards g_pLibrary and g_name together.
std::mutex g_libraryMutex;
std::shared_ptr<USBFtdiILibrary> g_pLibrary;
QString g_name;

} // namespace

std::shared_ptr<USBFtdiILibrary> USBFtdiLibrary::current()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    // The empty library is created on first use.
    if (!g_pLibrary)
        g_pLibrary = std::make_shared<NoDevicesLibrary>();
    return g_pLibrary;
}

void USBFtdiLibrary::setCurrent(const std::shared_ptr<USBFtdiILibrary> &pLibrary, const QString &name)
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    // Null installs NoDevicesLibrary again.
    g_pLibrary = pLibrary ? pLibrary : std::make_shared<NoDevicesLibrary>();
    // The name is kept only alongside a real library; null clears it.
    g_name = pLibrary ? name : QString();
}

QString USBFtdiLibrary::currentName()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    return g_name;
}
