/*
 * Runs one zolt-cli subcommand around a QCommandLineParser. execute adds --help, lets the subclass
 * add its options, parses, answers help itself and otherwise hands the parsed line to run. The
 * protected helpers give subclasses one shared way to report usage errors (exit code 2), read
 * whole numbers and versions, write files whole, and load a frequency table from FILE or the
 * built-in list with the reader's messages tied to file and line. Parsing happens inside execute
 * before run, since the helpers read the already parsed parser.
 */
#include "CliCommand.h"

#include "CliConsole.h"
#include "KAVDocument.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QSaveFile>

CliCommand::CliCommand(const QString &name, const QString &arguments, const QString &summary)
    : m_name(name)
    , m_arguments(arguments)
    , m_summary(summary)
{
}

CliCommand::~CliCommand() = default;

int CliCommand::execute(const QStringList &arguments, CliConsole &console)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(m_summary);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    setUpParser(parser);

    // QCommandLineParser takes the first element as the program name, so one is put in front;
    // prepareArguments runs first so a subclass can rewrite forms the parser cannot read. A parse
    // failure, such as an unknown option, becomes a usage error with exit code 2.
    if (!parser.parse(QStringList{QStringLiteral("zolt-cli")} + prepareArguments(arguments)))
        return usageError(console, parser.errorText());
    if (parser.isSet(help)) {
        // Qt's first line names the program only; ours names the command too
        QString text = parser.helpText();
        const int firstLineEnd = text.indexOf(QLatin1Char('\n'));
        // Replaces everything before the first newline. With no positional arguments, as for list,
        // the line would end in a space, which trimmed drops.
        text.replace(0, firstLineEnd,
                     QStringLiteral("Usage: zolt-cli %1 [options] %2").arg(m_name, m_arguments).trimmed());
        const QString epilogue = helpEpilogue();
        if (!epilogue.isEmpty())
            text += QLatin1Char('\n') + epilogue;
        console.out() << text;
        console.out().flush();
        return Success;
    }
    return run(parser, console);
}

bool CliCommand::parseVersion(const QString &text, int &major, int &minor)
{
    // Each part is one to five digits, so toInt cannot overflow. "3" gives 3.0 and "3.12" gives
    // 3.12, while "3.", ".5" or "3.1.2" are refused and leave major and minor unchanged.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})(?:\\.(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    major = match.captured(1).toInt();
    minor = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    return true;
}

int CliCommand::usageError(CliConsole &console, const QString &text) const
{
    console.printError(QStringLiteral("zolt-cli %1: %2").arg(m_name, text));
    console.printError(QStringLiteral("Try \"zolt-cli %1 --help\".").arg(m_name));
    return UsageError;
}

bool CliCommand::intOption(const QCommandLineParser &parser, const QString &name, int &value,
                           CliConsole &console) const
{
    bool ok = false;
    // toInt gives 0 when the text is not a whole number, so value is 0 whenever false is returned;
    // "12abc" and an empty value both fail.
    value = parser.value(name).toInt(&ok);
    if (!ok)
        usageError(console, QStringLiteral("--%1 needs a whole number, not \"%2\".").arg(name, parser.value(name)));
    return ok;
}

bool CliCommand::writeBytes(const QString &fileName, const QByteArray &bytes, CliConsole &console)
{
    QSaveFile file(fileName);
    // QSaveFile replaces fileName only on commit. A short write counts as failure and commit is
    // never reached, so the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        console.printError(QStringLiteral("Unable to write \"%1\": %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

void CliCommand::addTableOptions(QCommandLineParser &parser) const
{
    parser.addOption(QCommandLineOption(QStringLiteral("builtin"), QStringLiteral("Use the built-in list of treatments.")));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A frequency-table file."));
}

int CliCommand::loadTable(const QCommandLineParser &parser, KAVDocument &document, CliConsole &console) const
{
    const QStringList files = parser.positionalArguments();
    const bool builtin = parser.isSet(QStringLiteral("builtin"));
    // Exactly one source is allowed. No argument, two files, or a file together with --builtin
    // each add up to something other than 1.
    if (files.count() + (builtin ? 1 : 0) != 1)
        return usageError(console, QStringLiteral("give one FILE or --builtin."));

    QString errorText;
    if (builtin ? document.loadBuiltins(errorText) : document.loadFile(files.first(), true, errorText))
        return Success;
    // the titles of the programs tab's message boxes
    console.printError(builtin ? QStringLiteral("Load built-in table:") : QStringLiteral("Load frequency table:"));
    // Each reader message goes on its own line, tagged with the file name, or with "built-in list"
    // when there is no file.
    for (const QString &message : locatedMessages(builtin ? QStringLiteral("built-in list") : files.first(), errorText))
        console.printError(message);
    return Failure;
}

QStringList CliCommand::locatedMessages(const QString &fileName, const QString &errorText)
{
    static const QRegularExpression lineMark(QStringLiteral("\\[line (\\d+)\\]"));
    QStringList located;
    for (const QString &message : errorText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = lineMark.match(message);
        located << (match.hasMatch() ? QStringLiteral("%1:%2: %3").arg(fileName, match.captured(1), message)
                                     : QStringLiteral("%1: %2").arg(fileName, message));
    }
    return located;
}

QString CliCommand::noUploadText(int product, int variant)
{
    // Product 5, variant 2 reads as "product 5/2".
    return QStringLiteral("No program table upload exists for product %1/%2.").arg(product).arg(variant);
}
