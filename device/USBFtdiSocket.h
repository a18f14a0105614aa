#pragma once

#include "USBFtdiChannelSocket.h"

// A plain byte channel on one FTDI chip channel: every single-channel unit,
// and the serial channel of a dual-channel unit.
class USBFtdiSocket : public USBFtdiChannelSocket
{
public:
    enum Flag {
        SerialChannel = 0x1, // the serial channel of a dual-channel chip
    };

    explicit USBFtdiSocket(int deviceNumber);

    void setFlag(int flag, bool on);
    int getFlags() const { return m_flags; }

    std::shared_ptr<DeviceISocket> clone() const override;
    QByteArray read(int count) override;
    void read(char *pBuffer, int count) override;
    void readAvailable(QByteArray &array, int limit) override;
    int bytesAvailable() override;
    void setBlockSize(int size) override;

protected:
    void configure(quintptr handle, int baudRate) override;

private:
    int m_flags = 0;
};
