#pragma once

#include "CliDeviceCommand.h"

// zolt-cli download --unit SERIAL -o FILE: "from device" into an empty
// table, written as a frequency-table file.
class CliDownloadCommand : public CliDeviceCommand
{
public:
    CliDownloadCommand();

protected:
    void setUpDeviceParser(QCommandLineParser &parser) override;
    int runDevice(const QCommandLineParser &parser, CliConsole &console) override;
};
