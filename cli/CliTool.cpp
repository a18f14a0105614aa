#include "CliTool.h"

#include "CliCheckCommand.h"
#include "CliConsole.h"
#include "CliDownloadCommand.h"
#include "CliEncodeCommand.h"
#include "CliInfoCommand.h"
#include "CliListCommand.h"
#include "CliStyleImageCommand.h"
#include "CliUploadCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

CliTool::CliTool()
{
    m_commands.push_back(std::make_unique<CliCheckCommand>());
    m_commands.push_back(std::make_unique<CliListCommand>());
    m_commands.push_back(std::make_unique<CliInfoCommand>());
    m_commands.push_back(std::make_unique<CliUploadCommand>());
    m_commands.push_back(std::make_unique<CliDownloadCommand>());
    m_commands.push_back(std::make_unique<CliEncodeCommand>());
    m_commands.push_back(std::make_unique<CliStyleImageCommand>());
}

CliTool::~CliTool() = default;

int CliTool::main(int argc, char *argv[])
{
    CliTool tool;
    const CliCommand *pCommand = argc > 1 ? tool.findCommand(QString::fromLocal8Bit(argv[1])) : nullptr;

    std::unique_ptr<QCoreApplication> pApplication;
    if (pCommand && pCommand->needsFonts()) {
#ifndef Q_OS_WIN
        // glyphs are drawn into images only: no display needed
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        pApplication = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        pApplication = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
    QCoreApplication::setApplicationName(QStringLiteral("zolt-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOLT_VERSION));

    CliConsole console;
    return tool.run(QCoreApplication::arguments().mid(1), console);
}

int CliTool::run(const QStringList &arguments, CliConsole &console)
{
    const QString first = arguments.value(0);
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")
        || first == QLatin1String("help")) {
        if (first == QLatin1String("help") && arguments.count() > 1) {
            if (CliCommand *pCommand = findCommand(arguments.at(1)))
                return pCommand->execute(QStringList{QStringLiteral("--help")}, console);
        }
        printOverview(console);
        return first.isEmpty() ? CliCommand::UsageError : CliCommand::Success;
    }
    if (first == QLatin1String("--version")) {
        console.print(QStringLiteral("zolt-cli %1").arg(QCoreApplication::applicationVersion()));
        return CliCommand::Success;
    }
    CliCommand *pCommand = findCommand(first);
    if (!pCommand) {
        console.printError(QStringLiteral("zolt-cli: unknown command \"%1\".").arg(first));
        console.printError(QStringLiteral("Try \"zolt-cli --help\"."));
        return CliCommand::UsageError;
    }
    return pCommand->execute(arguments.mid(1), console);
}

CliCommand *CliTool::findCommand(const QString &name) const
{
    for (const auto &pCommand : m_commands) {
        if (pCommand->getName() == name)
            return pCommand.get();
    }
    return nullptr;
}

void CliTool::printOverview(CliConsole &console) const
{
    QTextStream &out = console.out();
    out << "Usage: zolt-cli COMMAND [options] [arguments]\n\n"
           "The console companion of Zolt Ondra Programmer: checks frequency tables,\n"
           "programs units and reads them back, writes the images the tool flashes.\n\n"
           "Commands:\n";
    for (const auto &pCommand : m_commands)
        out << "  " << pCommand->getName().leftJustified(13) << pCommand->getSummary() << '\n';
    out << "\nRun \"zolt-cli COMMAND --help\" for the options of a command.\n"
           "Exit codes: 0 success, 1 device or data failure, 2 usage error.\n";
    out.flush();
}
