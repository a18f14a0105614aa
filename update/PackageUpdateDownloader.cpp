/*
 * Drives one update check as a chain of single network replies. checkOnline() takes the package
 * lock and fetches the compressed manifest. Each fetch() of a file is followed by a get() of the
 * same name plus ".sig", and onFinished() routes the finished pair to the finisher for the current
 * state. That finisher verifies and stores the file, then calls startNextDownload(). Device
 * packages are taken from the back of their list first, then file packages, which stream to disk
 * through onReadyRead() while other files collect in memory. The first failure sticks in m_result,
 * and the check ends by unlocking and emitting checkFinished().
 */
#include "PackageUpdateDownloader.h"

#include "PackageChecksum.h"
#include "PackageSignature.h"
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

// Anything longer than a signature is not one; never read more of it.
constexpr qint64 MaxSignatureRead = PackageSignature::SignatureSize + 1;

QString checkUnavailable(const char *pText)
{
    // The source text is translated first and only then gets the maker's address as %1, so
    // translations keep the placeholder.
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
    // Registration lets the result travel through queued signal connections.
    qRegisterMetaType<PackageUpdaterResult>();
    connect(&m_network, &QNetworkAccessManager::authenticationRequired, this,
            &PackageUpdateDownloader::onAuthentication);
    // Single-shot and restarted on every sign of life, so it measures silence rather than total
    // download time.
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(DefaultTimeoutMs);
    connect(&m_watchdog, &QTimer::timeout, this, &PackageUpdateDownloader::onTimeout);
}

PackageUpdateDownloader::~PackageUpdateDownloader()
{
    // Going away mid-check: drop the download without reporting to anyone.
    if (m_pReply) {
        // Disconnecting first keeps the abort from reaching onError() and onFinished() during
        // destruction; the reply is deleted at once because no later event-loop turn can clean it
        // up.
        disconnect(m_pReply, nullptr, this, nullptr);
        m_pReply->abort();
        delete m_pReply.data();
    }
    if (m_pOutput)
        m_pOutput->close();
    // A half-written download is discarded through the store, which leaves the staged file of that
    // package as it was.
    if (m_state == FetchingFilePackage)
        m_store.unpackFilePackage(m_fileDownloads.last(), false);
    // Any state but Idle means checkOnline() took the lock and has not yet released it.
    if (m_state != Idle)
        PackageUpdateLock::unlock();
}

QString PackageUpdateDownloader::notSetUpMessage()
{
    return tr("Update checks are not set up in this build.");
}

QUrl PackageUpdateDownloader::getBaseUrl() const
{
    // One check asks one server, even if the setting changes meanwhile.
    return isIdle() ? PackageUpdateServer::baseUrl(m_staging, m_subFolder) : m_baseUrl;
}

void PackageUpdateDownloader::checkOnline()
{
    if (!isIdle())
        return;
    // Everything from a previous check is reset before anything can fail, so a refused check
    // reports only its own reason.
    m_result = PackageUpdaterResult();
    m_deviceDownloads.clear();
    m_fileDownloads.clear();
    m_manifest.clear();
    m_signedManifest.clear();
    m_manifestSignature.clear();
    // Without a host or a key there is nothing to ask and nothing to trust:
    // no name is looked up, no connection is made.
    m_publicKey = PackageUpdateServer::publicKey();
    if (!PackageUpdateServer::isConfigured()) {
        m_result.setFailed(notSetUpMessage());
        emit checkFinished(m_result);
        return;
    }
    // The lock is taken only after the configuration test, so a build without a server never holds
    // it; from here every path must reach Idle, which releases it.
    if (!PackageUpdateLock::tryLock()) {
        m_result.setFailed(tr("Update packages are currently in use."));
        emit checkFinished(m_result);
        return;
    }
    // The URL is fixed for the whole check; getBaseUrl() returns this copy until the state is Idle
    // again.
    m_baseUrl = PackageUpdateServer::baseUrl(m_staging, m_subFolder);
    m_state = FetchingManifest;
    m_status = tr("Downloading update manifest");
    // The manifest is named after the application: application App asks for "App.pkm".
    fetch(m_store.getApplicationName() + QStringLiteral(".pkm"));
}

void PackageUpdateDownloader::checkOffline()
{
    if (!isIdle())
        return;
    PackageUpdaterResult result;
    // The lock is held only while the stored manifest is read and parsed, and is released before
    // the result is emitted.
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
        // The file exists here, so an empty read is reported as invalid information rather than as
        // missing.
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
    // With no reply in flight there is nothing to end; otherwise the reply's error and finished
    // signals end the check as usual.
    if (m_pReply)
        m_pReply->abort();
}

void PackageUpdateDownloader::fetch(const QString &fileName)
{
    // fetch() starts a new file. get() alone is reused for its signature, keeping m_currentFile,
    // so messages name the file rather than the .sig.
    m_currentFile = fileName;
    m_data.clear();
    m_fetchingSignature = false;
    get(fileName);
}

void PackageUpdateDownloader::get(const QString &fileName)
{
    // The name is resolved against the base URL, so it replaces the last path segment unless the
    // base ends in a slash.
    QNetworkRequest request(getBaseUrl().resolved(QUrl(fileName)));
    // Each request gets its own budget of login answers.
    m_authenticationAnswers = 0;
    m_pReply = m_network.get(request);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &PackageUpdateDownloader::onDownloadProgress);
    connect(m_pReply, &QNetworkReply::finished, this, &PackageUpdateDownloader::onFinished);
    connect(m_pReply, &QNetworkReply::errorOccurred, this, &PackageUpdateDownloader::onError);
    connect(m_pReply, &QNetworkReply::readyRead, this, &PackageUpdateDownloader::onReadyRead);
    m_watchdog.start();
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
    m_watchdog.start();
    // Signature fetches report no progress, so the bar follows only the file's own transfer, and a
    // total of 0 is skipped to avoid dividing by zero. For example, 512 of 2048 bytes gives 25.
    if (m_fetchingSignature || total == 0)
        return;
    // A server that gives no size gets a busy indicator, not a percentage.
    emit checkProgress(m_status, total < 0 ? -1 : int(qBound<qint64>(0, received * 100 / total, 100)));
}

void PackageUpdateDownloader::onReadyRead()
{
    m_watchdog.start();
    // Only a file package is streamed to disk; the manifest and device packages are read whole in
    // finishFile().
    if (m_state != FetchingFilePackage || m_fetchingSignature || !m_pOutput || !m_pReply)
        return;
    const QByteArray data = m_pReply->readAll();
    // A short write ends the transfer. fail() runs before abort(), so the save message, not the
    // abort's error, is the one kept.
    if (m_pOutput->write(data) != data.size()) {
        fail(tr("Unable to save file package %1.").arg(m_fileDownloads.last().name + QStringLiteral(".pkz")));
        m_pReply->abort();
    }
}

void PackageUpdateDownloader::onTimeout()
{
    if (!m_pReply)
        return;
    // Adding 999 before dividing rounds up: 30000 ms gives 30 seconds, 1500 ms gives 2. As in
    // onReadyRead(), fail() comes before abort() so this message wins.
    fail(tr("The update server did not answer within %1 seconds.").arg((m_watchdog.interval() + 999) / 1000));
    m_pReply->abort();
}

void PackageUpdateDownloader::onError(QNetworkReply::NetworkError code)
{
    if (!m_pReply)
        return;
    // The server answered but has no signature for the file.
    const bool missing = code == QNetworkReply::ContentNotFoundError || code == QNetworkReply::ContentAccessDenied
                         || code == QNetworkReply::ContentOperationNotPermittedError;
    // Only for the .sig request does a not-found or forbidden answer become "not signed"; for the
    // file itself the reply's own text is kept.
    fail(m_fetchingSignature && missing ? notSigned() : m_pReply->errorString());
}

void PackageUpdateDownloader::fail(const QString &message)
{
    // The first failure is the one the user needs to read.
    if (m_result.isOk())
        m_result.setFailed(message);
}

QString PackageUpdateDownloader::notSigned() const
{
    if (m_state == FetchingManifest)
        return tr("The update manifest %1 is not signed by the maker.").arg(m_currentFile);
    return tr("The update package %1 is not signed by the maker.").arg(m_currentFile);
}

void PackageUpdateDownloader::onFinished()
{
    QNetworkReply *pFinished = m_pReply;
    // Signals of a reply that is no longer current are ignored; the check follows only m_pReply.
    if (!pFinished || sender() != pFinished)
        return;
    m_watchdog.stop();

    // After a failure the finished reply's data is not read and no next request starts.
    if (m_result.isOk()) {
        if (!m_fetchingSignature)
            finishFile(pFinished);
        else if (finishSignature(pFinished->read(MaxSignatureRead))) {
            switch (m_state) {
            case FetchingManifest:
                finishManifest(m_data);
                break;
            case FetchingDevicePackage:
                finishDevicePackage(m_data);
                break;
            case FetchingFilePackage:
                finishFilePackage();
                break;
            case Idle:
                break;
            }
        }
    }
    // The state becomes Idle with m_result still ok only after the last package is stored, so the
    // manifest is written last and only on success.
    if (m_result.isOk() && m_state == Idle)
        commitManifest();
    if (!m_result.isOk()) {
        // A failed file package is discarded through the store, so no partial download stays
        // beside the staged file.
        if (m_state == FetchingFilePackage) {
            if (m_pOutput)
                m_pOutput->close();
            m_pOutput.reset();
            m_store.unpackFilePackage(m_fileDownloads.last(), false);
        }
        m_state = Idle;
    }

    // The next download, if any, already runs on a new reply.
    disconnect(pFinished, nullptr, this, nullptr);
    // deleteLater() because this code runs inside the reply's own finished signal.
    pFinished->deleteLater();
    // When a finisher has already started the next request, m_pReply points to that new reply, so
    // only a finished current reply is cleared.
    if (m_pReply == pFinished)
        m_pReply = nullptr;
    if (m_state == Idle) {
        m_watchdog.stop();
        m_pOutput.reset();
        // The lock is released before emitting, so a receiver may start another check from its
        // slot.
        PackageUpdateLock::unlock();
        emit checkFinished(m_result);
    }
}

void PackageUpdateDownloader::finishFile(QNetworkReply *pReply)
{
    // The file is kept aside (a file package on disk) until its signature is in.
    if (m_state == FetchingFilePackage) {
        // The tail not yet delivered by readyRead is written and flushed, so a full disk is
        // noticed before the signature is fetched.
        const QByteArray rest = pReply->readAll();
        const bool written = m_pOutput->write(rest) == rest.size() && m_pOutput->flush();
        m_pOutput->close();
        m_pOutput.reset();
        if (!written) {
            fail(tr("Unable to save file package %1.").arg(m_currentFile));
            return;
        }
    } else {
        // The whole file waits in memory until its signature arrives.
        m_data = pReply->readAll();
    }
    m_signature.clear();
    // From here the same reply handlers serve the .sig request while m_state keeps naming the
    // file's kind.
    m_fetchingSignature = true;
    get(PackageSignature::signaturePath(m_currentFile));
}

bool PackageUpdateDownloader::finishSignature(const QByteArray &signature)
{
    if (signature.size() != PackageSignature::SignatureSize) {
        fail(notSigned());
        return false;
    }
    m_signature = signature;
    return true;
}

void PackageUpdateDownloader::finishManifest(const QByteArray &compressed)
{
    // Nothing from the server is looked at before its signature checks out.
    if (!PackageSignature::verify(compressed, m_signature, m_publicKey)) {
        fail(notSigned());
        return;
    }
    // Only verified bytes are unpacked; the store returns empty for a malformed or oversized
    // stream.
    const QByteArray manifest = PackageAppData::uncompressManifest(compressed);
    if (manifest.isEmpty()) {
        fail(PackageUpdaterManifest::tr("Update package contains invalid information."));
        return;
    }
    // The parsed result replaces m_result; a parse failure ends the check with the manifest's own
    // message and nothing stored.
    m_result = PackageUpdaterManifest::read(manifest, m_store.getApplicationName());
    if (!m_result.isOk())
        return;
    // Kept, not written yet: commitManifest() hands these to the store once every package is in.
    m_manifest = manifest;
    m_signedManifest = compressed;
    m_manifestSignature = m_signature;

    for (const PackageEntry &entry : m_result.getPackages()) {
        bool ok = false;
        // A staged file is fetched again when it is unreadable or its CRC differs; with file
        // packages unwanted, none are listed.
        if (m_filePackagesWanted && (m_store.stagedPackageChecksum(entry, &ok) != entry.checksum || !ok))
            m_fileDownloads.append(entry);
    }
    for (const PackageFirmwareEntry &entry : m_result.getFirmware()) {
        bool ok = false;
        // A stored device package is kept only if its CRC matches and its stored .sig still
        // verifies; otherwise it is downloaded again.
        if (m_store.devicePackageChecksum(entry, &ok) != entry.checksum || !ok
            || !PackageSignature::verifyFile(m_store.getDevicePackagePath(entry), m_publicKey))
            m_deviceDownloads.append(entry);
    }
    startNextDownload();
}

bool PackageUpdateDownloader::commitManifest()
{
    if (m_manifest.isEmpty())
        return true;
    if (!m_store.writeVerifiedManifest(m_manifest, m_signedManifest, m_manifestSignature)) {
        fail(tr("Unable to save update manifest %1.").arg(m_store.getManifestPath()));
        return false;
    }
    return true;
}

void PackageUpdateDownloader::finishDevicePackage(const QByteArray &data)
{
    // Taken as a copy. The list entry is removed only after the package is saved, so after a
    // failure it is still last.
    const PackageFirmwareEntry entry = m_deviceDownloads.last();
    if (!PackageSignature::verify(data, m_signature, m_publicKey)) {
        fail(notSigned());
        return;
    }
    // Signed by the maker, but not the file this manifest names.
    if (PackageChecksum::ofData(data) != entry.checksum) {
        fail(tr("The update package %1 does not match the update manifest.").arg(m_currentFile));
        return;
    }
    if (!m_store.saveDevicePackage(entry, data, m_signature)) {
        fail(tr("Unable to save device package %1.").arg(PackageAppData::devicePackageName(entry)));
        return;
    }
    // Downloads are taken from the back of the list, one file-and-signature round each.
    m_deviceDownloads.removeLast();
    startNextDownload();
}

void PackageUpdateDownloader::finishFilePackage()
{
    const PackageEntry entry = m_fileDownloads.last();
    const QString downloadPath = m_store.getDownloadPath(entry);
    QFile download(downloadPath);
    // The whole file is read back from disk and verified before any unpacking.
    if (!download.open(QIODevice::ReadOnly) || !PackageSignature::verify(download.readAll(), m_signature, m_publicKey)) {
        download.close();
        QFile::remove(downloadPath);
        fail(notSigned());
        return;
    }
    download.close();
    bool mismatch = false;
    // mismatch chooses the message, telling a signed archive whose contents differ from the
    // manifest's CRC apart from a write failure.
    if (!m_store.unpackFilePackage(entry, true, nullptr, &mismatch)) {
        QFile::remove(downloadPath);
        fail(mismatch ? tr("The update package %1 does not match the update manifest.").arg(m_currentFile)
                      : tr("Unable to save file package %1.").arg(entry.name + QStringLiteral(".pkz")));
        return;
    }
    m_fileDownloads.removeLast();
    startNextDownload();
}

void PackageUpdateDownloader::startNextDownload()
{
    // Device packages come first, then file packages. When both lists are empty the state becomes
    // Idle, which onFinished() turns into the manifest commit.
    if (!m_deviceDownloads.isEmpty()) {
        m_state = FetchingDevicePackage;
        m_status = tr("Downloading device packages");
        fetch(PackageAppData::devicePackageName(m_deviceDownloads.last()));
    } else if (!m_fileDownloads.isEmpty()) {
        m_state = FetchingFilePackage;
        const PackageEntry &entry = m_fileDownloads.last();
        const QString packageFile = entry.name + QStringLiteral(".pkz");
        // Never written through a link standing in the store.
        QFile::remove(m_store.getDownloadPath(entry));
        m_pOutput.reset(new QFile(m_store.getDownloadPath(entry)));
        if (!m_pOutput->open(QIODevice::WriteOnly)) {
            m_pOutput.reset();
            fail(tr("Unable to save file package %1.").arg(packageFile));
            // Idle here lets the calling onFinished() report the failure and release the lock
            // without touching a download that was never opened.
            m_state = Idle;
            return;
        }
        m_status = tr("Downloading file package %1").arg(packageFile);
        fetch(packageFile);
    } else {
        m_state = Idle;
    }
}
