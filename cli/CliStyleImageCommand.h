#pragma once

#include "CliCommand.h"

// zolt-cli style-image --family KAV-I|KAV-III [--firmware MAJOR.MINOR] FOLDER -o IMAGE:
// the screen-style image a unit of the family receives from the style in
// FOLDER, or the error text the interface tab shows.
class CliStyleImageCommand : public CliCommand
{
public:
    CliStyleImageCommand();

    bool needsFonts() const override { return true; }

protected:
    void setUpParser(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser, CliConsole &console) override;
};
