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
    chip.locationId = quint32(bus.chipCount() + 1) << 4;
    chip.serialNumber = setup.serialNumber;
    chip.description = description;
    const int index = bus.addChip(chip);

    auto pUnit = std::make_shared<KAVEmulatedUnit>(setup);
    const DeviceSerialInfo info(QString::fromLatin1(setup.serialNumber));
    if (chipType == USBFtdiILibrary::ChipFT232H)
        pUnit->setExpectedLine(info.generationFlag ? USBFtdiEmulatedUnit::Line::Any
                                                   : USBFtdiEmulatedUnit::Line::SyncFifo);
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

    Unit castor = unit(USBFtdiILibrary::ChipFT2232H, "KAV-III", "VKbh016010004", 2, 3, 1);
    castor.setup.dateFirst = 14;
    castor.setup.dateSecond = 3;
    castor.setup.dateThird = 2022;
    KAVEmulatedUnit::Module display;
    display.name = "Display";
    display.words[0] = 2;
    castor.setup.modules << display;
    units << castor;

    Unit older = unit(USBFtdiILibrary::ChipFT232R, "KAV-0", "VKah022010005", 1, 1, 0);
    older.setup.olderGeneration = true;
    older.setup.dateThird = 2016;
    units << older;

    // product 16 variant 2 is not a supported pair: never listed
    units << unit(USBFtdiILibrary::ChipFT232R, "KAV-III", "VKbh016020006", 2, 3, 0);
    return units;
}

std::shared_ptr<USBFtdiEmulatedBus> KAVDemoUnits::createBus()
{
    auto pBus = std::make_shared<USBFtdiEmulatedBus>();
    for (const Unit &demo : demoUnits())
        addUnit(*pBus, demo.chipType, demo.description, demo.setup);
    return pBus;
}

std::shared_ptr<USBFtdiEmulatedBus> KAVDemoUnits::install()
{
    auto pBus = createBus();
    pBus->setTiming(USBFtdiEmulatedBus::Timing::Realistic);
    USBFtdiLibrary::setCurrent(pBus);
    return pBus;
}

bool KAVDemoUnits::isRequested(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--demo-units"), Qt::CaseSensitive);
}
