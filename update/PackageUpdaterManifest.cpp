/*
 * Parses the update manifest XML in two stages. rootElements checks the document's shape and
 * collects each child of the root with its attributes. read then makes separate passes over that
 * list: for the version, for the app, file and release-notes entries, and for the firmware
 * entries. Any broken rule throws a ManifestError, which read catches and turns into a failed
 * result carrying the message, so callers get either a complete result or a failed one.
 */
#include "PackageUpdaterManifest.h"

#include <QXmlStreamReader>

namespace {

// Carries the user-facing message of the first problem found; thrown and caught only inside this
// file.
struct ManifestError
{
    QString message;
};

QString invalidInformation()
{
    return PackageUpdaterManifest::tr("Update package contains invalid information.");
}

// One child element of the root: its tag and attributes.
struct ManifestElement
{
    QString tag;
    QXmlStreamAttributes attributes;
};

// Reads the attributes an element must have; any missing one makes the
// manifest invalid. Values that do not parse read as 0.
class RequiredAttributes
{
public:
    // Checks every listed name up front and throws on the first missing one, before any value is
    // read.
    RequiredAttributes(const ManifestElement &element, std::initializer_list<const char *> names)
        : m_attributes(element.attributes)
    {
        for (const char *pName : names) {
            if (!m_attributes.hasAttribute(QLatin1String(pName)))
                throw ManifestError{invalidInformation()};
        }
    }

    // QString::toInt and toUInt return 0 for text that is not a number or is out of range, so
    // "abc" reads as 0.
    qint32 toInt(const char *pName) const { return text(pName).toInt(); }
    quint32 toUInt(const char *pName) const { return text(pName).toUInt(); }
    QString text(const char *pName) const { return m_attributes.value(QLatin1String(pName)).toString(); }

private:
    QXmlStreamAttributes m_attributes;
};

// A file package name becomes a file name in the store and in the program's
// folder, so it must not name a folder or climb out of one.
bool isPlainFileName(const QString &name)
{
    // Example: "lib.dll" passes, while "..", "a/b", "a\b" and "C:x" fail.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1Char(':'));
}

// The child elements of the root, after the whole document has parsed. The
// document holds exactly one node (the root element) beside its XML
// declaration, and the root holds nothing but elements; white space between
// them does not count.
QList<ManifestElement> rootElements(const QByteArray &manifest)
{
    QXmlStreamReader reader(manifest);
    QList<ManifestElement> elements;
    // Counts nodes at document level: comments, processing instructions and a DTD count along with
    // the root element, so any of them pushes topLevel past 1.
    int topLevel = 0;
    bool invalid = false;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            // Only children of the root (depth 1) are kept; elements nested deeper still move
            // depth but are otherwise ignored.
            if (depth == 0)
                ++topLevel;
            else if (depth == 1)
                elements.append({reader.qualifiedName().toString(), reader.attributes()});
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Text directly inside the root makes the manifest invalid; whitespace between
            // elements is allowed unless it is CDATA.
            if (depth == 1 && (reader.isCDATA() || !reader.isWhitespace()))
                invalid = true;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            if (depth == 0)
                ++topLevel;
            else if (depth == 1)
                invalid = true;
            break;
        default:
            break;
        }
    }
    // A parse error takes precedence over the shape checks, and the reader's own message is passed
    // on.
    if (reader.hasError())
        throw ManifestError{reader.errorString()};
    if (invalid || topLevel != 1)
        throw ManifestError{invalidInformation()};
    return elements;
}

} // namespace

PackageUpdaterResult PackageUpdaterManifest::read(const QByteArray &manifest, const QString &applicationName)
{
    PackageUpdaterResult result;
    try {
        const QList<ManifestElement> elements = rootElements(manifest);

        // With no version element the manifest counts as version 1; if several appear, the last
        // one decides.
        int version = 1;
        for (const ManifestElement &element : elements) {
            if (element.tag == QLatin1String("version"))
                version = RequiredAttributes(element, {"Value"}).toInt("Value");
        }
        if (version != 1 && version != 2)
            throw ManifestError{tr("Unsupported manifest version %1.").arg(version)};
        result.setManifestVersion(version);

        // Entries are read only after the version is known, so a file or releasenotes element
        // placed before the version element still counts in a version 2 manifest.
        for (const ManifestElement &element : elements) {
            if (element.tag == QLatin1String("app")) {
                const RequiredAttributes attributes(element, {"MajorVersion", "MinorVersion", "Checksum"});
                result.setVersion(attributes.toInt("MajorVersion"), attributes.toInt("MinorVersion"));
                // The application itself becomes a package under the caller's name, flagged true;
                // file packages are flagged false.
                result.addPackage({applicationName, true, attributes.toUInt("Checksum")});
            } else if (version == 2 && element.tag == QLatin1String("file")) {
                const RequiredAttributes attributes(element, {"Name", "Checksum"});
                if (!isPlainFileName(attributes.text("Name")))
                    throw ManifestError{invalidInformation()};
                result.addPackage({attributes.text("Name"), false, attributes.toUInt("Checksum")});
            } else if (version == 2 && element.tag == QLatin1String("releasenotes")) {
                result.setReleaseNotes(RequiredAttributes(element, {"Value"}).text("Value"));
            }
        }

        // Firmware entries are read in both versions; for the same key the later entry wins
        // through addFirmware.
        for (const ManifestElement &element : elements) {
            if (element.tag != QLatin1String("firmware"))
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
        // A fresh result is returned so nothing gathered before the error reaches the caller.
        PackageUpdaterResult failed;
        failed.setFailed(error.message);
        return failed;
    }
    return result;
}
