#pragma once

#include "USBFtdiChannelSocket.h"

#include <QFile>

// The FIFO channel of a dual-channel unit. It reads in blocks: a 0x00 byte asks
// the unit for its next block of the configured size.
//
// With the environment variable ZOLT_FTDI_CAPTURE set to 1, every read is also
// appended to "Socket-<device number>-<date and time>.log" in the current
// folder: a little-endian 32-bit count followed by the bytes.
class USBFtdiBufferedSocket : public USBFtdiChannelSocket
{
public:
    explicit USBFtdiBufferedSocket(int deviceNumber);

    int getBlockSize() const { return m_blockSize; }
    int getPendingBlockBytes() const { return m_pendingBlockBytes; }

    // The process-wide capture switch; off unless ZOLT_FTDI_CAPTURE is 1.
    static bool isCaptureOn();

    std::shared_ptr<DeviceISocket> clone() const override;
    // A failure names the channel: it carries no commands, so the user would not guess it.
    DeviceResult open(int baudRate) override;
    QByteArray read(int count) override;
    void read(char *pBuffer, int count) override;
    void readAvailable(QByteArray &array, int limit) override;
    int bytesAvailable() override;
    void setBlockSize(int size) override;

protected:
    void configure(quintptr handle, int baudRate) override;

private:
    void requestBlockIfNone();
    void capture(const char *pData, int count);

    int m_blockSize = 0;
    int m_pendingBlockBytes = 0;
    QFile m_captureFile;
};
