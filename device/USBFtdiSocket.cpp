/*
 * Configures and reads one FTDI chip channel through whichever library USBFtdiLibrary::current()
 * holds at each call. configure picks the chip's set-up from its reported type, its programmed
 * serial number and the SerialChannel flag, then empties both driver queues. The read methods go
 * through openHandle and add every delivered byte to m_bytesReceived.
 */
#include "USBFtdiSocket.h"

#include "DeviceSerialInfo.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket_p.h"
#include "ZoltAssert.h"

#include <QThread>

using usbftdi::check;

USBFtdiSocket::USBFtdiSocket(int deviceNumber)
    : USBFtdiChannelSocket(deviceNumber)
{
}

void USBFtdiSocket::setFlag(int flag, bool on)
{
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
}

// Flags are copied after copyTo, so a clone of a dual chip's serial channel is set up as a serial
// channel too.
std::shared_ptr<DeviceISocket> USBFtdiSocket::clone() const
{
    auto pCopy = std::make_shared<USBFtdiSocket>(getDeviceNumber());
    copyTo(*pCopy);
    pCopy->m_flags = m_flags;
    return pCopy;
}

void USBFtdiSocket::configure(quintptr h, int baudRate)
{
    auto &library = *USBFtdiLibrary::current();
    quint32 type = 0;
    quint32 id = 0;
    QByteArray listSerial;
    QByteArray description;
    check(library.getDeviceInfo(h, type, id, listSerial, description));

    const DeviceSerialInfo info(QString::fromLatin1(usbftdi::readProgrammedSerial(library, h, type)));
    if (!info.valid)
        throw DeviceResult::failure(QStringLiteral("Unknown USB serial number"));

    const auto &fifo = usbftdi::fifoSettings();
    // An FT232H always gets the FIFO set-up; when generationFlag is set, the bit-mode reset and
    // switch are skipped so the mode kept in configuration memory stays.
    if (type == USBFtdiILibrary::ChipFT232H) {
        setThreadPriority(QThread::HighestPriority);
        // the last generation keeps the FIFO mode of its configuration memory
        if (!info.generationFlag) {
            check(library.setBitMode(h, 0xFF, USBFtdiILibrary::BitModeReset));
            QThread::msleep(10);
            check(library.setBitMode(h, 0xFF, USBFtdiILibrary::BitModeSyncFifo));
            QThread::msleep(10);
        }
        check(library.setLatencyTimer(h, fifo.latencyMs));
        check(library.setUSBParameters(h, fifo.transferSize, fifo.transferSize));
        check(library.setFlowControl(h, USBFtdiILibrary::FlowRtsCts, 0, 0));
    } else if (type == USBFtdiILibrary::ChipFT2232H && !(m_flags & SerialChannel)) {
        setThreadPriority(QThread::HighestPriority);
        usbftdi::fifoChannelSetup(library, h);
    } else if (type == USBFtdiILibrary::ChipFT2232H) {
        check(library.setBitMode(h, 0xFF, USBFtdiILibrary::BitModeReset));
        QThread::msleep(10);
        usbftdi::serialSetup(library, h, baudRate, info.generation);
    } else {
        usbftdi::serialSetup(library, h, baudRate, info.generation);
    }
    // Emptying both queues last keeps bytes from before the set-up out of the first read.
    check(library.purge(h, USBFtdiILibrary::PurgeRx | USBFtdiILibrary::PurgeTx));
}

QByteArray USBFtdiSocket::read(int count)
{
    ZOLT_ASSERT(count < 4096, "src\\USBFtdiSocket");
    QByteArray data(qMax(count, 0), '\0');
    read(data.data(), data.size());
    return data;
}

void USBFtdiSocket::read(char *pBuffer, int count)
{
    const quintptr h = openHandle();
    // openHandle runs even for a zero count; a count of zero or less then returns with no driver
    // read.
    if (count <= 0)
        return;
    const quint32 got = readSome(h, pBuffer, count);
    // Short reads are counted before the time-out is thrown.
    m_bytesReceived += got;
    if (got < quint32(count))
        throw DeviceResult::failure(QStringLiteral("Communication timed out"));
}

void USBFtdiSocket::readAvailable(QByteArray &array, int limit)
{
    const quintptr h = openHandle();
    quint32 queued = 0;
    check(USBFtdiLibrary::current()->getQueueStatus(h, queued));
    // For example, 300 bytes queued, a limit of 256 and 100 bytes already held give n = 156.
    const int n = qMin(qMin(int(queued), limit - array.size()), 10000);
    if (n <= 0)
        return;
    const int start = array.size();
    array.resize(start + n);
    try {
        read(array.data() + start, n);
    } catch (...) {
        // On failure the array shrinks back to its former size, so the caller sees only the bytes
        // it held before.
        array.resize(start);
        throw;
    }
}

int USBFtdiSocket::bytesAvailable()
{
    quint32 queued = 0;
    check(USBFtdiLibrary::current()->getQueueStatus(openHandle(), queued));
    return int(queued);
}

void USBFtdiSocket::setBlockSize(int)
{
    // Every call reaches the assertion.
    ZOLT_ASSERT(0, "src\\USBFtdiSocket");
}
