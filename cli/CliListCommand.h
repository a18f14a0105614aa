#pragma once

#include "CliDeviceCommand.h"

// zolt-cli list: the attached units with model, serial number, product and
// variant, chip, and whether the tool supports (lists) them.
class CliListCommand : public CliDeviceCommand
{
public:
    CliListCommand();

protected:
    void setUpDeviceParser(QCommandLineParser &parser) override;
    int runDevice(const QCommandLineParser &parser, CliConsole &console) override;
};
