#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the real zolt-cli executable: exit code, standard output and error.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
    bool finished = false;

    static CliRun run(const QStringList &arguments, const QString &workingDirectory = QString(),
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProgram(QStringLiteral(ZOLT_CLI_PATH));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start();
        CliRun result;
        // the demo units spend real wire and erase time
        result.finished = process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QString describe() const { return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(exitCode).arg(out, err); }
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};
