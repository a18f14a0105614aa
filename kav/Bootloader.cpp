/*
 * Reads the product signature from the bootloader in three requests on socket 0: GetBootloaderInfo
 * gives the page size, SelectSignature makes the next page read return the signature, and ReadPage
 * fetches that page. Each reply's shape is checked before the next request is sent. Any failure
 * returns at once, so the signature, the flag and the device's firmware version are written only
 * after every check has passed.
 */
#include "Bootloader.h"

#include "BootloaderCommRequest.h"
#include "BootloaderInfo.h"
#include "Device.h"
#include "DeviceDriver.h"
#include "ProductSignature.h"
#include "ZoltAssert.h"

namespace {
constexpr int CommandSocket = 0;
// A page and its two trailing bytes must fit one read of the socket.
constexpr int LargestPage = 4093;
} // namespace

Bootloader::Bootloader(int mode)
    : m_mode(mode)
{
}

DeviceResult Bootloader::readSignature(DeviceDriver &driver, ProductSignature &signature, bool *pFlag) const
{
    // Only modes 0 and 1 have a column in the command table.
    if (m_mode != 0 && m_mode != 1) {
        ZOLT_ASSERT(0, "src\\Bootloader");
        return DeviceResult::failure(QStringLiteral("Unknown bootloader mode"));
    }
    const DeviceResult corrupt = DeviceResult::failure(QStringLiteral("Data from device is corrupt"));

    driver.purge();

    auto pInfo = std::make_shared<BootloaderCommRequest>(m_mode, BootloaderCommRequest::GetBootloaderInfo, 0);
    DeviceResult result = driver.execute(CommandSocket, pInfo);
    if (!result.isSuccess())
        return result;
    const QByteArray infoData = pInfo->getReturnData();
    // Accepts 2 bytes (01 00 gives 256), or 4 bytes led by 0xFF (FF 01 00 01). Four bytes with
    // another lead byte, or three bytes, count as corrupt, and this happens before
    // BootloaderInfo's asserts can see them.
    const bool longForm = infoData.size() == 4 && quint8(infoData.at(0)) == 0xFF;
    if (infoData.size() != 2 && !longForm)
        return corrupt;
    const BootloaderInfo info(infoData);
    // A page size of 0 would make the ReadPage request below treat the whole reply as data. The
    // upper bound keeps the page plus its two trailing bytes at 4095 or fewer.
    if (info.getPageSize() <= 0 || info.getPageSize() > LargestPage)
        return corrupt;

    result = driver.execute(CommandSocket,
                            std::make_shared<BootloaderCommRequest>(m_mode, BootloaderCommRequest::SelectSignature, 0));
    if (!result.isSuccess())
        return result;

    auto pPage = std::make_shared<BootloaderCommRequest>(m_mode, BootloaderCommRequest::ReadPage, info.getPageSize());
    result = driver.execute(CommandSocket, pPage);
    if (!result.isSuccess())
        return result;
    const QByteArray received = pPage->getReceivedData();
    // With a 256-byte page, exactly 258 bytes must arrive and end in FF FF; getReturnData then
    // drops those two.
    if (received.size() != info.getPageSize() + 2 || !received.endsWith("\xFF\xFF"))
        return corrupt;

    signature = ProductSignature::decode(pPage->getReturnData());
    if (pFlag)
        *pFlag = info.getFlag();
    // The firmware version is stored only while the driver has a device.
    if (const auto pDevice = driver.getDevice())
        pDevice->setFirmwareVersion(qMakePair(signature.firmwareMajor, signature.firmwareMinor));
    return DeviceResult();
}
