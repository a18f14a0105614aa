/*
 * Decides from the file system whether the program in applicationDirectory may overwrite its own
 * executable. A folder in the system tree is refused first. After that, the folder must be a
 * writable directory, and the executable must be writable if it exists.
 */
#include "PackageInstallation.h"

#include <QDir>
#include <QFileInfo>

PackageInstallation::PackageInstallation(const QString &applicationDirectory, const QString &executableName)
    : m_applicationDirectory(applicationDirectory)
    , m_executablePath(QDir(applicationDirectory).filePath(executableName))
{
}

bool PackageInstallation::canUpdateItself() const
{
    // the root user can write anywhere, so the folder's owner decides first
    if (isSystemFolder(m_applicationDirectory))
        return false;
    const QFileInfo folder(m_applicationDirectory);
    if (!folder.isDir() || !folder.isWritable())
        return false;
    const QFileInfo executable(m_executablePath);
    // A missing executable does not block the update; only one that exists and is read-only does.
    return !executable.exists() || executable.isWritable();
}

bool PackageInstallation::isSystemFolder(const QString &directory)
{
#ifdef Q_OS_UNIX
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    // canonicalFilePath() resolves links, so a folder reached through a link is judged by its
    // target. It is empty for a path that does not exist, and then the plain absolute path is
    // used.
    const QString path = QDir::cleanPath(canonical.isEmpty() ? QDir(directory).absolutePath() : canonical);
    for (const QString &top : {QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin")}) {
        // Matching top or top plus "/" keeps a folder such as /usrx from counting as /usr.
        if (path == top || path.startsWith(top + QLatin1Char('/')))
            return !(path == QLatin1String("/usr/local") || path.startsWith(QLatin1String("/usr/local/")));
    }
#else
    // Off Unix no folder counts as a system folder.
    Q_UNUSED(directory)
#endif
    return false;
}
