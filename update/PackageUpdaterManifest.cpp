#include "PackageUpdaterManifest.h"

#include <QDomDocument>
#include <QtEndian>

#include <zlib.h>

namespace {

struct ManifestError
{
    QString message;
};

QString invalidInformation()
{
    return PackageUpdaterManifest::tr("Update package contains invalid information.");
}

// Reads the attributes an element must have; any missing one makes the
// manifest invalid. Values that do not parse read as 0.
class RequiredAttributes
{
public:
    RequiredAttributes(const QDomElement &element, std::initializer_list<const char *> names)
        : m_element(element)
    {
        for (const char *pName : names) {
            if (!element.hasAttribute(QLatin1String(pName)))
                throw ManifestError{invalidInformation()};
        }
    }

    qint32 toInt(const char *pName) const { return m_element.attribute(QLatin1String(pName)).toInt(); }
    quint32 toUInt(const char *pName) const { return m_element.attribute(QLatin1String(pName)).toUInt(); }
    QString text(const char *pName) const { return m_element.attribute(QLatin1String(pName)); }

private:
    QDomElement m_element;
};

// A file package name becomes a file name in the store and in the program's
// folder, so it must not name a folder or climb out of one.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1Char(':'));
}

QList<QDomElement> rootElements(const QDomDocument &document)
{
    // The XML declaration is not a node of the manifest.
    int topLevel = 0;
    const QDomNodeList nodes = document.childNodes();
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomNode node = nodes.at(i);
        if (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml"))
            continue;
        ++topLevel;
    }
    const QDomElement root = document.documentElement();
    if (topLevel != 1 || root.isNull())
        throw ManifestError{invalidInformation()};

    QList<QDomElement> elements;
    const QDomNodeList children = root.childNodes();
    for (int i = 0; i < children.count(); ++i) {
        if (!children.at(i).isElement())
            throw ManifestError{invalidInformation()};
        elements.append(children.at(i).toElement());
    }
    return elements;
}

} // namespace

PackageUpdaterResult PackageUpdaterManifest::read(const QByteArray &manifest, const QString &applicationName)
{
    PackageUpdaterResult result;
    try {
        QDomDocument document;
        QString parserError;
        if (!document.setContent(manifest, &parserError))
            throw ManifestError{parserError};

        const QList<QDomElement> elements = rootElements(document);

        int version = 1;
        for (const QDomElement &element : elements) {
            if (element.tagName() == QLatin1String("version"))
                version = RequiredAttributes(element, {"Value"}).toInt("Value");
        }
        if (version != 1 && version != 2)
            throw ManifestError{tr("Unsupported manifest version %1.").arg(version)};
        result.setManifestVersion(version);

        for (const QDomElement &element : elements) {
            const QString tag = element.tagName();
            if (tag == QLatin1String("app")) {
                const RequiredAttributes attributes(element, {"MajorVersion", "MinorVersion", "Checksum"});
                result.setVersion(attributes.toInt("MajorVersion"), attributes.toInt("MinorVersion"));
                result.addPackage({applicationName, true, attributes.toUInt("Checksum")});
            } else if (version == 2 && tag == QLatin1String("file")) {
                const RequiredAttributes attributes(element, {"Name", "Checksum"});
                if (!isPlainFileName(attributes.text("Name")))
                    throw ManifestError{invalidInformation()};
                result.addPackage({attributes.text("Name"), false, attributes.toUInt("Checksum")});
            } else if (version == 2 && tag == QLatin1String("releasenotes")) {
                result.setReleaseNotes(RequiredAttributes(element, {"Value"}).text("Value"));
            }
        }

        for (const QDomElement &element : elements) {
            if (element.tagName() != QLatin1String("firmware"))
                continue;
            const RequiredAttributes attributes(
                element, {"DeviceID", "DeviceVersion", "MajorVersion", "MinorVersion", "Checksum"});
            PackageFirmwareEntry entry;
            entry.deviceId = attributes.toInt("DeviceID");
            entry.deviceVersion = attributes.toInt("DeviceVersion");
            entry.majorVersion = attributes.toInt("MajorVersion");
            entry.minorVersion = attributes.toInt("MinorVersion");
            entry.checksum = attributes.toUInt("Checksum");
            result.addFirmware(entry);
        }
    } catch (const ManifestError &error) {
        PackageUpdaterResult failed;
        failed.setFailed(error.message);
        return failed;
    }
    return result;
}

QByteArray PackageUpdaterManifest::uncompress(const QByteArray &compressed)
{
    // Unlike qUncompress, the declared length is never allocated up front and
    // the output stops at MaxSize, so a few bytes cannot claim gigabytes.
    if (compressed.size() <= 4 || qFromBigEndian<quint32>(compressed.constData()) > quint32(MaxSize))
        return QByteArray();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData())) + 4;
    zs.avail_in = uInt(compressed.size() - 4);
    QByteArray manifest;
    char buffer[16384];
    int ret = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END)
            break; // corrupt, or the data end before the stream does
        const int produced = int(sizeof buffer - zs.avail_out);
        if (manifest.size() + produced > MaxSize) {
            ret = Z_MEM_ERROR;
            break;
        }
        manifest.append(buffer, produced);
    } while (ret != Z_STREAM_END);
    inflateEnd(&zs);
    return ret == Z_STREAM_END ? manifest : QByteArray();
}
