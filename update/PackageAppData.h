#pragma once

#include "PackageEntry.h"
#include "PackageFirmwareEntry.h"
#include "UpdaterAppData.h"

#include <QByteArray>
#include <QCoreApplication>

// The update store with its file operations: the manifest, downloaded and
// staged file packages, device packages, checksums and the readiness test.
class PackageAppData : public UpdaterAppData
{
    Q_DECLARE_TR_FUNCTIONS(PackageAppData)

public:
    // File packages are archives locked with this password.
    static const char *const PackagePassword;

    PackageAppData(const QString &applicationName, const QString &subFolder);

    // Where the installed files live; the program's own folder by default.
    QString getApplicationDirectory() const { return m_applicationDirectory; }
    void setApplicationDirectory(const QString &directory) { m_applicationDirectory = directory; }

    bool manifestExists() const;
    QByteArray readManifest() const;
    bool writeManifest(const QByteArray &manifest) const;
    // Stores a manifest whose signature was checked: the uncompressed XML and,
    // for later checks, the signed form with its signature.
    bool writeVerifiedManifest(const QByteArray &manifest, const QByteArray &signedManifest,
                               const QByteArray &signature) const;
    // The manifest as the server keeps it, in Qt's compressed form (length as
    // 32 bits big-endian, then a zlib stream), unpacked; empty when it is not
    // in that form or would unpack to more than PackageUpdaterManifest::MaxSize.
    static QByteArray uncompressManifest(const QByteArray &compressed);

    // The file a package installs: the executable for the application.
    QString packageFileName(const PackageEntry &entry) const;
    QString getStagedPath(const PackageEntry &entry) const;
    QString getDownloadPath(const PackageEntry &entry) const;
    QString getInstalledPath(const PackageEntry &entry) const;
    QString getDevicePackagePath(const PackageFirmwareEntry &entry) const;
    // NNNNNN.pkg with NNNNNN = DeviceID * 100 + DeviceVersion.
    static QString devicePackageName(const PackageFirmwareEntry &entry);

    bool stagedPackageExists(const PackageEntry &entry) const;
    bool devicePackageExists(const PackageFirmwareEntry &entry) const;

    quint32 stagedPackageChecksum(const PackageEntry &entry, bool *pOk) const;
    quint32 installedFileChecksum(const PackageEntry &entry, bool *pOk) const;
    quint32 devicePackageChecksum(const PackageFirmwareEntry &entry, bool *pOk) const;
    // CRC-32 as zip uses it; 0 with *pOk false when the file cannot be read.
    static quint32 fileChecksum(const QString &path, bool *pOk);

    // The package and its verified signature (kept beside it as ".sig"); a
    // failed write keeps the package that was there.
    bool saveDevicePackage(const PackageFirmwareEntry &entry, const QByteArray &data,
                           const QByteArray &signature) const;
    // Stages a downloaded package; a failure leaves neither the download nor
    // a new staged file behind, and a staged file of the package stays as it
    // was unless the new one replaced it. *pError gets the reason;
    // *pChecksumMismatch tells that the unpacked file is not the one the
    // manifest names.
    bool unpackFilePackage(const PackageEntry &entry, bool downloadedOk, QString *pError = nullptr,
                           bool *pChecksumMismatch = nullptr) const;

    // True when the stored manifest, checked against its signature with the
    // built-in key, names a version above major.minor, every package is
    // staged as the manifest describes it, and a staged file differs from the
    // installed one.
    bool isUpdateReady(int major, int minor) const;

private:
    QString m_applicationDirectory;
};
