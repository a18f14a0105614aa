#pragma once

#include <QString>

// Whether the installed program may replace itself through the updater. A
// copy in a folder its user can write (a build, a folder of the user's own)
// updates itself; a copy the system's package manager owns, or one in a folder
// the user cannot write, is updated by the package manager instead.
class PackageInstallation
{
public:
    PackageInstallation(const QString &applicationDirectory, const QString &executableName);

    bool canUpdateItself() const;

    // The folders of the package manager: /usr and everything below it except
    // /usr/local (also reached as /bin or /sbin).
    static bool isSystemFolder(const QString &directory);

private:
    QString m_applicationDirectory;
    QString m_executablePath;
};
