/*
 * Computes the zip CRC-32 one byte at a time from a 256-entry table built once on first use,
 * either over a buffer or by streaming a file in 64 KiB blocks. update() takes and returns the
 * finished value, so results of successive blocks chain, starting from 0.
 */
#include "PackageChecksum.h"

#include <QFile>

#include <array>

namespace {

std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

quint32 PackageChecksum::update(quint32 crc, const char *pData, qint64 size)
{
    static const std::array<quint32, 256> table = makeTable();
    // Inverting on entry and on exit lets a caller pass an earlier result back in to continue over
    // more data; with size 0 the crc comes back unchanged.
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(pData[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

quint32 PackageChecksum::ofFile(const QString &path, bool *pOk)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *pOk = false;
        return 0;
    }
    quint32 crc = 0;
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        // A read error fails the whole checksum rather than returning the CRC of a prefix.
        if (got < 0) {
            *pOk = false;
            return 0;
        }
        if (got == 0)
            break;
        crc = update(crc, block.constData(), got);
    }
    *pOk = true;
    return crc;
}
