#pragma once

#include "DeviceResult.h"

class DeviceDriver;
class ProductSignature;

// Reads what the bootloader knows about the open unit. The tool always uses
// mode 1 (numeric command bytes).
class Bootloader
{
public:
    explicit Bootloader(int mode = 1);

    // GetBootloaderInfo, SelectSignature, ReadPage; on success fills signature,
    // the flag of a 4-byte info reply (when pFlag is given) and the open
    // device's firmware version. On failure both stay as they were.
    DeviceResult readSignature(DeviceDriver &driver, ProductSignature &signature, bool *pFlag = nullptr) const;

private:
    int m_mode;
};
