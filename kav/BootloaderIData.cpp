/*
 * Cuts an image into fixed-size pages for writing flash page by page: pageCountOf rounds the count
 * up, and pageOf copies one page and pads it with erased bytes.
 */
#include "BootloaderIData.h"

#include "ZoltAssert.h"

#include <cmath>

namespace {
constexpr char ErasedByte = char(0xFF); // what unwritten flash reads as
}

int BootloaderIData::pageCountOf(const QByteArray &image, int pageSize)
{
    ZOLT_ASSERT(pageSize > 0, "src\\BootloaderIData");
    if (pageSize <= 0)
        return 0;
    // Example: 1000 bytes in 256-byte pages gives 4 pages; an empty image gives 0.
    return int(std::ceil(double(image.size()) / double(pageSize)));
}

QByteArray BootloaderIData::pageOf(const QByteArray &image, int pageSize, int pageIndex)
{
    ZOLT_ASSERT(pageSize > 0, "src\\BootloaderIData");
    ZOLT_ASSERT(pageIndex >= 0, "src\\BootloaderIData");
    if (pageSize <= 0 || pageIndex < 0)
        return QByteArray();
    QByteArray page(pageSize, ErasedByte);
    // The product is taken as 64-bit, so a large page index cannot overflow int.
    const qint64 start = qint64(pageSize) * pageIndex;
    // For 1000 bytes, page 3 copies 232 bytes and keeps 24 bytes of 0xFF; a page past the end
    // stays all 0xFF.
    if (start < image.size()) {
        const int count = int(qMin<qint64>(pageSize, image.size() - start));
        std::copy_n(image.constData() + start, count, page.data());
    }
    return page;
}
