#pragma once

#include "PackageAppData.h"
#include "PackageUpdaterResult.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class QAuthenticator;
class QFile;

// Fetches the update manifest from the server, then every device package and
// file package whose stored copy is missing or stale, and stages the file
// packages in the update store. Runs 3 -> 0 -> (2)* -> (1)* -> 3;
// checkFinished() reports the outcome once per check.
//
// Every file comes with the maker's detached signature (file name + ".sig",
// fetched right after the file) and is stored only when the signature checks
// out with the built-in public key and, for a package, its checksum is the one
// the signed manifest gives. The manifest is stored last, when every package
// of the check has been stored, so a refused check leaves the last manifest in
// place. A server that stops answering ends the check after the time-out.
class PackageUpdateDownloader : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        FetchingManifest = 0,
        FetchingFilePackage = 1,
        FetchingDevicePackage = 2,
        Idle = 3
    };

    PackageUpdateDownloader(const QString &applicationName, const QString &subFolder, QObject *pParent = nullptr);
    ~PackageUpdateDownloader() override;

    void checkOnline();
    // Reports the stored manifest without going to the server.
    void checkOffline();
    // Ends the running download; the check finishes with the reply's error.
    void abort();

    // How long the server may stay silent (connecting, logging in, or in a
    // transfer) before the check ends with a message.
    static constexpr int DefaultTimeoutMs = 30000;
    void setTimeout(int milliseconds) { m_watchdog.setInterval(milliseconds); }
    int getTimeout() const { return m_watchdog.interval(); }

    // What the panel says in a build without an update host or public key.
    static QString notSetUpMessage();

    State getState() const { return m_state; }
    bool isIdle() const { return m_state == Idle; }
    QString getStatus() const { return m_status; }

    // The staging area instead of the public downloads; by default from the
    // program's command line.
    void setStaging(bool staging) { m_staging = staging; }
    QUrl getBaseUrl() const;
    // Off for a program that cannot replace itself (a package installation):
    // its file packages stay on the server, device packages are still fetched.
    void setFilePackagesWanted(bool wanted) { m_filePackagesWanted = wanted; }
    const PackageAppData &getStore() const { return m_store; }

signals:
    void checkFinished(PackageUpdaterResult result);
    // percent is -1 while the server has given no size.
    void checkProgress(const QString &status, int percent);

public slots:
    void onAuthentication(QNetworkReply *pReply, QAuthenticator *pAuthenticator);
    void onDownloadProgress(qint64 received, qint64 total);
    void onFinished();
    void onError(QNetworkReply::NetworkError code);
    void onReadyRead();
    void onTimeout();

private:
    // The file, then its signature.
    void fetch(const QString &fileName);
    void get(const QString &fileName);
    void finishFile(QNetworkReply *pReply);
    bool finishSignature(const QByteArray &signature);
    bool commitManifest();
    QString notSigned() const;
    void finishManifest(const QByteArray &compressed);
    void finishDevicePackage(const QByteArray &data);
    void finishFilePackage();
    void startNextDownload();
    void fail(const QString &message);

    State m_state = Idle;
    QList<PackageFirmwareEntry> m_deviceDownloads;
    QList<PackageEntry> m_fileDownloads;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_pReply;
    std::unique_ptr<QFile> m_pOutput;
    PackageUpdaterResult m_result;
    PackageAppData m_store;
    QString m_subFolder;
    QString m_status;
    bool m_staging;
    bool m_filePackagesWanted = true;
    int m_authenticationAnswers = 0;
    QTimer m_watchdog;
    QByteArray m_publicKey;
    QString m_currentFile; // server file name of the running fetch
    bool m_fetchingSignature = false;
    QByteArray m_data;      // m_currentFile, while its signature comes
    QByteArray m_signature; // of m_currentFile
    QUrl m_baseUrl;         // of the running check
    // The verified manifest, stored when the check has succeeded.
    QByteArray m_manifest;
    QByteArray m_signedManifest;
    QByteArray m_manifestSignature;
};
