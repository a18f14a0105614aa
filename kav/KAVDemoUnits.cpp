/*
 * Builds the emulated units behind "--demo-units". demoUnits lists each unit's chip and setup, and
 * addUnit puts one unit on a USBFtdiEmulatedBus as a chip plus a KAVEmulatedUnit on one of its
 * channels. createBus does this for every listed unit, and install adds realistic timing and the
 * faults parsed from ZOLT_DEMO_FAULT, then makes the bus the process's FTDI library. isRequested
 * reads the command line, and parseFaults reads the text that faultHelp documents.
 */
#include "KAVDemoUnits.h"

#include "DeviceSerialInfo.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

namespace {

quint32 usbIdFor(quint32 chipType)
{
    switch (chipType) {
    case USBFtdiILibrary::ChipFT2232H: return 0x04036010;
    case USBFtdiILibrary::ChipFT232H: return 0x04036014;
    case USBFtdiILibrary::ChipFTX: return 0x04036015;
    default: return 0x04036001;
    }
}

// Setup fields not set here keep the defaults of KAVEmulatedUnit::Setup.
KAVDemoUnits::Unit unit(quint32 chipType, const char *description, const char *serial, int layout, int major,
                        int minor)
{
    KAVDemoUnits::Unit result{chipType, description, {}};
    result.setup.serialNumber = serial;
    result.setup.signatureLayout = layout;
    result.setup.firmwareMajor = major;
    result.setup.firmwareMinor = minor;
    return result;
}

} // namespace

std::shared_ptr<KAVEmulatedUnit> KAVDemoUnits::addUnit(USBFtdiEmulatedBus &bus, quint32 chipType,
                                                       const QByteArray &description,
                                                       const KAVEmulatedUnit::Setup &setup, int *pChip)
{
    USBFtdiEmulatedBus::Chip chip;
    chip.type = chipType;
    chip.id = usbIdFor(chipType);
    // The count is read before addChip, so the first chip gets location 0x10, the second 0x20, and
    // so on.
    chip.locationId = quint32(bus.chipCount() + 1) << 4;
    chip.serialNumber = setup.serialNumber;
    chip.description = description;
    const int index = bus.addChip(chip);

    auto pUnit = std::make_shared<KAVEmulatedUnit>(setup);
    // An FT232H unit expects a synchronous FIFO line unless the parsed serial number has
    // generationFlag set, in which case it takes any line.
    const DeviceSerialInfo info(QString::fromLatin1(setup.serialNumber));
    if (chipType == USBFtdiILibrary::ChipFT232H)
        pUnit->setExpectedLine(info.generationFlag ? USBFtdiEmulatedUnit::Line::Any
                                                   : USBFtdiEmulatedUnit::Line::SyncFifo);
    // An FT2232H carries the unit on channel 1; every other chip carries it on channel 0.
    bus.attachUnit(index, chipType == USBFtdiILibrary::ChipFT2232H ? 1 : 0, pUnit);
    if (pChip)
        *pChip = index;
    return pUnit;
}

QList<KAVDemoUnits::Unit> KAVDemoUnits::demoUnits()
{
    QList<Unit> units;
    units << unit(USBFtdiILibrary::ChipFT232R, "KAV-I", "VKah009010001", 1, 1, 4);
    units << unit(USBFtdiILibrary::ChipFTX, "KAV-I", "VKbh009020002", 2, 2, 1);
    units << unit(USBFtdiILibrary::ChipFT232H, "KAV-I", "VKch032010003", 2, 1, 2);

    // This is the only listed unit with modules in its layout-2 signature, and it has a date set.
    Unit castor = unit(USBFtdiILibrary::ChipFT2232H, "KAV-III", "VKbh016010004", 2, 3, 1);
    castor.setup.dateFirst = 14;
    castor.setup.dateSecond = 3;
    castor.setup.dateThird = 2022;
    KAVEmulatedUnit::Module display;
    display.name = "Display";
    display.words[0] = 2;
    castor.setup.modules << display;
    units << castor;

    // This is the only listed unit with olderGeneration set, so it is the only one that answers
    // 0x2A and erases table pages itself.
    Unit older = unit(USBFtdiILibrary::ChipFT232R, "KAV-0", "VKah022010005", 1, 1, 0);
    older.setup.olderGeneration = true;
    older.setup.dateThird = 2016;
    units << older;

    // product 16 variant 2 is not a supported pair: never listed
    units << unit(USBFtdiILibrary::ChipFT232R, "KAV-III", "VKbh016020006", 2, 3, 0);
    return units;
}

const char *const KAVDemoUnits::FaultVariable = "ZOLT_DEMO_FAULT";

std::shared_ptr<USBFtdiEmulatedBus> KAVDemoUnits::createBus(const QString &memoryFolder)
{
    auto pBus = std::make_shared<USBFtdiEmulatedBus>();
    // A unit keeps its flash in memoryFolder only when a folder is given; otherwise its flash
    // starts erased and is never written to a file.
    for (const Unit &demo : demoUnits()) {
        const auto pUnit = addUnit(*pBus, demo.chipType, demo.description, demo.setup);
        if (!memoryFolder.isEmpty())
            pUnit->keepMemoryIn(memoryFolder);
    }
    return pBus;
}

std::shared_ptr<USBFtdiEmulatedBus> KAVDemoUnits::install(const QString &memoryFolder)
{
    auto pBus = createBus(memoryFolder);
    pBus->setTiming(USBFtdiEmulatedBus::Timing::Realistic);

    QList<Fault> faults;
    QString errorText;
    // On a malformed value parseFaults leaves faults empty, so a warning is printed and the units
    // run with no fault at all.
    if (!parseFaults(qEnvironmentVariable(FaultVariable), faults, errorText))
        qWarning("%s: %s", FaultVariable, qPrintable(errorText));
    for (const Fault &fault : faults) {
        // Every chip and both channels are searched, and the cast skips empty channels and units
        // of another type. A fault whose serial number matches no unit is ignored.
        for (int chip = 0; chip < pBus->chipCount(); ++chip) {
            for (int channel = 0; channel < 2; ++channel) {
                const auto pUnit = std::dynamic_pointer_cast<KAVEmulatedUnit>(pBus->getUnit(chip, channel));
                if (!pUnit || pUnit->getSetup().serialNumber != fault.serialNumber)
                    continue;
                // A parsed flip fault always has flippedPage of at least 1, while a command fault
                // keeps it at 0.
                if (fault.flippedPage > 0)
                    pUnit->corruptProgrammedPage(fault.flippedPage);
                else
                    pUnit->injectFault(fault.fault);
            }
        }
    }

    USBFtdiLibrary::setCurrent(pBus, QStringLiteral("the emulated demo units"));
    return pBus;
}

bool KAVDemoUnits::isRequested(const QStringList &arguments, QString *pFolder)
{
    const QString name = QStringLiteral("--demo-units");
    for (const QString &argument : arguments) {
        // The first matching argument wins. A bare "--demo-units" gives an empty folder, because
        // mid past the end is empty, and "--demo-units=mem" gives "mem".
        if (argument == name || argument.startsWith(name + QLatin1Char('='))) {
            if (pFolder)
                *pFolder = argument.mid(name.size() + 1);
            return true;
        }
    }
    return false;
}

// Empty items between commas are skipped, so an empty text is a valid, empty list. The first bad
// item clears faults and stops parsing.
bool KAVDemoUnits::parseFaults(const QString &text, QList<Fault> &faults, QString &errorText)
{
    faults.clear();
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        bool ok[3] = {false, false, false};
        Fault fault;
        int status = -1;
        // "flip" is matched regardless of case. A three-part item with any other middle word falls
        // through with every ok flag false and is reported below.
        if (parts.count() == 3 && parts.at(1).compare(QLatin1String("flip"), Qt::CaseInsensitive) == 0) {
            fault.serialNumber = parts.at(0).toLatin1();
            fault.flippedPage = parts.at(2).toInt(&ok[0]);
            if (!ok[0] || fault.flippedPage < 1) {
                errorText = QStringLiteral("\"%1\" is not SERIAL:flip:N with N at least 1").arg(item);
                faults.clear();
                return false;
            }
            faults.append(fault);
            continue;
        }
        if (parts.count() == 4) {
            fault.serialNumber = parts.at(0).toLatin1();
            fault.fault.kind = USBFtdiEmulatedUnit::Fault::Status;
            // Base 0 lets COMMAND and STATUS be decimal or 0x-prefixed hex, so 37 and 0x25 name
            // the same command; OCCURRENCE is read as decimal only.
            fault.fault.commandByte = parts.at(1).toInt(&ok[0], 0);
            fault.fault.occurrence = parts.at(2).toInt(&ok[1]);
            status = parts.at(3).toInt(&ok[2], 0);
            fault.fault.value = quint8(status);
            fault.fault.ackNumber = 1;
        }
        // Items with part counts other than three or four also reach here with every ok flag
        // false. The command byte and status must fit in a byte, and occurrence must be at least
        // 1.
        if (!ok[0] || !ok[1] || !ok[2] || fault.fault.commandByte < 0 || fault.fault.commandByte > 0xFF
            || fault.fault.occurrence < 1 || status < 0 || status > 0xFF) {
            errorText = QStringLiteral("\"%1\" is neither SERIAL:COMMAND:OCCURRENCE:STATUS nor SERIAL:flip:N").arg(item);
            faults.clear();
            return false;
        }
        faults.append(fault);
    }
    return true;
}

QString KAVDemoUnits::faultHelp()
{
    return QStringLiteral(
        "Faults of the demo units (--demo-units), for trying out how failures are reported: set\n"
        "ZOLT_DEMO_FAULT to one or more of these forms, separated by commas.\n"
        "  SERIAL:COMMAND:OCCURRENCE:STATUS\n"
        "      The OCCURRENCE-th arrival of the command byte COMMAND (0x25 or 37) at the unit\n"
        "      SERIAL is answered with the status byte STATUS instead of its acknowledgement.\n"
        "      ZOLT_DEMO_FAULT=VKbh016010004:0x25:6:2  the sixth page write of the Castor\n"
        "      fails with \"Target device is busy\".\n"
        "  SERIAL:flip:N\n"
        "      The N-th program-table page the unit programs (1 is page 0) is stored with one\n"
        "      bit flipped, as failing flash would; the upload's read-back names the page.\n"
        "      ZOLT_DEMO_FAULT=VKbh016010004:flip:3  \"Verification failed: page 2 ...\".\n");
}
