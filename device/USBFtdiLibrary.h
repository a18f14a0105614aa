#pragma once

#include "USBFtdiILibrary.h"

#include <memory>

// The process-wide FTDI library in use, chosen at start-up. Until one is
// installed it is a library that sees no devices.
class USBFtdiLibrary
{
public:
    static std::shared_ptr<USBFtdiILibrary> current();
    // An empty pointer installs the library that sees no devices.
    static void setCurrent(const std::shared_ptr<USBFtdiILibrary> &pLibrary);
};
