/*
 * Wraps one FTDI device handle for the current library. The handle lives in a shared atomic
 * holder, so copies made with copyTo share it, and a close through any copy is seen by all. open
 * obtains the handle, lets configure prepare it and publishes it only after configure succeeds.
 * Reads and writes throw a DeviceResult when the handle is gone or a write comes up short, and
 * they log the bytes they move.
 */
#include "USBFtdiChannelSocket.h"

#include "DeviceWireLog.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket_p.h"

#include <QThread>

using usbftdi::check;

USBFtdiChannelSocket::USBFtdiChannelSocket(int deviceNumber)
    : m_deviceNumber(deviceNumber)
    , m_pHandle(std::make_shared<usbftdi::SharedHandle>())
    , m_threadPriority(QThread::TimeCriticalPriority)
{
}

USBFtdiChannelSocket::~USBFtdiChannelSocket() = default;

void USBFtdiChannelSocket::copyTo(USBFtdiChannelSocket &copy) const
{
    copy.m_pHandle = m_pHandle;
    copy.m_threadPriority = m_threadPriority;
    copy.m_bytesReceived = m_bytesReceived;
}

quintptr USBFtdiChannelSocket::handle() const
{
    // 0 stands for no open handle throughout.
    return m_pHandle->value.load();
}

quintptr USBFtdiChannelSocket::openHandle() const
{
    const quintptr h = handle();
    if (h == 0)
        throw DeviceResult::failure(QStringLiteral("Device not open"));
    return h;
}

DeviceResult USBFtdiChannelSocket::open(int baudRate)
{
    // A socket whose shared handle is set, even through a clone, refuses a second open.
    if (handle() != 0)
        return DeviceResult::failure(QStringLiteral("Device already open"));

    const auto pLibrary = USBFtdiLibrary::current();
    USBFtdiILibrary::Handle h = 0;
    const quint32 openStatus = pLibrary->open(m_deviceNumber, h);
    if (openStatus != USBFtdiStatus::Ok) {
        const DeviceResult result = USBFtdiStatus::toResult(openStatus);
        const QString why = pLibrary->openFailureText(m_deviceNumber);
        // The library's own explanation replaces the status text when it has one; the code and
        // arguments are kept.
        return why.isEmpty() ? result : DeviceResult(why, result.getCode(), result.getArg1(), result.getArg2());
    }
    try {
        // Reset before configure, so the count starts from this connection.
        m_bytesReceived = 0;
        configure(h, baudRate);
    } catch (const DeviceResult &result) {
        // A failed configure closes the device. The holder was never set, so the socket stays
        // closed.
        pLibrary->close(h);
        return result;
    }
    // Published only now, so other users of the shared handle never see a device that is only
    // partly configured.
    m_pHandle->value = h;
    const QString backend = USBFtdiLibrary::currentName();
    if (!backend.isEmpty()) {
        const QString line = QStringLiteral("device %1 opened through %2").arg(m_deviceNumber).arg(backend);
        DeviceWireLog::append(line);
        qCDebug(lcDeviceWire).noquote() << line;
    }
    return DeviceResult();
}

DeviceResult USBFtdiChannelSocket::close()
{
    // exchange hands the handle to only one caller: of two racing closes only one closes the
    // device, and the other returns success.
    const quintptr h = m_pHandle->value.exchange(0);
    if (h != 0)
        USBFtdiLibrary::current()->close(h);
    return DeviceResult();
}

void USBFtdiChannelSocket::releaseHandle()
{
    const quintptr h = m_pHandle->value.exchange(0);
    if (h != 0) {
        const auto pLibrary = USBFtdiLibrary::current();
        pLibrary->release(h);
        pLibrary->close(h);
    }
}

void USBFtdiChannelSocket::setThreadPriority(int priority)
{
    m_threadPriority = priority;
}

int USBFtdiChannelSocket::threadPriority() const
{
    return m_threadPriority;
}

int USBFtdiChannelSocket::getDeviceNumber() const
{
    return m_deviceNumber;
}

bool USBFtdiChannelSocket::isOpen() const
{
    return handle() != 0;
}

DeviceResult USBFtdiChannelSocket::status()
{
    const quintptr h = handle();
    if (h == 0)
        return DeviceResult::notOpen();
    quint32 rx = 0;
    quint32 tx = 0;
    quint32 events = 0;
    const quint32 result = USBFtdiLibrary::current()->getStatus(h, rx, tx, events);
    if (result != USBFtdiStatus::Ok)
        return USBFtdiStatus::toResult(result);
    // On success, argument 1 carries the receive queue count and argument 2 the transmit count;
    // the events value is dropped.
    return DeviceResult(QString(), DeviceResult::Success, int(rx), int(tx));
}

void USBFtdiChannelSocket::purge()
{
    check(USBFtdiLibrary::current()->purge(openHandle(), USBFtdiILibrary::PurgeRx | USBFtdiILibrary::PurgeTx));
}

int USBFtdiChannelSocket::writeByte(quint8 byte)
{
    return write(QByteArray(1, char(byte)));
}

int USBFtdiChannelSocket::write(const QByteArray &data)
{
    // Empty data sends nothing and does not need an open handle.
    if (data.isEmpty())
        return 0;
    const quintptr h = openHandle();
    quint32 written = 0;
    check(USBFtdiLibrary::current()->write(h, data.constData(), quint32(data.size()), written));
    // Only the bytes actually written are logged, before a short write throws.
    usbftdi::logWire(m_deviceNumber, ">", data.left(int(written)));
    if (written < quint32(data.size()))
        throw DeviceResult::failure(QStringLiteral("Communication timed out"));
    return int(written);
}

quint32 USBFtdiChannelSocket::readSome(quintptr h, char *pBuffer, int count)
{
    quint32 got = 0;
    // A short read is returned, not thrown, so each caller judges it.
    check(USBFtdiLibrary::current()->read(h, pBuffer, quint32(count), got));
    usbftdi::logWire(m_deviceNumber, "<", QByteArray(pBuffer, int(got)));
    return got;
}

void USBFtdiChannelSocket::setDefaultTimeouts()
{
    check(USBFtdiLibrary::current()->setTimeouts(openHandle(), usbftdi::DefaultTimeoutMs, usbftdi::DefaultTimeoutMs));
}

// Restoring is the same as setting the defaults, since no other time-outs are stored.
void USBFtdiChannelSocket::restoreDefaultTimeouts()
{
    setDefaultTimeouts();
}
