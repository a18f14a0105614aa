#pragma once

#include "CliCommand.h"

class KAVDocument;

// zolt-cli check FILE...: reads each frequency-table file as the tool loads
// it, prints each of its messages with file and line, then a summary line.
class CliCheckCommand : public CliCommand
{
public:
    CliCheckCommand();

    // "3 programs, 7 entries, total duration 0:21:00"
    static QString summary(const KAVDocument &document);

protected:
    void setUpParser(QCommandLineParser &parser) override;
    int run(const QCommandLineParser &parser, CliConsole &console) override;
};
