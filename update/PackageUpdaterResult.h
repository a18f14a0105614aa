#pragma once

#include "PackageFirmwareEntry.h"
#include "UpdaterResult.h"

#include <QMetaType>

// An update result that also knows the device packages of the manifest.
class PackageUpdaterResult : public UpdaterResult
{
public:
    const PackageFirmwareHash &getFirmware() const { return m_firmware; }
    // A later entry for the same device type replaces the earlier one.
    void addFirmware(const PackageFirmwareEntry &entry) { m_firmware.insert(entry.key(), entry); }

private:
    PackageFirmwareHash m_firmware;
};

Q_DECLARE_METATYPE(PackageUpdaterResult)
