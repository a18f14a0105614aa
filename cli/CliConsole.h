#pragma once

#include <QString>
#include <QTextStream>

#include <cstdio>

// Standard output and standard error of the console program. Reports and
// progress go to out(), failures and refusals to err().
class CliConsole
{
public:
    CliConsole(FILE *pOut = stdout, FILE *pErr = stderr);

    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }

    // Whether standard output is a terminal (a progress bar can redraw its line).
    bool isTerminal() const { return m_terminal; }

    void print(const QString &line);
    void printError(const QString &line);

private:
    QTextStream m_out;
    QTextStream m_err;
    bool m_terminal = false;
};
