#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class CliCommand;
class CliConsole;

// zolt-cli: picks the subcommand named first on the command line and runs it.
//   zolt-cli [--ftdi-backend=BACKEND] COMMAND [options] [arguments]
// Exit codes: 0 success, 1 device or data failure, 2 usage error.
class CliTool
{
public:
    CliTool();
    ~CliTool();

    // The program: makes the application object the command needs, then runs it.
    static int main(int argc, char *argv[]);

    // arguments without the program name.
    int run(const QStringList &arguments, CliConsole &console);
    CliCommand *findCommand(const QString &name) const;

private:
    // Removes the options that may stand before the command name and returns them.
    static QStringList takeLeadingOptions(QStringList &arguments);
    void printOverview(CliConsole &console) const;

    std::vector<std::unique_ptr<CliCommand>> m_commands;
};
