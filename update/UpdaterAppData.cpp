#include "UpdaterAppData.h"

#include <QDir>
#include <QStandardPaths>

UpdaterAppData::UpdaterAppData(const QString &applicationName, const QString &subFolder)
    : m_applicationName(applicationName)
{
    // The local (not roaming) per-user folder of organisation and application.
    m_dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!subFolder.isEmpty())
        m_dataDirectory += QLatin1Char('/') + subFolder;
    QDir().mkpath(m_dataDirectory);
}

QString UpdaterAppData::getManifestPath() const
{
    return m_dataDirectory + QLatin1Char('/') + m_applicationName + QStringLiteral(".pkm");
}

QString UpdaterAppData::getStagedPath(const QString &packageName) const
{
    return m_dataDirectory + QLatin1Char('/') + packageName + QStringLiteral(".pkg");
}

QString UpdaterAppData::executableName(const QString &applicationName)
{
#ifdef Q_OS_WIN
    return applicationName + QStringLiteral(".exe");
#else
    return applicationName;
#endif
}
