#pragma once

#include "PackageEntry.h"

#include <QList>
#include <QString>

// Outcome of reading a manifest or of an update check. It stays ok until the
// first failure is recorded with its message.
class UpdaterResult
{
public:
    bool isOk() const { return m_ok; }
    QString getMessage() const { return m_message; }
    void setFailed(const QString &message)
    {
        m_ok = false;
        m_message = message;
    }

    int getManifestVersion() const { return m_manifestVersion; }
    void setManifestVersion(int version) { m_manifestVersion = version; }

    int getMajorVersion() const { return m_majorVersion; }
    int getMinorVersion() const { return m_minorVersion; }
    void setVersion(int major, int minor)
    {
        m_majorVersion = major;
        m_minorVersion = minor;
    }

    // True when the manifest's application version is above major.minor.
    bool isNewerThan(int major, int minor) const
    {
        return m_majorVersion > major || (m_majorVersion == major && m_minorVersion > minor);
    }

    const QList<PackageEntry> &getPackages() const { return m_packages; }
    void addPackage(const PackageEntry &entry) { m_packages.append(entry); }

    QString getReleaseNotes() const { return m_releaseNotes; }
    void setReleaseNotes(const QString &notes) { m_releaseNotes = notes; }

private:
    bool m_ok = true;
    QString m_message;
    int m_manifestVersion = 1;
    int m_majorVersion = 0;
    int m_minorVersion = 0;
    QList<PackageEntry> m_packages;
    QString m_releaseNotes;
};
