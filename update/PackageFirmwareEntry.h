#pragma once

#include <QHash>
#include <QPair>
#include <QtGlobal>

// One device package named by the manifest: the firmware image for a device
// type, identified by DeviceID and DeviceVersion.
struct PackageFirmwareEntry
{
    qint32 deviceId = 0;
    qint32 deviceVersion = 0;
    qint32 majorVersion = 0;
    qint32 minorVersion = 0;
    quint32 checksum = 0; // CRC-32 of the device package file

    using Key = QPair<qint32, qint32>; // DeviceID, DeviceVersion
    Key key() const { return {deviceId, deviceVersion}; }
};

using PackageFirmwareHash = QHash<PackageFirmwareEntry::Key, PackageFirmwareEntry>;
