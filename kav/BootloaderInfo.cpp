/*
 * Decodes the GetBootloaderInfo reply; any length other than 2 or 4 leaves page size 0 and flag
 * false.
 */
#include "BootloaderInfo.h"

#include "ZoltAssert.h"

#include <vector>

BootloaderInfo::BootloaderInfo(const QByteArray &data)
{
    const std::vector<quint8> rawData(data.begin(), data.end());
    ZOLT_ASSERT((rawData.size() == 2) || (rawData.size() == 4), "src\\BootloaderInfo");
    if (rawData.size() == 2) {
        m_pageSize = rawData[0] * 256 + rawData[1];
    } else if (rawData.size() == 4) {
        ZOLT_ASSERT(rawData[0] == 0xFF, "src\\BootloaderInfo");
        // FF 01 00 01 gives page size 256 and flag true.
        m_pageSize = rawData[1] * 256 + rawData[2];
        m_flag = (rawData[3] & 0x01) != 0;
    }
}
