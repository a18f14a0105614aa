/*
 * Starts the FTP server script under python3 and talks to it only through its standard output. The
 * first line it prints announces the port. Each later line describes one request, and
 * takeDownloads() turns the retrieved paths into a list. The destructor closes the script's input,
 * waits three seconds, then kills it if it is still running.
 */
#include "FtpServer.h"

#include "UpdateTestTools.h"

#include <QDir>

FtpServer::FtpServer(const QString &user, const QString &password, int bytesPerSecond, const QStringList &options)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ZOLT_FTP_SERVER_SCRIPT), m_root.path(), user, password,
                                QString::number(bytesPerSecond)}
                        + options);
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return;
    }
    // Reads until a full first line arrives or ten seconds pass without output; a script that
    // fails early leaves no newline, and its standard error becomes the error message.
    while (!m_output.contains('\n') && m_process.waitForReadyRead(10000))
        m_output += m_process.readAllStandardOutput();
    const int end = m_output.indexOf('\n');
    if (!m_output.startsWith("PORT ") || end < 0) {
        m_error = QString::fromLocal8Bit(m_output + m_process.readAllStandardError());
        return;
    }
    // The port is the text between "PORT " (five characters) and the newline, e.g. "PORT 2121\n"
    // gives 2121; whatever followed stays in m_output for takeDownloads().
    m_port = quint16(m_output.mid(5, end - 5).toUInt());
    m_output.remove(0, end + 1);
}

FtpServer::~FtpServer()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString FtpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool FtpServer::put(const QString &path, const QByteArray &data)
{
    return UpdateTestTools::writeFile(m_root.filePath(path), data);
}

QStringList FtpServer::takeDownloads(bool withSignatures)
{
    m_output += m_process.readAllStandardOutput();
    QStringList paths;
    // Only complete lines are parsed; a partial last line stays in m_output until its newline
    // arrives on a later call.
    const int end = m_output.lastIndexOf('\n');
    for (const QByteArray &line : m_output.left(end + 1).split('\n')) {
        if (line.startsWith("RETR ") && (withSignatures || !line.endsWith(".sig")))
            paths << QString::fromUtf8(line.mid(5));
    }
    m_output.remove(0, end + 1);
    return paths;
}
