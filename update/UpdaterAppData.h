#pragma once

#include <QString>

// The per-user store of one application's update material: its data
// directory and the names of the files kept there. The directory is created
// on construction.
class UpdaterAppData
{
public:
    UpdaterAppData(const QString &applicationName, const QString &subFolder);
    virtual ~UpdaterAppData() = default;

    QString getApplicationName() const { return m_applicationName; }
    QString getDataDirectory() const { return m_dataDirectory; }

    // The last manifest, uncompressed.
    QString getManifestPath() const;
    // The unpacked file of a package, ready to install.
    QString getStagedPath(const QString &packageName) const;

    // The application's executable as installed: with ".exe" on Windows.
    static QString executableName(const QString &applicationName);

protected:
    QString m_applicationName;
    QString m_dataDirectory;
};
