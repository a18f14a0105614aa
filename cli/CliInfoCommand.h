#pragma once

#include "CliDeviceCommand.h"

// zolt-cli info --unit SERIAL: connects the unit and prints its product
// signature (serial number, firmware version and date).
class CliInfoCommand : public CliDeviceCommand
{
public:
    CliInfoCommand();

protected:
    void setUpDeviceParser(QCommandLineParser &parser) override;
    int runDevice(const QCommandLineParser &parser, CliConsole &console) override;
};
