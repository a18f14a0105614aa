/*
 * Builds a sample release and publishes it to a test FTP server in the layout the updater
 * downloads. A release is a compressed manifest of versions and CRC-32 checksums, two
 * password-protected zip packages and two raw device packages, each with a detached signature
 * beside it. sample() fills the contents, manifest() derives the XML from them, and publish()
 * writes both under area/<platform>/. files() lists the same five names without the signatures.
 */
#include "UpdateRelease.h"

#include "FtpServer.h"
#include "PackageAppData.h"
#include "PackageUpdateServer.h"
#include "UpdateTestTools.h"

using namespace UpdateTestTools;

UpdateRelease UpdateRelease::sample(const QByteArray &tag)
{
    UpdateRelease release;
    // Six hundred thousand bytes of seeded sample data plus the tag, so releases with different
    // tags differ in content and checksum while staying compressible.
    release.app = sampleData(600000, 1) + tag;
    release.helper = "helper " + tag;
    release.firmwareA = "firmware A " + tag;
    release.firmwareB = "firmware B " + tag;
    return release;
}

QString UpdateRelease::manifest() const
{
    // Notes are HTML-escaped so they cannot break the attribute quoting; each checksum is the
    // CRC-32 of the raw content, not of the zipped package.
    return QStringLiteral(R"(<manifest><version Value="2"/>
        <app MajorVersion="%1" MinorVersion="%2" Checksum="%3"/>
        <file Name="helper.dll" Checksum="%4"/>
        <releasenotes Value="%5"/>
        <firmware DeviceID="12" DeviceVersion="3" MajorVersion="1" MinorVersion="9" Checksum="%6"/>
        <firmware DeviceID="0" DeviceVersion="7" MajorVersion="2" MinorVersion="0" Checksum="%7"/>
        </manifest>)")
        .arg(major)
        .arg(minor)
        .arg(crc32Of(app))
        .arg(crc32Of(helper))
        .arg(notes.toHtmlEscaped())
        .arg(crc32Of(firmwareA))
        .arg(crc32Of(firmwareB));
}

bool UpdateRelease::publish(FtpServer &server, const QString &area, QString *pError) const
{
    const QString dir = area + QLatin1Char('/') + PackageUpdateServer::platformFolder() + QLatin1Char('/');
    const QString password = QString::fromLatin1(PackageAppData::PackagePassword);
    const QByteArray appArchive =
        packageArchive(UpdaterAppData::executableName(QStringLiteral("ZoltProgrammer")), app, password, pError);
    const QByteArray helperArchive = packageArchive(QStringLiteral("helper.dll"), helper, password, pError);
    // An empty archive means zip failed, and pError already holds its message.
    if (appArchive.isEmpty() || helperArchive.isEmpty())
        return false;
    const QList<QPair<QString, QByteArray>> files{{"ZoltProgrammer.pkm", qCompress(manifest().toUtf8())},
                                                  {"ZoltProgrammer.pkz", appArchive},
                                                  {"helper.dll.pkz", helperArchive},
                                                  {"001203.pkg", firmwareA},
                                                  {"000007.pkg", firmwareB}};
    for (const auto &file : files) {
        // The signature covers the bytes exactly as stored, so the manifest's signature is over
        // its qCompress form, not the XML text.
        if (!server.put(dir + file.first, file.second)
            || !server.put(dir + file.first + ".sig", signWithTestKey(file.second))) {
            *pError = QStringLiteral("cannot write below ") + server.root();
            return false;
        }
    }
    return true;
}

QStringList UpdateRelease::files()
{
    return {"ZoltProgrammer.pkm", "ZoltProgrammer.pkz", "helper.dll.pkz", "001203.pkg", "000007.pkg"};
}
