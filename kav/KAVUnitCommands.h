#pragma once

#include <QByteArray>

class BootloaderIData;
class DeviceDriver;
class DeviceResult;

// The commands the transfer procedures send, one exchange each on the open
// unit's primary socket (command bytes in KAVCommRequest and
// BootloaderCommRequest). Every call returns the exchange's result.
class KAVUnitCommands
{
public:
    static constexpr int BlockSize = 256; // what 0x29 returns
    static constexpr int Socket = 0;

    explicit KAVUnitCommands(DeviceDriver &driver);

    DeviceResult application(quint8 command, const QByteArray &data = QByteArray());
    DeviceResult busyCount(int &count);
    // The flash page size from GetBootloaderInfo, in either reply form.
    DeviceResult pageSize(int &size);
    DeviceResult setPage(int page);
    // SetPage, WritePage with the image's page, then the command that stores it.
    DeviceResult transferPage(const BootloaderIData &image, int pageSize, int page, quint8 doneCommand);
    // Block n of the stored program table: SetPage n, then 0x29.
    DeviceResult readBlock(int block, QByteArray &out);

private:
    DeviceDriver &m_driver;
};
