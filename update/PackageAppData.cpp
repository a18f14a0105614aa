/*
 * Keeps the updater's files on disk: the manifest with its signed copy, downloaded archives,
 * staged files and device packages, each at a path built from a PackageEntry or
 * PackageFirmwareEntry. A download lands as NAME.pkz in the data directory, and unpackFilePackage
 * extracts its one member with the package password, checks the member's CRC-32 against the
 * manifest's checksum and renames it to the staged path. isUpdateReady then compares staged files
 * with those installed beside the executable, trusting only the manifest that readVerifiedManifest
 * accepts with the built-in key. Every write goes through saveFile's atomic commit, and compressed
 * manifests are inflated under a fixed size cap.
 */
#include "PackageAppData.h"

#include "PackageChecksum.h"
#include "PackageSignature.h"
#include "PackageUpdateServer.h"
#include "PackageUpdaterManifest.h"
#include "UnZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

// Given to UnZip::setPassword for each downloaded archive in unpackFilePackage.
const char *const PackageAppData::PackagePassword = "Hw7Rz2mK9416Tq5";

namespace {

// Thrown only inside unpackFilePackage, so every failure there passes through the one cleanup in
// its catch block.
struct UnpackError
{
    QString message;
};

} // namespace

// Installed files resolve against the executable's own folder, kept apart from the base class's
// data directory.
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
    // An unopenable file and an empty one both give an empty result.
    QFile file(getManifestPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

namespace {

bool saveFile(const QString &path, const QByteArray &data)
{
    // A save file writes through a link to its target; a link standing in
    // the store is replaced instead.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    // commit renames the finished temporary over the target, so a reader finds either the old file
    // or the whole new one.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

bool PackageAppData::writeManifest(const QByteArray &manifest) const
{
    return saveFile(getManifestPath(), manifest);
}

// Each write runs only if the one before it succeeded; a failure skips the rest.
bool PackageAppData::writeVerifiedManifest(const QByteArray &manifest, const QByteArray &signedManifest,
                                           const QByteArray &signature) const
{
    // The signed copy last: until it is complete the old one fails its check.
    return writeManifest(manifest) && saveFile(getSignedManifestPath(), signedManifest)
           && saveFile(PackageSignature::signaturePath(getSignedManifestPath()), signature);
}

QByteArray PackageAppData::uncompressManifest(const QByteArray &compressed)
{
    // Unlike qUncompress, the declared length is never allocated up front and
    // the output stops at MaxSize, so a few bytes cannot claim gigabytes.
    constexpr int MaxSize = PackageUpdaterManifest::MaxSize;
    // The first 4 bytes are qCompress's big-endian length; 4 bytes or fewer hold no stream, and a
    // declared length above MaxSize is refused before inflating. The header is only a pre-check,
    // since the loop below enforces the cap on real output.
    if (compressed.size() <= 4 || qFromBigEndian<quint32>(compressed.constData()) > quint32(MaxSize))
        return QByteArray();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    // The zlib stream starts after the 4-byte header.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData())) + 4;
    zs.avail_in = uInt(compressed.size() - 4);
    QByteArray manifest;
    char buffer[16384];
    int ret = Z_OK;
    // Each pass yields at most 16384 bytes; a 40000-byte manifest, for example, needs three passes
    // of up to 16384, 16384 and 7232.
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END)
            break; // corrupt, or the data end before the stream does
        const int produced = int(sizeof buffer - zs.avail_out);
        if (manifest.size() + produced > MaxSize) {
            // Z_MEM_ERROR only marks that the cap was hit; any ret other than Z_STREAM_END makes
            // the result empty.
            ret = Z_MEM_ERROR;
            break;
        }
        manifest.append(buffer, produced);
    } while (ret != Z_STREAM_END);
    // Reached on every path after a successful inflateInit, including both breaks.
    inflateEnd(&zs);
    return ret == Z_STREAM_END ? manifest : QByteArray();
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
    // The archive as downloaded; the staged file for the same name lives at the base class's
    // staged path.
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
    // Computed in 64 bits so a large deviceId cannot overflow int, then zero-padded to at least
    // six digits: id 12, version 3 gives 1203 and so "001203.pkg".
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

// Staged, installed and device files are all checked by this one CRC-32, the same one the
// manifest's checksums hold.
quint32 PackageAppData::fileChecksum(const QString &path, bool *pOk)
{
    return PackageChecksum::ofFile(path, pOk);
}

bool PackageAppData::saveDevicePackage(const PackageFirmwareEntry &entry, const QByteArray &data,
                                       const QByteArray &signature) const
{
    const QString path = getDevicePackagePath(entry);
    // Without its signature the package is never used; drop a stale one first.
    QFile::remove(PackageSignature::signaturePath(path));
    // If the data cannot be saved, the signature is not written either.
    return saveFile(path, data) && saveFile(PackageSignature::signaturePath(path), signature);
}

bool PackageAppData::unpackFilePackage(const PackageEntry &entry, bool downloadedOk, QString *pError,
                                       bool *pChecksumMismatch) const
{
    // Reset first so a caller can tell a checksum failure from any other failure.
    if (pChecksumMismatch)
        *pChecksumMismatch = false;
    const QString downloadPath = getDownloadPath(entry);
    const QString stagedPath = getStagedPath(entry);
    // A failed download is only cleaned up and reported as success; a package staged earlier stays
    // in place.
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
        // ExtractPaths keeps any folder the member has in the archive, while the check below looks
        // for the file directly under the data directory.
        ec = unzip.extractFile(packageFileName(entry), m_dataDirectory, UnZip::ExtractPaths);
        if (ec != UnZip::Ok)
            throw UnpackError{UnZip::formatError(ec)};
        unzip.closeArchive();

        QFile extracted(m_dataDirectory + QLatin1Char('/') + packageFileName(entry));
        bool ok = false;
        // Both an unreadable file and a CRC that differs from the manifest's count as a mismatch,
        // and the extracted copy is removed.
        if (PackageChecksum::ofFile(extracted.fileName(), &ok) != entry.checksum || !ok) {
            extracted.remove();
            if (pChecksumMismatch)
                *pChecksumMismatch = true;
            throw UnpackError{tr("The package %1 is not the one the manifest names.").arg(entry.name)};
        }
        // The download and the old staged file go only after the new file passed its check. The
        // staged file is removed first because QFile::rename does not overwrite an existing file.
        QFile::remove(downloadPath);
        QFile::remove(stagedPath);
        if (!extracted.rename(stagedPath)) {
            const QString message = extracted.errorString();
            extracted.remove();
            throw UnpackError{message};
        }
    } catch (const UnpackError &error) {
        // A package staged before stays: it was checked when it came.
        QFile::remove(downloadPath);
        if (pError)
            *pError = error.message;
        return false;
    }
    return true;
}

bool PackageAppData::isUpdateReady(int major, int minor) const
{
    // Only the verified manifest counts, checked with the built-in key; an older or equal version
    // ends the check.
    const PackageUpdaterResult result = readVerifiedManifest(PackageUpdateServer::publicKey());
    if (!result.isOk() || !result.isNewerThan(major, minor))
        return false;

    // ready turns true only when some package is missing or differs from its installed file, so a
    // manifest listing no packages, or one whose files all match, gives false.
    bool ready = false;
    for (const PackageEntry &entry : result.getPackages()) {
        // Nothing can be installed from a package that is not staged, and a
        // package left from an earlier version is not this manifest's.
        bool stagedOk = false;
        const quint32 staged = stagedPackageChecksum(entry, &stagedOk);
        if (!stagedOk || staged != entry.checksum)
            return false;
        // A package with no installed file yet is something to install.
        if (!QFile::exists(getInstalledPath(entry))) {
            ready = true;
            continue;
        }
        bool installedOk = false;
        const quint32 installed = installedFileChecksum(entry, &installedOk);
        // An installed file that exists but cannot be read stops the update.
        if (!installedOk)
            return false;
        if (staged != installed)
            ready = true;
    }
    return ready;
}
