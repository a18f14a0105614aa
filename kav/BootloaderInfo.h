#pragma once

#include <QByteArray>

// The answer to GetBootloaderInfo: 2 bytes (page size, big-endian) or 4 bytes
// (0xFF, page size, flags).
class BootloaderInfo
{
public:
    explicit BootloaderInfo(const QByteArray &data);

    int getPageSize() const { return m_pageSize; }
    // Bit 0 of the flags byte of the 4-byte form; false for the 2-byte form.
    bool getFlag() const { return m_flag; }

private:
    int m_pageSize = 0;
    bool m_flag = false;
};
