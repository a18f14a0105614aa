#pragma once

#include "CliCommand.h"

// zolt-cli encode --product P --variant V --firmware MAJOR.MINOR (FILE | --builtin) -o IMAGE:
// the program-table image "to device" would flash on such a unit, or the
// refusal it would show.
class CliEncodeCommand : public CliCommand
{
public:
    CliEncodeCommand();

protected:
    void setUpParser(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser, CliConsole &console) override;
};
