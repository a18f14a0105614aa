#pragma once

#include "USBFtdiILibrary.h"

#include <QString>

#include <memory>

// The process-wide FTDI library in use, chosen at start-up. Until one is
// installed it is a library that sees no devices.
class USBFtdiLibrary
{
public:
    static std::shared_ptr<USBFtdiILibrary> current();
    // An empty pointer installs the library that sees no devices. The name
    // says in the wire log which library units are reached through.
    static void setCurrent(const std::shared_ptr<USBFtdiILibrary> &pLibrary, const QString &name = QString());
    // The name given with the library in use; empty when none was given.
    static QString currentName();
};
