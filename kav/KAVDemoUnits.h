#pragma once

#include "KAVEmulatedUnit.h"

#include <QList>
#include <QStringList>

#include <memory>

class USBFtdiEmulatedBus;

// Emulated units on an emulated FTDI bus: the set behind the "--demo-units"
// switch, and the helper tests use to put a unit on a bus.
class KAVDemoUnits
{
public:
    struct Unit
    {
        quint32 chipType;
        QByteArray description; // the device name the tool shows ("KAV-I" is "Ondra Vesta")
        KAVEmulatedUnit::Setup setup;
    };

    // Adds a chip whose serial is the unit's serial number, with the unit on
    // its command channel (channel B of an FT2232H) expecting the line the
    // tool sets up for that chip. pChip receives the chip's index.
    static std::shared_ptr<KAVEmulatedUnit> addUnit(USBFtdiEmulatedBus &bus, quint32 chipType,
                                                    const QByteArray &description,
                                                    const KAVEmulatedUnit::Setup &setup, int *pChip = nullptr);

    // One unit of each supported family and firmware generation on a mix of
    // chips, and one unit the tool must not list.
    static QList<Unit> demoUnits();
    // A bus carrying demoUnits(), in instant timing.
    static std::shared_ptr<USBFtdiEmulatedBus> createBus();
    // createBus() with realistic timing, installed as the process's FTDI library.
    static std::shared_ptr<USBFtdiEmulatedBus> install();

    static bool isRequested(const QStringList &arguments);
};
