#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where updates come from and who signs them. The host and the maker's public
// key are fixed at build time (CMake settings ZOLT_UPDATE_HOST and
// ZOLT_UPDATE_PUBLIC_KEY) and can be replaced at run time by the environment
// variables of the same names, for a private mirror or for tests. A build
// without both makes no update check at all.
class PackageUpdateServer
{
public:
    // The maker's web address: on the splash screen and in the messages
    // that send users there.
    static constexpr char MakerWebAddress[] = "www.brevonix-designs.example";

    // "name" or "name:port"; empty when the build has none.
    static QString host();
    // The 32-byte Ed25519 key that checks every update file; empty when the
    // build has none (or the setting is not 64 hex digits).
    static QByteArray publicKey();
    // True when both the host and the key are set.
    static bool isConfigured();
    static QString makerWebAddress();
    // The server folder of this platform's packages ("win32" on Windows).
    static QString platformFolder();
    // True when the command line asks for the staging area.
    static bool isStaging(const QStringList &arguments);
    // ftp://host/downloads/<platform>/[subFolder/] or .../staging/...
    static QUrl baseUrl(bool staging, const QString &subFolder);
};
