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
    // A bus carrying demoUnits(), in instant timing. With a memory folder each
    // unit keeps its flash there (KAVEmulatedUnit::keepMemoryIn).
    static std::shared_ptr<USBFtdiEmulatedBus> createBus(const QString &memoryFolder = QString());
    // createBus() with realistic timing, installed as the process's FTDI
    // library. Faults named in the environment variable FaultVariable are
    // injected, so a failing unit can be tried out as well.
    static std::shared_ptr<USBFtdiEmulatedBus> install(const QString &memoryFolder = QString());

    // "--demo-units" or "--demo-units=FOLDER"; pFolder receives FOLDER, empty for the first form.
    static bool isRequested(const QStringList &arguments, QString *pFolder = nullptr);

    // A comma-separated list of faults, each one of
    //   SERIAL:COMMAND:OCCURRENCE:STATUS  the OCCURRENCE-th arrival of the command
    //       byte (0x25 or 37) at the unit with that serial number is refused with
    //       STATUS at its first acknowledgement;
    //   SERIAL:flip:N  the N-th program-table page the unit programs is stored
    //       with one bit flipped (KAVEmulatedUnit::corruptProgrammedPage).
    static const char *const FaultVariable; // "ZOLT_DEMO_FAULT"
    struct Fault
    {
        QByteArray serialNumber;
        USBFtdiEmulatedUnit::Fault fault;
        int flippedPage = 0; // N of the flip form; 0 for a command fault
    };
    // Every fault kind with an example, for --help and the README.
    static QString faultHelp();
    // False with errorText set when the text does not follow the form above.
    static bool parseFaults(const QString &text, QList<Fault> &faults, QString &errorText);
};
