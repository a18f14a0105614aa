#pragma once

#include <QString>

// One file package named by the manifest: the application itself (from an
// "app" element) or another file (from a "file" element).
struct PackageEntry
{
    QString name;
    bool isApplication = false;
    quint32 checksum = 0; // CRC-32 of the staged file

    bool operator==(const PackageEntry &other) const
    {
        return name == other.name && isApplication == other.isApplication && checksum == other.checksum;
    }
};
