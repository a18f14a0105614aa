/*
 * Drives zolt-cli. The constructor registers the subcommands, main() builds the application object
 * a command needs, and run() dispatches to a command by name. Leading --ftdi-backend options are
 * taken off before the command name is read, then put back in front of that command's own
 * arguments, so its parser sees them wherever they were typed. Help, --version and unknown names
 * are answered here with Success or UsageError.
 */
#include "CliTool.h"

#include "CliCheckCommand.h"
#include "CliConsole.h"
#include "CliDownloadCommand.h"
#include "CliEncodeCommand.h"
#include "CliInfoCommand.h"
#include "CliListCommand.h"
#include "CliStyleImageCommand.h"
#include "CliUploadCommand.h"
#include "USBFtdiBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

CliTool::CliTool()
{
    // This order is the order printOverview lists, and findCommand returns the first command whose
    // name matches.
    m_commands.push_back(std::make_unique<CliCheckCommand>());
    m_commands.push_back(std::make_unique<CliListCommand>());
    m_commands.push_back(std::make_unique<CliInfoCommand>());
    m_commands.push_back(std::make_unique<CliUploadCommand>());
    m_commands.push_back(std::make_unique<CliDownloadCommand>());
    m_commands.push_back(std::make_unique<CliEncodeCommand>());
    m_commands.push_back(std::make_unique<CliStyleImageCommand>());
}

CliTool::~CliTool() = default;

QStringList CliTool::takeLeadingOptions(QStringList &arguments)
{
    // the FTDI backend may also be chosen before the command: zolt-cli --ftdi-backend=d2xx list
    const QString option = QStringLiteral("--") + QLatin1String(USBFtdiBackend::Option);
    QStringList leading;
    while (!arguments.isEmpty()) {
        // Both spellings are taken: "--ftdi-backend=d2xx" as one argument and "--ftdi-backend
        // d2xx" as two.
        if (arguments.first().startsWith(option + QLatin1Char('='))) {
            leading << arguments.takeFirst();
        } else if (arguments.first() == option && arguments.count() > 1) {
            leading << arguments.takeFirst();
            leading << arguments.takeFirst();
        } else {
            break;
        }
    }
    return leading;
}

int CliTool::main(int argc, char *argv[])
{
    CliTool tool;
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    // The stripped options are dropped here only so that the next line sees the command name;
    // run() strips them again from its own copy of the arguments.
    takeLeadingOptions(rawArguments);
    const CliCommand *pCommand = rawArguments.isEmpty() ? nullptr : tool.findCommand(rawArguments.first());

    std::unique_ptr<QCoreApplication> pApplication;
    // A command that draws glyphs gets a QGuiApplication. Outside Windows it uses the offscreen
    // platform unless QT_QPA_PLATFORM is already set. Every other command gets a plain
    // QCoreApplication.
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
    // The arguments are read back from QCoreApplication after it is built; mid(1) drops the
    // program name.
    return tool.run(QCoreApplication::arguments().mid(1), console);
}

int CliTool::run(const QStringList &allArguments, CliConsole &console)
{
    QStringList arguments = allArguments;
    const QStringList leading = takeLeadingOptions(arguments);
    const QString first = arguments.value(0);
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")
        || first == QLatin1String("help")) {
        // "help upload" runs upload with --help, while "help" followed by an unknown name falls
        // through to the overview.
        if (first == QLatin1String("help") && arguments.count() > 1) {
            if (CliCommand *pCommand = findCommand(arguments.at(1)))
                return pCommand->execute(QStringList{QStringLiteral("--help")}, console);
        }
        printOverview(console);
        // No arguments at all is a usage error, while an explicit help request succeeds.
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
    // Example: "--ftdi-backend=d2xx upload --unit all" hands upload ["--ftdi-backend=d2xx",
    // "--unit", "all"].
    return pCommand->execute(leading + arguments.mid(1), console);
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
    out << "\nRun \"zolt-cli COMMAND --help\" for the options of a command. Commands that talk to\n"
           "units take --ftdi-backend=d2xx|libftdi, also before the command name.\n"
           "Exit codes: 0 success, 1 device or data failure, 2 usage error.\n";
    out.flush();
}
