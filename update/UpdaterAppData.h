#pragma once

#include "PackageUpdaterResult.h"

#include <QString>

// The per-user store of one application's update material: its data
// directory and the names of the files kept there. The directory is created
// on construction.
class UpdaterAppData
{
public:
    UpdaterAppData(const QString &applicationName, const QString &subFolder);
    virtual ~UpdaterAppData() = default;
    // The store in a given folder (the updater may be told where it is).
    static UpdaterAppData atDirectory(const QString &applicationName, const QString &dataDirectory);

    QString getApplicationName() const { return m_applicationName; }
    QString getDataDirectory() const { return m_dataDirectory; }

    // The last manifest, uncompressed.
    QString getManifestPath() const;
    // The last manifest exactly as the server sent it (compressed), kept with
    // its verified signature beside it (+ ".sig") so it can be checked again.
    QString getSignedManifestPath() const;
    // The unpacked file of a package, ready to install.
    QString getStagedPath(const QString &packageName) const;

    // The stored manifest, read only when its signature checks out with
    // publicKey; otherwise a failed result.
    PackageUpdaterResult readVerifiedManifest(const QByteArray &publicKey) const;
    // True when the staged package of packageName is the file the verified
    // manifest names (its checksum); *pError says why not.
    bool isStagedPackageVerified(const QString &packageName, const QByteArray &publicKey, QString *pError) const;

    // The application's executable as installed: with ".exe" on Windows.
    static QString executableName(const QString &applicationName);

protected:
    UpdaterAppData() = default;

    QString m_applicationName;
    QString m_dataDirectory;
};
