#include "PackageAppData.h"

#include "PackageUpdaterManifest.h"
#include "UnZip.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

const char *const PackageAppData::PackagePassword = "Hw7Rz2mK9416Tq5";

namespace {

struct UnpackError
{
    QString message;
};

} // namespace

PackageAppData::PackageAppData(const QString &applicationName, const QString &subFolder)
    : UpdaterAppData(applicationName, subFolder)
    , m_applicationDirectory(QCoreApplication::applicationDirPath())
{
}

bool PackageAppData::manifestExists() const
{
    return QFile::exists(getManifestPath());
}

QByteArray PackageAppData::readManifest() const
{
    QFile file(getManifestPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool PackageAppData::writeManifest(const QByteArray &manifest) const
{
    QSaveFile file(getManifestPath());
    return file.open(QIODevice::WriteOnly) && file.write(manifest) == manifest.size() && file.commit();
}

QString PackageAppData::packageFileName(const PackageEntry &entry) const
{
    return entry.isApplication ? executableName(entry.name) : entry.name;
}

QString PackageAppData::getStagedPath(const PackageEntry &entry) const
{
    return UpdaterAppData::getStagedPath(entry.name);
}

QString PackageAppData::getDownloadPath(const PackageEntry &entry) const
{
    return m_dataDirectory + QLatin1Char('/') + entry.name + QStringLiteral(".pkz");
}

QString PackageAppData::getInstalledPath(const PackageEntry &entry) const
{
    return m_applicationDirectory + QLatin1Char('/') + packageFileName(entry);
}

QString PackageAppData::getDevicePackagePath(const PackageFirmwareEntry &entry) const
{
    return m_dataDirectory + QLatin1Char('/') + devicePackageName(entry);
}

QString PackageAppData::devicePackageName(const PackageFirmwareEntry &entry)
{
    const qint64 number = qint64(entry.deviceId) * 100 + entry.deviceVersion;
    return QStringLiteral("%1.pkg").arg(number, 6, 10, QLatin1Char('0'));
}

bool PackageAppData::stagedPackageExists(const PackageEntry &entry) const
{
    return QFile::exists(getStagedPath(entry));
}

bool PackageAppData::devicePackageExists(const PackageFirmwareEntry &entry) const
{
    return QFile::exists(getDevicePackagePath(entry));
}

quint32 PackageAppData::stagedPackageChecksum(const PackageEntry &entry, bool *pOk) const
{
    return fileChecksum(getStagedPath(entry), pOk);
}

quint32 PackageAppData::installedFileChecksum(const PackageEntry &entry, bool *pOk) const
{
    return fileChecksum(getInstalledPath(entry), pOk);
}

quint32 PackageAppData::devicePackageChecksum(const PackageFirmwareEntry &entry, bool *pOk) const
{
    return fileChecksum(getDevicePackagePath(entry), pOk);
}

quint32 PackageAppData::fileChecksum(const QString &path, bool *pOk)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *pOk = false;
        return 0;
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            *pOk = false;
            return 0;
        }
        if (got == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(got));
    }
    *pOk = true;
    return quint32(crc);
}

bool PackageAppData::saveDevicePackage(const PackageFirmwareEntry &entry, const QByteArray &data) const
{
    const QString path = getDevicePackagePath(entry);
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
        file.close();
        file.remove();
        return false;
    }
    return true;
}

bool PackageAppData::unpackFilePackage(const PackageEntry &entry, bool downloadedOk, QString *pError) const
{
    const QString downloadPath = getDownloadPath(entry);
    const QString stagedPath = getStagedPath(entry);
    if (!downloadedOk) {
        QFile::remove(downloadPath);
        return true;
    }

    try {
        UnZip unzip;
        UnZip::ErrorCode ec = unzip.openArchive(downloadPath);
        if (ec != UnZip::Ok)
            throw UnpackError{UnZip::formatError(ec)};
        unzip.setPassword(QString::fromLatin1(PackagePassword));
        ec = unzip.extractFile(packageFileName(entry), m_dataDirectory, UnZip::ExtractPaths);
        if (ec != UnZip::Ok)
            throw UnpackError{UnZip::formatError(ec)};
        unzip.closeArchive();

        QFile::remove(downloadPath);
        QFile::remove(stagedPath);
        QFile extracted(m_dataDirectory + QLatin1Char('/') + packageFileName(entry));
        if (!extracted.rename(stagedPath)) {
            const QString message = extracted.errorString();
            extracted.remove();
            throw UnpackError{message};
        }
    } catch (const UnpackError &error) {
        QFile::remove(downloadPath);
        QFile::remove(stagedPath);
        if (pError)
            *pError = error.message;
        return false;
    }
    return true;
}

bool PackageAppData::isUpdateReady(int major, int minor) const
{
    const QByteArray manifest = readManifest();
    if (manifest.isEmpty())
        return false;
    const PackageUpdaterResult result = PackageUpdaterManifest::read(manifest, m_applicationName);
    if (!result.isOk() || !result.isNewerThan(major, minor))
        return false;

    bool ready = false;
    for (const PackageEntry &entry : result.getPackages()) {
        // Nothing can be installed from a package that is not staged, and a
        // package left from an earlier version is not this manifest's.
        bool stagedOk = false;
        const quint32 staged = stagedPackageChecksum(entry, &stagedOk);
        if (!stagedOk || staged != entry.checksum)
            return false;
        if (!QFile::exists(getInstalledPath(entry))) {
            ready = true;
            continue;
        }
        bool installedOk = false;
        const quint32 installed = installedFileChecksum(entry, &installedOk);
        if (!installedOk)
            return false;
        if (staged != installed)
            ready = true;
    }
    return ready;
}
