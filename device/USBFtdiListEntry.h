#pragma once

#include <QByteArray>

// One entry of the FTDI driver's device list (one chip channel).
struct USBFtdiListEntry
{
    quint32 flags = 0;
    quint32 type = 0;       // chip type, see USBFtdiILibrary::ChipType
    quint32 id = 0;         // vendor id (high 16 bits) and product id (low 16 bits)
    quint32 locationId = 0;
    QByteArray serialNumber; // at most 15 characters
    QByteArray description;  // at most 63 characters
    quintptr handle = 0;
};
