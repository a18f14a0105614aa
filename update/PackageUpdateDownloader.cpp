#include "PackageUpdateDownloader.h"

#include "PackageUpdateLock.h"
#include "PackageUpdateServer.h"
#include "PackageUpdaterManifest.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkRequest>

namespace {

constexpr char ServerUser[] = "k5930417";
constexpr char ServerPassword[] = "pqmvx8ka";

// Qt may ask twice for one login; more means the server refuses ours.
constexpr int MaxAuthenticationAnswers = 2;

// A server that stops sending ends the check instead of hanging it.
constexpr int TransferTimeoutMs = 60000;

QString checkUnavailable(const char *pText)
{
    return PackageUpdateDownloader::tr(pText).arg(PackageUpdateServer::makerWebAddress());
}

} // namespace

PackageUpdateDownloader::PackageUpdateDownloader(const QString &applicationName, const QString &subFolder,
                                                 QObject *pParent)
    : QObject(pParent)
    , m_store(applicationName, subFolder)
    , m_subFolder(subFolder)
    , m_staging(PackageUpdateServer::isStaging(QCoreApplication::arguments()))
{
    qRegisterMetaType<PackageUpdaterResult>();
    connect(&m_network, &QNetworkAccessManager::authenticationRequired, this,
            &PackageUpdateDownloader::onAuthentication);
}

PackageUpdateDownloader::~PackageUpdateDownloader()
{
    // Going away mid-check: drop the download without reporting to anyone.
    if (m_pReply) {
        disconnect(m_pReply, nullptr, this, nullptr);
        m_pReply->abort();
        delete m_pReply.data();
    }
    if (m_pOutput) {
        m_pOutput->close();
        m_store.unpackFilePackage(m_fileDownloads.last(), false);
    }
    if (m_state != Idle)
        PackageUpdateLock::unlock();
}

QUrl PackageUpdateDownloader::getBaseUrl() const
{
    return PackageUpdateServer::baseUrl(m_staging, m_subFolder);
}

void PackageUpdateDownloader::checkOnline()
{
    if (!isIdle())
        return;
    m_result = PackageUpdaterResult();
    m_deviceDownloads.clear();
    m_fileDownloads.clear();
    if (!PackageUpdateLock::tryLock()) {
        m_result.setFailed(tr("Update packages are currently in use."));
        emit checkFinished(m_result);
        return;
    }
    m_state = FetchingManifest;
    m_status = tr("Downloading update manifest");
    get(m_store.getApplicationName() + QStringLiteral(".pkm"));
}

void PackageUpdateDownloader::checkOffline()
{
    if (!isIdle())
        return;
    PackageUpdaterResult result;
    if (!PackageUpdateLock::tryLock()) {
        result.setFailed(tr("Update packages are currently in use."));
        emit checkFinished(result);
        return;
    }
    if (!m_store.manifestExists()) {
        result.setFailed(checkUnavailable(
            QT_TR_NOOP("Update information not available. Check for updates online or visit %1.")));
    } else {
        const QByteArray manifest = m_store.readManifest();
        if (manifest.isEmpty())
            result.setFailed(checkUnavailable(
                QT_TR_NOOP("Invalid update information. Check for updates online or visit %1.")));
        else
            result = PackageUpdaterManifest::read(manifest, m_store.getApplicationName());
    }
    PackageUpdateLock::unlock();
    emit checkFinished(result);
}

void PackageUpdateDownloader::abort()
{
    if (m_pReply)
        m_pReply->abort();
}

void PackageUpdateDownloader::get(const QString &fileName)
{
    QNetworkRequest request(getBaseUrl().resolved(QUrl(fileName)));
    request.setTransferTimeout(TransferTimeoutMs);
    m_authenticationAnswers = 0;
    m_pReply = m_network.get(request);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &PackageUpdateDownloader::onDownloadProgress);
    connect(m_pReply, &QNetworkReply::finished, this, &PackageUpdateDownloader::onFinished);
    connect(m_pReply, &QNetworkReply::errorOccurred, this, &PackageUpdateDownloader::onError);
    connect(m_pReply, &QNetworkReply::readyRead, this, &PackageUpdateDownloader::onReadyRead);
}

void PackageUpdateDownloader::onAuthentication(QNetworkReply *pReply, QAuthenticator *pAuthenticator)
{
    // Leaving the authenticator empty lets the reply fail with its error.
    if (pReply != m_pReply || m_authenticationAnswers >= MaxAuthenticationAnswers)
        return;
    ++m_authenticationAnswers;
    pAuthenticator->setUser(QString::fromLatin1(ServerUser));
    pAuthenticator->setPassword(QString::fromLatin1(ServerPassword));
}

void PackageUpdateDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    if (total != 0)
        emit checkProgress(m_status, int(received * 100 / total));
}

void PackageUpdateDownloader::onReadyRead()
{
    if (m_state != FetchingFilePackage || !m_pOutput || !m_pReply)
        return;
    const QByteArray data = m_pReply->readAll();
    if (m_pOutput->write(data) != data.size()) {
        fail(tr("Unable to save file package %1.").arg(m_fileDownloads.last().name + QStringLiteral(".pkz")));
        m_pReply->abort();
    }
}

void PackageUpdateDownloader::onError(QNetworkReply::NetworkError)
{
    if (m_pReply)
        fail(m_pReply->errorString());
}

void PackageUpdateDownloader::fail(const QString &message)
{
    // The first failure is the one the user needs to read.
    if (m_result.isOk())
        m_result.setFailed(message);
}

void PackageUpdateDownloader::onFinished()
{
    QNetworkReply *pFinished = m_pReply;
    if (!pFinished || sender() != pFinished)
        return;

    if (m_result.isOk()) {
        switch (m_state) {
        case FetchingManifest:
            finishManifest(pFinished->readAll());
            break;
        case FetchingDevicePackage:
            finishDevicePackage(pFinished->readAll());
            break;
        case FetchingFilePackage:
            finishFilePackage(pFinished->readAll());
            break;
        case Idle:
            break;
        }
    }
    if (!m_result.isOk()) {
        if (m_state == FetchingFilePackage && m_pOutput) {
            m_pOutput->close();
            m_store.unpackFilePackage(m_fileDownloads.last(), false);
        }
        m_state = Idle;
    }

    // The next download, if any, already runs on a new reply.
    disconnect(pFinished, nullptr, this, nullptr);
    pFinished->deleteLater();
    if (m_pReply == pFinished)
        m_pReply = nullptr;
    if (m_state == Idle) {
        m_pOutput.reset();
        PackageUpdateLock::unlock();
        emit checkFinished(m_result);
    }
}

void PackageUpdateDownloader::finishManifest(const QByteArray &compressed)
{
    const QByteArray manifest = PackageUpdaterManifest::uncompress(compressed);
    if (manifest.isEmpty()) {
        fail(PackageUpdaterManifest::tr("Update package contains invalid information."));
        return;
    }
    m_result = PackageUpdaterManifest::read(manifest, m_store.getApplicationName());
    if (!m_result.isOk())
        return;
    if (!m_store.writeManifest(manifest)) {
        fail(tr("Unable to save update manifest %1.").arg(m_store.getManifestPath()));
        return;
    }

    for (const PackageEntry &entry : m_result.getPackages()) {
        bool ok = false;
        if (m_filePackagesWanted && (m_store.stagedPackageChecksum(entry, &ok) != entry.checksum || !ok))
            m_fileDownloads.append(entry);
    }
    for (const PackageFirmwareEntry &entry : m_result.getFirmware()) {
        bool ok = false;
        if (m_store.devicePackageChecksum(entry, &ok) != entry.checksum || !ok)
            m_deviceDownloads.append(entry);
    }
    startNextDownload();
}

void PackageUpdateDownloader::finishDevicePackage(const QByteArray &data)
{
    const PackageFirmwareEntry entry = m_deviceDownloads.last();
    if (!m_store.saveDevicePackage(entry, data)) {
        fail(tr("Unable to save device package %1.").arg(PackageAppData::devicePackageName(entry)));
        return;
    }
    m_deviceDownloads.removeLast();
    startNextDownload();
}

void PackageUpdateDownloader::finishFilePackage(const QByteArray &rest)
{
    const PackageEntry entry = m_fileDownloads.last();
    const bool written = m_pOutput->write(rest) == rest.size() && m_pOutput->flush();
    m_pOutput->close();
    m_pOutput.reset();
    if (!written || !m_store.unpackFilePackage(entry, true)) {
        QFile::remove(m_store.getDownloadPath(entry));
        fail(tr("Unable to save file package %1.").arg(entry.name + QStringLiteral(".pkz")));
        return;
    }
    m_fileDownloads.removeLast();
    startNextDownload();
}

void PackageUpdateDownloader::startNextDownload()
{
    if (!m_deviceDownloads.isEmpty()) {
        m_state = FetchingDevicePackage;
        m_status = tr("Downloading device packages");
        get(PackageAppData::devicePackageName(m_deviceDownloads.last()));
    } else if (!m_fileDownloads.isEmpty()) {
        m_state = FetchingFilePackage;
        const PackageEntry &entry = m_fileDownloads.last();
        const QString packageFile = entry.name + QStringLiteral(".pkz");
        m_pOutput.reset(new QFile(m_store.getDownloadPath(entry)));
        if (!m_pOutput->open(QIODevice::WriteOnly)) {
            m_pOutput.reset();
            fail(tr("Unable to save file package %1.").arg(packageFile));
            m_state = Idle;
            return;
        }
        m_status = tr("Downloading file package %1").arg(packageFile);
        get(packageFile);
    } else {
        m_state = Idle;
    }
}
