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

// Qt's colour reader takes the colour-model byte as it stands; a colour of a
// model Qt does not know must not be copied anywhere, so it loads as unset.
bool holdsUnknownColourModel(QIODevice &device)
{
    const QByteArray head = device.peek(6); // type id, null flag, colour model
    return head.size() == 6 && qFromBigEndian<quint32>(head.constData()) == QMetaType::QColor
           && quint8(head.at(5)) > QColor::ExtendedRgb;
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

bool KAVStyling::loadStyle(QString &errorText)
{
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
    for (qint32 id : StoredIds) {
        const bool unknownColourModel = holdsUnknownColourModel(file);
        QVariant value;
        stream >> value;
        if (unknownColourModel)
            value = QVariant();
        setValue(id, value);
    }
    return true;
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
