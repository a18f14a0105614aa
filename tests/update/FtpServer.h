#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server (pyftpdlib) on a free loopback port, serving a temporary
// folder to one user. Stops with the object.
class FtpServer
{
public:
    // A non-zero rate limits every download to that many bytes per second.
    // options go to ftpserver.py: "--no-size", "--stall-after" BYTES.
    FtpServer(const QString &user, const QString &password, int bytesPerSecond = 0,
              const QStringList &options = {});
    ~FtpServer();

    bool isRunning() const { return m_port > 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as the update host setting takes it.
    QString host() const;
    QString root() const { return m_root.path(); }

    // Places a file below the served folder, e.g. "downloads/linux/x.pkm".
    bool put(const QString &path, const QByteArray &data);
    // The paths asked for since the last call, in order; the signatures
    // fetched before each file only when asked for.
    QStringList takeDownloads(bool withSignatures = false);

private:
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_output;
};
