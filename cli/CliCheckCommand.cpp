/*
 * Implements the check command. Each FILE is read into its own document the way the tool reads it,
 * and the reader's messages are printed. A readable file then gets one line: OK with a summary, or
 * refused with a problem count and a summary of what was read. The exit status is Success only
 * when every file reads without error.
 */
#include "CliCheckCommand.h"

#include "CliConsole.h"
#include "KAVDocument.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

QString counted(qint64 count, const char *singular, const char *plural)
{
    // The singular form is used only for exactly one: 0 gives "0 programs" and 1 gives "1
    // program".
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

QString durationText(qint64 seconds)
{
    // Hours are left unpadded, while minutes and seconds are padded to two digits, so 3725 gives
    // 1:02:05.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CliCheckCommand::CliCheckCommand()
    : CliCommand(QStringLiteral("check"), QStringLiteral("FILE..."),
                 QStringLiteral("Check frequency-table files as the tool reads them."))
{
}

void CliCheckCommand::setUpParser(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Frequency-table files: one program per line, name[::BMD] then "
                                                "TAB-separated frequency[:duration] entries."));
}

QString CliCheckCommand::summary(const KAVDocument &document)
{
    // Entries and durations are summed over every program the document holds.
    qint64 entries = 0;
    qint64 seconds = 0;
    for (const KAVProgramPtr &pProgram : document.getPrograms()) {
        entries += pProgram->getEntries().count();
        seconds += pProgram->getDuration();
    }
    return QStringLiteral("%1, %2, total duration %3")
        .arg(counted(document.getProgramCount(), "program", "programs"), counted(entries, "entry", "entries"),
             durationText(seconds));
}

int CliCheckCommand::run(const QCommandLineParser &parser, CliConsole &console)
{
    const QStringList files = parser.positionalArguments();
    // Giving no file at all is a usage error rather than a check failure.
    if (files.isEmpty())
        return usageError(console, QStringLiteral("no FILE given."));

    bool allGood = true;
    for (const QString &fileName : files) {
        // A fresh document for each file keeps one file's programs out of the next file's counts.
        KAVDocument document;
        QString errorText;
        const bool good = document.readFile(fileName, errorText);
        const QStringList messages = locatedMessages(fileName, errorText);
        for (const QString &message : messages)
            console.print(message);
        // A missing or unreadable file gets only its messages, with no summary line.
        if (!good && !(QFileInfo(fileName).isFile() && QFileInfo(fileName).isReadable())) {
            allGood = false; // the message says it all
        } else if (good) {
            console.print(QStringLiteral("%1: OK, %2").arg(fileName, summary(document)));
        } else {
            allGood = false;
            // the reader stops collecting after ten messages; the tool refuses the whole file
            const QString problems = messages.count() >= KAVDocument::MaxErrorMessages
                                         ? QStringLiteral("%1 or more problems").arg(messages.count())
                                         : counted(messages.count(), "problem", "problems");
            // A refused file still reports the programs the reader had taken in before it stopped.
            console.print(QStringLiteral("%1: refused, %2; read: %3").arg(fileName, problems, summary(document)));
        }
    }
    return allGood ? Success : Failure;
}
