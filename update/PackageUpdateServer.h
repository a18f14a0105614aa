#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where updates come from. The host is fixed at build time (CMake setting
// ZOLT_UPDATE_HOST) and can be replaced at run time by the environment
// variable of the same name, for a private mirror or for tests.
class PackageUpdateServer
{
public:
    // The maker's web address: on the splash screen and in the messages
    // that send users there.
    static constexpr char MakerWebAddress[] = "www.brevonix-designs.example";

    // "name" or "name:port".
    static QString host();
    static QString makerWebAddress();
    // The server folder of this platform's packages ("win32" on Windows).
    static QString platformFolder();
    // True when the command line asks for the staging area.
    static bool isStaging(const QStringList &arguments);
    // ftp://host/downloads/<platform>/[subFolder/] or .../staging/...
    static QUrl baseUrl(bool staging, const QString &subFolder);
};
