#pragma once

#include "USBFtdiEmulatedBus.h"
#include "USBFtdiEmulatedUnit.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"

#include <memory>

// One FT232R on a fresh emulated bus, installed as the process's FTDI library,
// with an empty command-table unit on its channel and a plain socket opened on
// it at 500000 baud. The library is uninstalled when the channel goes.
struct EmulatedChannel
{
    EmulatedChannel()
    {
        USBFtdiEmulatedBus::Chip chip;
        chip.serialNumber = "VKbh00901";
        pBus->addChip(chip);
        pBus->attachUnit(0, 0, pUnit);
        USBFtdiLibrary::setCurrent(pBus);
        openResult = pSocket->open(500000);
    }

    ~EmulatedChannel() { USBFtdiLibrary::setCurrent(nullptr); }

    std::shared_ptr<USBFtdiEmulatedBus> pBus = std::make_shared<USBFtdiEmulatedBus>();
    std::shared_ptr<USBFtdiEmulatedUnit> pUnit = std::make_shared<USBFtdiEmulatedUnit>();
    std::shared_ptr<USBFtdiSocket> pSocket = std::make_shared<USBFtdiSocket>(0);
    DeviceResult openResult;
};
