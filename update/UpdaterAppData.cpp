/*
 * Finds one application's update files in a per-user folder and checks them against the maker's
 * signature. Every path is built from the data directory plus an application or package name.
 * readVerifiedManifest checks the stored compressed manifest's signature before it decompresses
 * and parses it. isStagedPackageVerified builds on that and compares the staged package's checksum
 * with the manifest's entry.
 */
#include "UpdaterAppData.h"

#include "PackageChecksum.h"
#include "PackageSignature.h"
#include "PackageUpdaterManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

UpdaterAppData::UpdaterAppData(const QString &applicationName, const QString &subFolder)
    : m_applicationName(applicationName)
{
    // The local (not roaming) per-user folder of organisation and application.
    m_dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!subFolder.isEmpty())
        m_dataDirectory += QLatin1Char('/') + subFolder;
    // atDirectory uses the protected default constructor and creates nothing; this constructor
    // makes sure the folder exists, and mkpath also succeeds when it already does.
    QDir().mkpath(m_dataDirectory);
}

UpdaterAppData UpdaterAppData::atDirectory(const QString &applicationName, const QString &dataDirectory)
{
    UpdaterAppData store;
    store.m_applicationName = applicationName;
    store.m_dataDirectory = dataDirectory;
    return store;
}

QString UpdaterAppData::getManifestPath() const
{
    // For application ZoltProgrammer in folder D this gives D/ZoltProgrammer.pkm, and the signed
    // copy is D/ZoltProgrammer.pkm.qz.
    return m_dataDirectory + QLatin1Char('/') + m_applicationName + QStringLiteral(".pkm");
}

QString UpdaterAppData::getSignedManifestPath() const
{
    return getManifestPath() + QStringLiteral(".qz");
}

QString UpdaterAppData::getStagedPath(const QString &packageName) const
{
    return m_dataDirectory + QLatin1Char('/') + packageName + QStringLiteral(".pkg");
}

PackageUpdaterResult UpdaterAppData::readVerifiedManifest(const QByteArray &publicKey) const
{
    PackageUpdaterResult failed;
    QFile file(getSignedManifestPath());
    // A missing file and a file larger than MaxSize both fail here, before anything is read into
    // memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > PackageUpdaterManifest::MaxSize) {
        failed.setFailed(PackageUpdaterManifest::tr("No signed update manifest is stored."));
        return failed;
    }
    const QByteArray compressed = file.readAll();
    QFile signature(PackageSignature::signaturePath(getSignedManifestPath()));
    if (!signature.open(QIODevice::ReadOnly)
        || !PackageSignature::verify(compressed, signature.read(PackageSignature::SignatureSize + 1), publicKey)) {
        failed.setFailed(PackageUpdaterManifest::tr("The stored update manifest is not signed by the maker."));
        return failed;
    }
    // Only the maker's own bytes reach the decompressor.
    const QByteArray manifest = compressed.size() > 4
                                        && qFromBigEndian<quint32>(compressed.constData())
                                               <= quint32(PackageUpdaterManifest::MaxSize)
                                    ? qUncompress(compressed)
                                    : QByteArray();
    // qUncompress reads the expected output size from the first four bytes, big-endian. The check
    // above refuses a claim over MaxSize and any input of four bytes or fewer. Those cases, and a
    // failed decompression, all leave manifest empty.
    if (manifest.isEmpty()) {
        failed.setFailed(PackageUpdaterManifest::tr("Update package contains invalid information."));
        return failed;
    }
    return PackageUpdaterManifest::read(manifest, m_applicationName);
}

bool UpdaterAppData::isStagedPackageVerified(const QString &packageName, const QByteArray &publicKey,
                                             QString *pError) const
{
    const PackageUpdaterResult manifest = readVerifiedManifest(publicKey);
    // pError must point to a string; each false return writes it.
    if (!manifest.isOk()) {
        *pError = manifest.getMessage();
        return false;
    }
    // Only the first entry named packageName decides; a checksum mismatch or an unreadable staged
    // file returns false at once.
    for (const PackageEntry &entry : manifest.getPackages()) {
        if (entry.name != packageName)
            continue;
        bool ok = false;
        const quint32 staged = PackageChecksum::ofFile(getStagedPath(packageName), &ok);
        if (ok && staged == entry.checksum)
            return true;
        *pError = PackageUpdaterManifest::tr("The staged package %1 does not match the signed update manifest.")
                      .arg(packageName + QStringLiteral(".pkg"));
        return false;
    }
    *pError = PackageUpdaterManifest::tr("The signed update manifest names no package %1.").arg(packageName);
    return false;
}

QString UpdaterAppData::executableName(const QString &applicationName)
{
#ifdef Q_OS_WIN
    return applicationName + QStringLiteral(".exe");
#else
    return applicationName;
#endif
}
