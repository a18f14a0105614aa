#pragma once

#include <QByteArray>
#include <QString>

// CRC-32 as zip uses it (reflected polynomial 0x04C11DB7, all ones in and
// out): the checksum the manifest gives for every package. The updater needs
// it too and links no compression library, so it is computed here.
class PackageChecksum
{
public:
    static quint32 update(quint32 crc, const char *pData, qint64 size);
    static quint32 ofData(const QByteArray &data) { return update(0, data.constData(), data.size()); }
    // 0 with *pOk false when the file cannot be read.
    static quint32 ofFile(const QString &path, bool *pOk);
};
