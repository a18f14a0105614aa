#pragma once

#include "FuzzSupport.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiIEmulatedUnit.h"
#include "USBFtdiLibrary.h"

#include <memory>

// A unit that answers every write of the host with the next piece of the
// input: a length byte, then that many bytes. Lengths below 0x80 are taken as
// they are, 0x80 to 0xFE stand for 32 to 4064 bytes (a page and more), 0xFF
// unplugs the chip.
class HostileUnit : public USBFtdiIEmulatedUnit
{
public:
    explicit HostileUnit(FuzzSupport::Input &input) : m_input(input) {}

    bool acceptsLine(const USBFtdiLineSettings &) const override { return true; }
    void receive(const QByteArray &) override
    {
        const quint8 length = m_input.byte();
        if (length == 0xFF)
            unplugSelf();
        else
            sendToHost(m_input.take(length < 0x80 ? length : (length - 0x7F) * 32));
    }

    // A fresh bus with this unit behind the one channel of an FT232R, made
    // the current FTDI library: nothing queued by an earlier input remains.
    static std::shared_ptr<USBFtdiEmulatedBus> install(FuzzSupport::Input &input, const QByteArray &serialNumber)
    {
        auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        USBFtdiEmulatedBus::Chip chip;
        chip.serialNumber = serialNumber;
        pBus->addChip(chip);
        pBus->attachUnit(0, 0, std::make_shared<HostileUnit>(input));
        USBFtdiLibrary::setCurrent(pBus);
        return pBus;
    }

private:
    FuzzSupport::Input &m_input;
};
