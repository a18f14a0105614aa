#include "CliConsole.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

CliConsole::CliConsole(FILE *pOut, FILE *pErr)
    : m_out(pOut, QIODevice::WriteOnly)
    , m_err(pErr, QIODevice::WriteOnly)
    , m_terminal(isatty(fileno(pOut)) != 0)
{
}

void CliConsole::print(const QString &line)
{
    m_out << line << '\n';
    m_out.flush();
}

void CliConsole::printError(const QString &line)
{
    // what was printed so far comes first when both streams share a terminal
    m_out.flush();
    m_err << line << '\n';
    m_err.flush();
}
