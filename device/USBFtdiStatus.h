#pragma once

#include "DeviceResult.h"

#include <QString>

// Status values of the FTDI driver library and the texts users read for them.
class USBFtdiStatus
{
public:
    enum Value : quint32 {
        Ok = 0,
        InvalidHandle = 1,
        DeviceNotFound = 2,
        DeviceNotOpened = 3,
        IoError = 4,
        InsufficientResources = 5,
        InvalidParameter = 6,
        InvalidBaudRate = 7,
        DeviceNotOpenedForErase = 8,
        DeviceNotOpenedForWrite = 9,
        FailedToWriteDevice = 10,
        EepromReadFailed = 11,
        EepromWriteFailed = 12,
        EepromEraseFailed = 13,
        EepromNotPresent = 14,
        EepromNotProgrammed = 15,
        InvalidArgs = 16,
        NotSupported = 17,
        OtherError = 18,
    };

    static QString text(quint32 status);
    // Code 0 for status 0, code 2 otherwise; arg1 0; arg2 the status.
    static DeviceResult toResult(quint32 status);
};
