#include "PackageUpdateServer.h"

#include <QSysInfo>

#ifndef ZOLT_UPDATE_HOST
#define ZOLT_UPDATE_HOST "ftp.brevonix-designs.example"
#endif

namespace {
constexpr char HostVariable[] = "ZOLT_UPDATE_HOST";
} // namespace

QString PackageUpdateServer::host()
{
    const QString configured = qEnvironmentVariable(HostVariable);
    return configured.isEmpty() ? QStringLiteral(ZOLT_UPDATE_HOST) : configured;
}

QString PackageUpdateServer::makerWebAddress()
{
    return QString::fromLatin1(MakerWebAddress);
}

QString PackageUpdateServer::platformFolder()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("win32");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType();
#endif
}

bool PackageUpdateServer::isStaging(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--update-staging"));
}

QUrl PackageUpdateServer::baseUrl(bool staging, const QString &subFolder)
{
    QString url = QStringLiteral("ftp://%1/%2/%3/")
                      .arg(host(), staging ? QStringLiteral("staging") : QStringLiteral("downloads"), platformFolder());
    if (!subFolder.isEmpty())
        url += subFolder + QLatin1Char('/');
    return QUrl(url);
}
