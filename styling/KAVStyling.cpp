#include "KAVStyling.h"

#include "IHistory.h"
#include "StreamableUnexpectedContentsException.h"
#include "StreamableVersionException.h"

#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QtEndian>

#include <iterator>

const char *const KAVStyling::StyleFileName = "style.fsf";
const char *const KAVStyling::StyleFileHeader = "AF3F0285-592D-453D-8C02-751BBB58A3A5";

const qint32 KAVStyling::StoredIds[8] = {
    SplashScreen, BackgroundColour, SeparatorColour, ListFontColour,
    ListHighlightColour, TimeFontColour, ListFont, TimeFont
};

namespace {

// Reads header and version; throws when the stream is not a style file we know.
void readStyleHeader(QDataStream &stream)
{
    QString header;
    stream >> header;
    if (header != QLatin1String(KAVStyling::StyleFileHeader))
        throw StreamableUnexpectedContentsException(
            QStringLiteral("Unexpected style file header. The file is corrupted or not a style file."));
    qint32 version = 0;
    stream >> version;
    if (version != KAVStyling::StyleFileVersion)
        throw StreamableVersionException(QStringLiteral("src\\KAVStyling"), __LINE__, version);
}

// What may be done with the next value of a style file. Qt's readers trust
// what they read: a colour takes its model byte as it stands (a colour of a
// model Qt does not know must not be copied anywhere), a font reserves room
// for its family list from a count before reading it, and other types (lists,
// pens, images ...) allocate from counts too. Strings, colours, fonts and
// values of a fixed size are handed to Qt; anything else ends the file there,
// as its size is unknown.
enum class NextValue { Read, ReadAsUnset, Unreadable };

// A font in the stream's default form: family, style name, then 31 bytes of
// sizes, hints, weight, flags and spacing before the family list's count.
constexpr qint64 FontFieldsSize = 31;

bool fontFamiliesFit(QIODevice &device)
{
    const qint64 remaining = device.size() - device.pos();
    qint64 at = 5; // type id, null flag
    for (int text = 0; text < 2; ++text) {
        const QByteArray head = device.peek(at + 4);
        if (head.size() < at + 4)
            return true; // the value ends early; Qt stops at the end
        // Qt's string reader takes only the length of a null string
        // (0xFFFFFFFF) and of an odd one (corrupt: it stops there and the
        // font's next field is read from the following bytes).
        const quint32 length = qFromBigEndian<quint32>(head.constData() + at);
        at += 4 + (length == 0xFFFFFFFF || length % 2 ? 0 : length);
        if (at > remaining)
            return true;
    }
    at += FontFieldsSize;
    const QByteArray head = device.peek(at + 4);
    if (head.size() < at + 4)
        return true;
    // every family takes at least its own 4-byte length
    return qFromBigEndian<quint32>(head.constData() + at) <= quint64(remaining - at - 4) / 4;
}

// Types whose stream form has a fixed size: Qt reads them without trusting a
// count, and the values after them stay where the file's rules put them.
bool isFixedSize(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QUuid:
        return true;
    default:
        return false;
    }
}

NextValue checkNextValue(QIODevice &device)
{
    const QByteArray head = device.peek(6); // type id, null flag, colour model
    if (head.size() < 4)
        return NextValue::Read; // the file ends: the value reads as invalid
    const quint32 type = qFromBigEndian<quint32>(head.constData());
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
        return NextValue::Read;
    case QMetaType::QColor:
        return head.size() == 6 && quint8(head.at(5)) > QColor::ExtendedRgb ? NextValue::ReadAsUnset : NextValue::Read;
    case QMetaType::QFont:
        return fontFamiliesFit(device) ? NextValue::Read : NextValue::Unreadable;
    default:
        return isFixedSize(int(type)) ? NextValue::Read : NextValue::Unreadable;
    }
}

// The type a stored property's value should have.
int expectedType(qint32 id)
{
    switch (id) {
    case KAVStylingTraits::SplashScreen:
        return QMetaType::QString;
    case KAVStylingTraits::ListFont:
    case KAVStylingTraits::TimeFont:
        return QMetaType::QFont;
    default:
        return QMetaType::QColor;
    }
}

QString typeWord(int type)
{
    switch (type) {
    case QMetaType::QString:
        return QStringLiteral("a text");
    case QMetaType::QFont:
        return QStringLiteral("a font");
    default:
        return QStringLiteral("a colour");
    }
}

} // namespace

KAVStyling::KAVStyling()
{
    setDefaults();
}

KAVStyling::KAVStyling(IHistory &settings, const QString &family, const QString &historyKey)
    : m_pSettings(&settings), m_family(family), m_historyKey(historyKey)
{
    setDefaults();
    const QStringList history = settings.getHistory(historyKey);
    if (!history.isEmpty()) {
        setValue(StyleFolder, history.first());
        QString ignored;
        loadStyle(ignored);
    }
}

void KAVStyling::setDefaults()
{
    // Both fonts name "Aerial", spelled so; the device falls back to its own.
    const QFont defaultFont(QStringLiteral("Aerial"), -1, -1, false);
    setValue(SplashScreen, QStringLiteral("splashScreen.png"));
    setValue(BackgroundColour, QColor(255, 255, 255));
    setValue(SeparatorColour, QColor(0, 0, 0));
    setValue(ListFontColour, QColor(0, 0, 0));
    setValue(TimeFontColour, QColor(0, 0, 0));
    setValue(ListFont, defaultFont);
    setValue(TimeFont, defaultFont);
}

QString KAVStyling::filePath(const QString &fileName) const
{
    return QDir(getValue(StyleFolder).toString()).absoluteFilePath(fileName);
}

bool KAVStyling::loadStyle(QString &errorText, QString *pNotice)
{
    if (pNotice)
        pNotice->clear();
    QFile file(filePath(QLatin1String(StyleFileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("Unable to open style file.");
        return false;
    }
    QDataStream stream(&file);
    try {
        readStyleHeader(stream);
    } catch (const StreamableUnexpectedContentsException &e) {
        errorText = e.getMessage();
        return false;
    } catch (const StreamableVersionException &) {
        errorText = QStringLiteral("Unsupported file version.");
        return false;
    }
    // A file that ends early still loads: the missing values read as invalid.
    // So does one that holds a value nothing may read: it ends there. Both,
    // and values of another type than their slot's, are noted for the user.
    QStringList problems;
    bool readable = true;
    int count = 0;
    for (qint32 id : StoredIds) {
        QVariant value;
        if (readable && file.atEnd()) {
            problems << QStringLiteral("The file ends after %1 of %2 values; the rest are unset.")
                            .arg(count)
                            .arg(int(std::size(StoredIds)));
            readable = false;
        }
        const NextValue next = readable ? checkNextValue(file) : NextValue::Unreadable;
        if (readable && next == NextValue::Unreadable) {
            problems << QStringLiteral("\"%1\" holds a value that cannot be read; it and the values after it are unset.")
                            .arg(label(id));
        }
        readable = readable && next != NextValue::Unreadable;
        if (readable) {
            stream >> value;
            if (stream.status() != QDataStream::Ok) {
                problems << QStringLiteral("The file ends inside \"%1\"; it and the values after it are unset.")
                                .arg(label(id));
                value = QVariant();
                readable = false;
            } else if (next == NextValue::ReadAsUnset) {
                problems << QStringLiteral("\"%1\" is not a colour; it is unset.").arg(label(id));
                value = QVariant();
            } else if (value.isValid() && value.userType() != expectedType(id)) {
                problems << QStringLiteral("\"%1\" holds a value of type %2, not %3.")
                                .arg(label(id), QString::fromLatin1(value.typeName()), typeWord(expectedType(id)));
            }
        }
        if (readable)
            ++count;
        setValue(id, value);
    }
    if (pNotice)
        *pNotice = problems.join(QLatin1Char(' '));
    return true;
}

QString KAVStyling::label(qint32 id)
{
    switch (id) {
    case StyleFolder:
        return QStringLiteral("Style folder");
    case SplashScreen:
        return QStringLiteral("Splash screen");
    case BackgroundColour:
        return QStringLiteral("Background colour");
    case SeparatorColour:
        return QStringLiteral("Seperator colour");
    case ListFontColour:
        return QStringLiteral("List font colour");
    case ListHighlightColour:
        return QStringLiteral("List highlight colour");
    case ListFont:
        return QStringLiteral("List font");
    case TimeFont:
        return QStringLiteral("Time font");
    case TimeFontColour:
        return QStringLiteral("Time font colour");
    }
    return QString();
}

bool KAVStyling::saveStyle(QString &errorText) const
{
    QSaveFile file(filePath(QLatin1String(StyleFileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        errorText = QStringLiteral("Unable to open style file.");
        return false;
    }
    QDataStream stream(&file);
    stream << QString::fromLatin1(StyleFileHeader) << StyleFileVersion;
    for (qint32 id : StoredIds)
        stream << getValue(id);
    // The old file stays in place unless every byte reached the disk; the
    // explicit flush matters: commit() misses an error of its final flush.
    if (stream.status() != QDataStream::Ok || !file.flush() || !file.commit()) {
        errorText = QStringLiteral("Unable to write style file.");
        return false;
    }
    return true;
}
