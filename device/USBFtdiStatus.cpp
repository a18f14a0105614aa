/*
 * Turns FTDI driver status values into the texts users read, and into DeviceResult values that
 * keep the raw status.
 */
#include "USBFtdiStatus.h"

QString USBFtdiStatus::text(quint32 status)
{
    // DeviceNotOpenedForWrite and FailedToWriteDevice share one text. OtherError and any value
    // outside the enum fall to "Unknown error".
    switch (status) {
    case Ok: return QStringLiteral("Valid");
    case InvalidHandle: return QStringLiteral("Invalid handle");
    case DeviceNotFound: return QStringLiteral("Device not found");
    case DeviceNotOpened: return QStringLiteral("Device not opened");
    case IoError: return QStringLiteral("Communication error");
    case InsufficientResources: return QStringLiteral("Insufficient resources");
    case InvalidParameter: return QStringLiteral("Invalid parameter");
    case InvalidBaudRate: return QStringLiteral("Invalid BAUD rate");
    case DeviceNotOpenedForErase: return QStringLiteral("Unable to erase");
    case DeviceNotOpenedForWrite:
    case FailedToWriteDevice: return QStringLiteral("Unable to write");
    case EepromReadFailed: return QStringLiteral("Unable to read EEPROM");
    case EepromWriteFailed: return QStringLiteral("Unable to write EEPROM");
    case EepromEraseFailed: return QStringLiteral("Unable to erase EEPROM");
    case EepromNotPresent: return QStringLiteral("EEPROM not present");
    case EepromNotProgrammed: return QStringLiteral("EEPROM not programmed");
    case InvalidArgs: return QStringLiteral("Invalid arguments");
    case NotSupported: return QStringLiteral("Unsupported devices");
    default: return QStringLiteral("Unknown error");
    }
}

DeviceResult USBFtdiStatus::toResult(quint32 status)
{
    // Only Ok yields a success. For example, status 7 gives a failure with the text "Invalid BAUD
    // rate" and 7 as its second argument, so callers can still tell which driver status failed.
    return DeviceResult(text(status), status == Ok ? DeviceResult::Success : DeviceResult::Failure, 0,
                        static_cast<int>(status));
}
