/*
 * Builds each update setting from its environment variable when that is non-empty, else from the
 * value compiled in. From these it forms the host, the signing key and the FTP folder URL that
 * joins host, area and platform folder.
 */
#include "PackageUpdateServer.h"

#include "PackageSignature.h"

#include <QSysInfo>

// A build without both settings checks for nothing.
#ifndef ZOLT_UPDATE_HOST
#define ZOLT_UPDATE_HOST ""
#endif
#ifndef ZOLT_UPDATE_PUBLIC_KEY
#define ZOLT_UPDATE_PUBLIC_KEY ""
#endif

namespace {

constexpr char HostVariable[] = "ZOLT_UPDATE_HOST";
constexpr char PublicKeyVariable[] = "ZOLT_UPDATE_PUBLIC_KEY";

QString setting(const char *pVariable, const char *pBuilt)
{
    const QString configured = qEnvironmentVariable(pVariable);
    // An environment variable set to an empty string counts as unset, so it cannot blank out a
    // built-in value.
    return configured.isEmpty() ? QString::fromLatin1(pBuilt) : configured;
}

} // namespace

QString PackageUpdateServer::host()
{
    // An environment value of only spaces still overrides the built-in host and then trims to
    // empty, which makes isConfigured false.
    return setting(HostVariable, ZOLT_UPDATE_HOST).trimmed();
}

QByteArray PackageUpdateServer::publicKey()
{
    return PackageSignature::parsePublicKey(setting(PublicKeyVariable, ZOLT_UPDATE_PUBLIC_KEY));
}

bool PackageUpdateServer::isConfigured()
{
    return !host().isEmpty() && !publicKey().isEmpty();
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
