/*
 * Serves the FIFO channel, whose data arrives in blocks that the socket requests itself. The
 * pointer read sends a 0x00 request whenever no block is pending. It then reads at most the rest
 * of that block per step, counting down m_pendingBlockBytes. bytesAvailable also requests a block
 * first. setBlockSize must give a positive size before any read. The count-returning read and
 * readAvailable are not supported.
 */
#include "USBFtdiBufferedSocket.h"

#include "DeviceSerialInfo.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket_p.h"
#include "ZoltAssert.h"

#include <QDateTime>
#include <QThread>
#include <QtEndian>

using usbftdi::check;

USBFtdiBufferedSocket::USBFtdiBufferedSocket(int deviceNumber)
    : USBFtdiChannelSocket(deviceNumber)
{
}

bool USBFtdiBufferedSocket::isCaptureOn()
{
    // Read once per process, so changing the variable later has no effect.
    static const bool on = qEnvironmentVariableIntValue("ZOLT_FTDI_CAPTURE") == 1;
    return on;
}

std::shared_ptr<DeviceISocket> USBFtdiBufferedSocket::clone() const
{
    auto pCopy = std::make_shared<USBFtdiBufferedSocket>(getDeviceNumber());
    copyTo(*pCopy);
    // Block state is copied along with the shared handle, so a clone goes on with the same block
    // count.
    pCopy->m_blockSize = m_blockSize;
    pCopy->m_pendingBlockBytes = m_pendingBlockBytes;
    return pCopy;
}

DeviceResult USBFtdiBufferedSocket::open(int baudRate)
{
    const DeviceResult result = USBFtdiChannelSocket::open(baudRate);
    // A failure after which the socket is still open passes through unchanged. Any other failure
    // gets the channel's name prefixed and keeps its code and arguments.
    if (result.isSuccess() || isOpen())
        return result;
    return DeviceResult(QStringLiteral("The FIFO channel (A) of the unit could not be opened:\n%1").arg(result.message()),
                        result.getCode(), result.getArg1(), result.getArg2());
}

void USBFtdiBufferedSocket::configure(quintptr h, int)
{
    auto &library = *USBFtdiLibrary::current();
    // A new connection starts with no block outstanding.
    m_pendingBlockBytes = 0;

    quint32 device = 0;
    quint32 id = 0;
    QByteArray listSerial;
    QByteArray description;
    check(library.getDeviceInfo(h, device, id, listSerial, description));
    constexpr quint32 FT_DEVICE_2232H = USBFtdiILibrary::ChipFT2232H;
    // Only an FT2232H chip is expected on this channel.
    ZOLT_ASSERT(device == FT_DEVICE_2232H, "src\\USBFtdiBufferedSocket");

    // Replaces the base's TimeCriticalPriority with HighestPriority for the thread that serves
    // this socket.
    setThreadPriority(QThread::HighestPriority);
    const DeviceSerialInfo info(
        QString::fromLatin1(usbftdi::readProgrammedSerial(library, h, USBFtdiILibrary::ChipFT2232H)));
    // An unparsable programmed serial number fails the open, and the base's open then closes the
    // handle.
    if (!info.valid)
        throw DeviceResult::failure(QStringLiteral("Unknown USB serial number"));

    usbftdi::fifoChannelSetup(library, h);
    // Both buffers are purged so that no stale bytes count toward the first block.
    check(library.purge(h, USBFtdiILibrary::PurgeRx | USBFtdiILibrary::PurgeTx));
}

QByteArray USBFtdiBufferedSocket::read(int)
{
    ZOLT_ASSERT(0, "src\\USBFtdiBufferedSocket");
    throw DeviceResult::failure(QStringLiteral("Reading by count is not supported on a buffered channel"));
}

void USBFtdiBufferedSocket::requestBlockIfNone()
{
    // No request is sent while bytes of the last requested block are still owed, so a request goes
    // out only once per block.
    if (m_pendingBlockBytes > 0)
        return;
    ZOLT_ASSERT(m_blockSize > 0, "src\\USBFtdiBufferedSocket");
    // Without a positive size no request is sent and the read fails.
    if (m_blockSize <= 0)
        throw DeviceResult::failure(QStringLiteral("No block size set"));
    writeByte(0x00); // asks the unit for its next block
    m_pendingBlockBytes = m_blockSize;
}

void USBFtdiBufferedSocket::read(char *pBuffer, int count)
{
    const quintptr h = openHandle();
    int done = 0;
    while (done < count) {
        requestBlockIfNone();
        // For example, with a block size of 512, a count of 700 reads 512 bytes, requests again
        // and reads 188, leaving 324 pending for the next call.
        const int chunk = qMin(m_pendingBlockBytes, count - done);
        // A short read throws before the pending count is reduced.
        if (readSome(h, pBuffer + done, chunk) < quint32(chunk))
            throw DeviceResult::failure(QStringLiteral("Reading data from device timed out"));
        m_pendingBlockBytes -= chunk;
        done += chunk;
    }
    // Counted only after the whole count has arrived; a throw above leaves it unchanged.
    m_bytesReceived += quint64(count);
    if (isCaptureOn())
        capture(pBuffer, count);
}

void USBFtdiBufferedSocket::capture(const char *pData, int count)
{
    if (!m_captureFile.isOpen()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-hh.mm.ss"));
        m_captureFile.setFileName(QStringLiteral("Socket-%1-%2.log").arg(getDeviceNumber()).arg(stamp));
        // If the file cannot be opened, this read is not captured, and the next read tries again.
        if (!m_captureFile.open(QIODevice::WriteOnly))
            return;
    }
    char size[4];
    qToLittleEndian<quint32>(quint32(count), size);
    m_captureFile.write(size, 4);
    m_captureFile.write(pData, count);
    // Flushing each record keeps the file complete up to the last read.
    m_captureFile.flush();
}

void USBFtdiBufferedSocket::readAvailable(QByteArray &, int)
{
    ZOLT_ASSERT(0, "src\\USBFtdiBufferedSocket");
}

int USBFtdiBufferedSocket::bytesAvailable()
{
    const quintptr h = openHandle();
    // A block is requested first, so the queue can fill with data the unit sends.
    requestBlockIfNone();
    quint32 queued = 0;
    check(USBFtdiLibrary::current()->getQueueStatus(h, queued));
    return int(queued);
}

void USBFtdiBufferedSocket::setBlockSize(int size)
{
    m_blockSize = size;
}
