#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CliConsole;
class KAVDocument;
class QCommandLineParser;

// One subcommand of zolt-cli: its options, its help and its work.
class CliCommand
{
public:
    enum ExitCode {
        Success = 0,
        Failure = 1,    // a device or data failure
        UsageError = 2, // the command line was wrong
    };

    // arguments: the positional arguments as the usage line shows them.
    CliCommand(const QString &name, const QString &arguments, const QString &summary);
    virtual ~CliCommand();

    QString getName() const { return m_name; }
    QString getSummary() const { return m_summary; }
    // Fonts need a GUI application object; every other command makes do with a core one.
    virtual bool needsFonts() const { return false; }

    // Parses the arguments that follow the command name, answers --help, runs.
    int execute(const QStringList &arguments, CliConsole &console);

    // "MAJOR.MINOR" (or "MAJOR", minor 0); false for anything else.
    static bool parseVersion(const QString &text, int &major, int &minor);

protected:
    virtual void setUpParser(QCommandLineParser &parser) = 0;
    // Rewrites arguments QCommandLineParser cannot take as they are.
    virtual QStringList prepareArguments(const QStringList &arguments) { return arguments; }
    virtual int run(const QCommandLineParser &parser, CliConsole &console) = 0;
    // Text printed after the options in --help.
    virtual QString helpEpilogue() const { return QString(); }

    // Prints "zolt-cli NAME: text" and the hint to --help; returns UsageError.
    int usageError(CliConsole &console, const QString &text) const;
    // Writes bytes to fileName through a save file (an old file survives a
    // failed write); prints the failure and gives false.
    static bool writeBytes(const QString &fileName, const QByteArray &bytes, CliConsole &console);
    // The table a command works on: FILE, or --builtin for the built-in list.
    void addTableOptions(QCommandLineParser &parser) const;
    // Loads it as the programs tab does; a refusal is printed with each
    // message's file and line. Success, Failure or UsageError.
    int loadTable(const QCommandLineParser &parser, KAVDocument &document, CliConsole &console) const;
    // Each message of the frequency-table reader as "FILE:LINE: message" (or "FILE: message").
    static QStringList locatedMessages(const QString &fileName, const QString &errorText);
    // For a unit outside the upload table.
    static QString noUploadText(int product, int variant);
    // A whole number option; false with a usage message when it is not one.
    bool intOption(const QCommandLineParser &parser, const QString &name, int &value, CliConsole &console) const;

private:
    QString m_name;
    QString m_arguments;
    QString m_summary;
};
