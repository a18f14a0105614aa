/*
 * Tests KAVStyling's defaults, file paths and style.fsf save/load through Qt Test. The helpers
 * build style files byte by byte, independently of KAVStyling: a length-prefixed UTF-16 header, a
 * qint32 version, then one QVariant per stored id in StoredIds order. saveStyle's output can then
 * be compared with that encoding, and loadStyle can be given malformed or truncated files. Each
 * test points a style's StyleFolder at a QTemporaryDir, where style.fsf is written or read. init
 * clears QSettings before every test, so the history-based constructor in the last test sees only
 * the entries it adds.
 */
#include "FileSizeLimit.h"
#include "KAVSettings.h"
#include "KAVStyling.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Expected start of every style file. It is 36 characters, so its UTF-16 form takes 72 bytes,
// which is the 0x48 length prefix checked in goldenFileRoundTrip.
const char Header[] = "AF3F0285-592D-453D-8C02-751BBB58A3A5";

QVariant defaultFont()
{
    // The font a new style stores for both ListFont and TimeFont; defaults() also checks its
    // family and italic flag after a round trip through getValue.
    return QFont(QStringLiteral("Aerial"), -1, -1, false);
}

// The eight stored values of a new style, in file order.
QVariantList defaultValues()
{
    // Slot 4 (ListHighlightColour) has no default, so it is an invalid QVariant, and a file stores
    // it as such.
    return {QStringLiteral("splashScreen.png"), QColor(255, 255, 255), QColor(0, 0, 0), QColor(0, 0, 0),
            QVariant(), QColor(0, 0, 0), defaultFont(), defaultFont()};
}

// A style file put together by hand: header string, version, values.
QByteArray styleBytes(const QString &header, qint32 version, const QVariantList &values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Mirrors QDataStream's QString format: a quint32 byte count, then big-endian UTF-16 code
    // units. For the 36-character header the count is 72.
    out << quint32(header.size() * 2);
    for (QChar c : header)
        out << quint16(c.unicode());
    out << version;
    // No count precedes the values, so a file cut short can only be detected by the stream ending.
    for (const QVariant &value : values)
        out << value;
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array, which then fails any comparison with real
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantList storedValues(const KAVStyling &style)
{
    QVariantList values;
    // StoredIds gives the order in which values appear in a file, so this list lines up with
    // defaultValues() and styleBytes slots.
    for (qint32 id : KAVStyling::StoredIds)
        values << style.getValue(id);
    return values;
}

// A style whose every value differs from the defaults.
void setOtherValues(KAVStyling &style)
{
    style.setValue(KAVStyling::SplashScreen, QStringLiteral("other.png"));
    style.setValue(KAVStyling::BackgroundColour, QColor(1, 2, 3));
    style.setValue(KAVStyling::SeparatorColour, QColor(4, 5, 6));
    style.setValue(KAVStyling::ListFontColour, QColor(7, 8, 9));
    style.setValue(KAVStyling::ListHighlightColour, QColor(10, 11, 12));
    style.setValue(KAVStyling::TimeFontColour, QColor(13, 14, 15));
    style.setValue(KAVStyling::ListFont, QFont(QStringLiteral("Serif"), 9));
    style.setValue(KAVStyling::TimeFont, QFont(QStringLiteral("Mono"), 21, QFont::Bold, true));
}

class ChangeCounter : public KAVStyling::IChangeObserver
{
public:
    QList<qint32> ids;
    // Records only the ids of changes, in the order notified; refusals and detaching are ignored.
    void propertyChanged(qint32 id, const QVariant &) override { ids << id; }
    void propertyRefused(qint32, const QString &) override {}
    void propertiesDetached(Properties<KAVStylingTraits> *) override {}
};

} // namespace

class tst_Styling : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The settings persist between runs and tests; clearing them keeps style histories from
        // earlier tests out of startUpLoadFromHistory.
        QSettings().clear();
    }

    void defaults()
    {
        const KAVStyling style;
        QCOMPARE(storedValues(style), defaultValues());
        QVERIFY(!style.getValue(KAVStyling::ListHighlightColour).isValid());
        // StyleFolder is not one of the stored values and stays unset until a folder is given.
        QVERIFY(!style.getValue(KAVStyling::StyleFolder).isValid());
        const QFont font = style.getValue(KAVStyling::ListFont).value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("Aerial"));
        QCOMPARE(font.italic(), false);
    }

    void filePath()
    {
        KAVStyling style;
        // With no folder, a relative name resolves against the current directory; once a folder is
        // set, relative names join it and absolute names pass through unchanged.
        QCOMPARE(style.filePath(QStringLiteral("a.png")), QDir::current().absoluteFilePath(QStringLiteral("a.png")));
        style.setValue(KAVStyling::StyleFolder, QStringLiteral("/styles/one"));
        QCOMPARE(style.filePath(QStringLiteral("a.png")), QStringLiteral("/styles/one/a.png"));
        QCOMPARE(style.filePath(QStringLiteral("/abs/b.png")), QStringLiteral("/abs/b.png"));
    }

    // The bytes of a new style, built independently; then read back into a changed style.
    void goldenFileRoundTrip()
    {
        QTemporaryDir dir;
        KAVStyling style;
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        QVERIFY2(style.saveStyle(error), qPrintable(error));

        const QByteArray written = readFile(dir.filePath(QStringLiteral("style.fsf")));
        const QByteArray expected = styleBytes(QLatin1String(Header), 1, defaultValues());
        // The first four bytes are the header's byte count (72), and the next four are its first
        // two UTF-16 code units.
        QCOMPARE(written.left(4), QByteArray::fromHex("00000048"));
        QCOMPARE(written.mid(4, 4), QByteArray::fromHex("00410046"));
        QCOMPARE(written, expected);

        KAVStyling loaded;
        setOtherValues(loaded);
        loaded.setValue(KAVStyling::StyleFolder, dir.path());
        ChangeCounter counter;
        loaded.addObserver(&counter);
        // The observer is attached only around the load, so it sees the notifications loadStyle
        // sends and none from setOtherValues.
        QVERIFY2(loaded.loadStyle(error), qPrintable(error));
        loaded.removeObserver(&counter);
        QCOMPARE(storedValues(loaded), defaultValues());
        QCOMPARE(loaded.getValue(KAVStyling::StyleFolder).toString(), dir.path());
        // Every stored value differed before the load, so one change per stored id is expected, in
        // file order.
        QCOMPARE(counter.ids, QList<qint32>(std::begin(KAVStyling::StoredIds), std::end(KAVStyling::StoredIds)));

        // Changed values survive a save and a load too.
        setOtherValues(style);
        QVERIFY2(style.saveStyle(error), qPrintable(error));
        // Preset to a non-empty string to show that a clean load clears the notice rather than
        // leaving it untouched.
        QString notice = QStringLiteral("stale");
        QVERIFY2(loaded.loadStyle(error, &notice), qPrintable(error));
        QCOMPARE(storedValues(loaded), storedValues(style));
        QCOMPARE(notice, QString());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString header = QLatin1String(Header);
        const QString headerMessage = QStringLiteral("Unexpected style file header. The file is corrupted or not a style file.");
        QString changed = header;
        // Index 35 is the header's last character, so only the final comparison can reject it.
        changed[35] = QLatin1Char('6');
        QTest::newRow("header one character off") << styleBytes(changed, 1, defaultValues()) << headerMessage;
        QTest::newRow("header one character short") << styleBytes(header.left(35), 1, defaultValues()) << headerMessage;
        QTest::newRow("empty file") << QByteArray() << headerMessage;
        QTest::newRow("version 2") << styleBytes(header, 2, defaultValues()) << QStringLiteral("Unsupported file version.");
        // Carries no values at all; the version is refused before any value would be read.
        QTest::newRow("version 0") << styleBytes(header, 0, {}) << QStringLiteral("Unsupported file version.");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("style.fsf")), bytes);
        KAVStyling style;
        setOtherValues(style);
        style.setValue(KAVStyling::StyleFolder, dir.path());
        const QVariantList before = storedValues(style);
        QString error;
        QVERIFY(!style.loadStyle(error));
        QCOMPARE(error, message);
        // A refused file must leave every value as it was before the load.
        QCOMPARE(storedValues(style), before);
    }

    // A file that ends early still loads; what is missing reads as invalid.
    void fileCutAfterFifthValue()
    {
        QTemporaryDir dir;
        QVariantList values = {QStringLiteral("cut.png"), QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3), QColor(4, 4, 4)};
        writeFile(dir.filePath(QStringLiteral("style.fsf")), styleBytes(QLatin1String(Header), 1, values));
        KAVStyling style;
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        QString notice;
        QVERIFY2(style.loadStyle(error, &notice), qPrintable(error));
        // The three slots the file never reached are expected as invalid values.
        values << QVariant() << QVariant() << QVariant();
        QCOMPARE(storedValues(style), values);
        QCOMPARE(notice, QStringLiteral("The file ends after 5 of 8 values; the rest are unset."));
    }

    // A value of a fixed-size type in any slot is read as it stands: the
    // values after it load, and the notice names the slot.
    void fixedSizeValues_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("notice");
        QTest::newRow("int as background colour")
            << 1 << QVariant(7) << "\"Background colour\" holds a value of type int, not a colour.";
        QTest::newRow("bool as separator colour")
            << 2 << QVariant(true) << "\"Seperator colour\" holds a value of type bool, not a colour.";
        QTest::newRow("double as list font colour")
            << 3 << QVariant(2.5) << "\"List font colour\" holds a value of type double, not a colour.";
        QTest::newRow("point as time font colour")
            << 5 << QVariant(QPoint(3, 4)) << "\"Time font colour\" holds a value of type QPoint, not a colour.";
        QTest::newRow("64-bit int as list font")
            << 6 << QVariant(qint64(1) << 40) << "\"List font\" holds a value of type qlonglong, not a font.";
        QTest::newRow("date as splash screen")
            << 0 << QVariant(QDate(2020, 6, 10)) << "\"Splash screen\" holds a value of type QDate, not a text.";
    }

    void fixedSizeValues()
    {
        QFETCH(int, slot);
        QFETCH(QVariant, value);
        QFETCH(QString, notice);
        QVariantList values = {QStringLiteral("own.png"), QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3),
                               QColor(4, 4, 4), QColor(5, 5, 5), QFont(QStringLiteral("Serif"), 9),
                               QFont(QStringLiteral("Mono"), 21, QFont::Bold, true)};
        // Only this slot changes; the other seven keep values that are valid for their slots, so
        // the notice can name just this one.
        values[slot] = value;
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("style.fsf")), styleBytes(QLatin1String(Header), 1, values));
        KAVStyling style;
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        QString loadNotice;
        QVERIFY2(style.loadStyle(error, &loadNotice), qPrintable(error));
        QCOMPARE(storedValues(style), values);
        QCOMPARE(loadNotice, notice);
    }

    // A colour whose model byte names no colour model loads as unset.
    void unknownColourModel_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("kept");
        QTest::newRow("HSV") << int(QColor::Hsv) << true;
        QTest::newRow("one past the last model") << int(QColor::ExtendedRgb) + 1 << false;
        QTest::newRow("66") << 66 << false;
        QTest::newRow("negative") << 0xFF << false;
    }

    void unknownColourModel()
    {
        QFETCH(int, model);
        QFETCH(bool, kept);
        QVariantList values = defaultValues();
        // An HSV colour is stored with the HSV model byte, which the QCOMPARE below confirms
        // before it is overwritten.
        values[1] = QColor::fromHsv(120, 200, 100); // BackgroundColour
        QByteArray bytes = styleBytes(QLatin1String(Header), 1, values);
        // The model byte follows the colour's type id and null flag.
        const int at = styleBytes(QLatin1String(Header), 1, values.mid(0, 1)).size() + 5;
        QCOMPARE(int(bytes.at(at)), int(QColor::Hsv));
        // The remaining colour bytes have a fixed size, so a bad model still leaves the stream
        // positioned at the next value.
        bytes[at] = char(model);

        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("style.fsf")), bytes);
        KAVStyling style;
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        QVERIFY2(style.loadStyle(error), qPrintable(error));
        const QVariant background = style.getValue(KAVStyling::BackgroundColour);
        QCOMPARE(background.isValid(), kept);
        if (kept)
            QCOMPARE(background, values.at(1));
        // Every slot after the colour must still load, showing that reading went on past the
        // unknown model.
        QCOMPARE(storedValues(style).mid(2), values.mid(2));
    }

    // Qt's readers allocate from counts they read; a value of such a type
    // (anything but strings, colours, fonts and fixed-size values) ends the
    // file there, and so does a font whose family count the file cannot hold.
    void valuesNothingMayRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept"); // values read before the file ends
        const QString header = QLatin1String(Header);
        const QVariantList values = defaultValues();
        auto variantBytes = [](const QVariant &value) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << value;
            return bytes;
        };
        auto fileWith = [&](int at, const QByteArray &value) {
            // Splices a raw value into slot at. styleBytes with an empty header starts with a
            // 4-byte zero length and a 4-byte version, so mid(8) leaves only the serialized values
            // after the slot.
            return styleBytes(header, 1, values.mid(0, at)) + value + styleBytes(QString(), 1, values.mid(at + 1)).mid(8);
        };
        QTest::newRow("a list") << fileWith(1, variantBytes(QVariantList{1, 2})) << 1;
        QByteArray hugeList = variantBytes(QVariantList{1});
        // A serialized QVariant starts with a 4-byte type id and a 1-byte null flag, so bytes 5 to
        // 8 are the list's element count; here they are set to 0x7fffffff.
        hugeList.replace(5, 4, QByteArray::fromHex("7fffffff"));
        QTest::newRow("a list of 2^31 - 1 values") << fileWith(2, hugeList) << 2;
        QTest::newRow("a pen") << fileWith(3, variantBytes(QPen(Qt::DashLine))) << 3;
        QByteArray font = variantBytes(values.at(6));
        // The last four bytes of the default font are a zero family count; the next row replaces
        // them with 0x7fffffff.
        QCOMPARE(font.right(4), QByteArray(4, '\0')); // no family list
        QTest::newRow("a font of 2^31 - 1 families")
            << fileWith(6, font.left(font.size() - 4) + QByteArray::fromHex("7fffffff")) << 6;
        // Qt takes an odd string length as corrupt and reads on right after
        // it, so the family count is where it would be after a null name.
        QByteArray oddName = font.left(font.size() - 4) + QByteArray::fromHex("7fffffff");
        // This skips the 5-byte variant prefix, the family name's 4-byte length and its bytes. For
        // "Aerial" that is 5 + 4 + 12 = 21, the offset of the style name's length.
        const int nameAt = 5 + 4 + int(qFromBigEndian<quint32>(oddName.constData() + 5));
        QCOMPARE(oddName.mid(nameAt, 4), QByteArray(4, char(0xFF))); // a null style name
        // 0x00ffffff is odd, so the name is taken as corrupt, and the huge family count that
        // follows is read next.
        oddName.replace(nameAt, 4, QByteArray::fromHex("00ffffff"));
        // The odd-name font goes into slot 7 (TimeFont), so the first seven values are expected to
        // load.
        QTest::newRow("a font of 2^31 - 1 families after an odd-length name") << fileWith(7, oddName) << 7;
    }

    void valuesNothingMayRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("style.fsf")), bytes);
        KAVStyling style;
        setOtherValues(style);
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        QString notice;
        QVERIFY2(style.loadStyle(error, &notice), qPrintable(error));
        // Values before the unreadable one keep their defaults; that value and all later ones are
        // expected to be unset.
        QVariantList expected = defaultValues().mid(0, kept);
        while (expected.size() < 8)
            expected << QVariant();
        QCOMPARE(storedValues(style), expected);
        // The notice names the slot where reading stopped, which is StoredIds[kept].
        QCOMPARE(notice, QStringLiteral("\"%1\" holds a value that cannot be read; it and the values after it are unset.")
                             .arg(KAVStyling::label(KAVStyling::StoredIds[kept])));
    }

    void missingFolder()
    {
        QTemporaryDir dir;
        KAVStyling style;
        // A folder that does not exist makes both the save and the load fail at the open, and the
        // load must not alter any value.
        style.setValue(KAVStyling::StyleFolder, dir.filePath(QStringLiteral("no/such/folder")));
        QString error;
        QVERIFY(!style.saveStyle(error));
        QCOMPARE(error, QStringLiteral("Unable to open style file."));
        error.clear();
        QVERIFY(!style.loadStyle(error));
        QCOMPARE(error, QStringLiteral("Unable to open style file."));
        QCOMPARE(storedValues(style), defaultValues());
    }

    // A write that fails after the open reports it and keeps the old file.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("style.fsf"));
        const QByteArray old = styleBytes(QLatin1String(Header), 1, defaultValues());
        writeFile(path, old);
        KAVStyling style;
        setOtherValues(style);
        style.setValue(KAVStyling::StyleFolder, dir.path());
        QString error;
        {
            // The limit is scoped to this block so that only the save runs under it, and the
            // checks below can read the file freely.
            FileSizeLimit limit(40);
            QVERIFY(!style.saveStyle(error));
        }
        QCOMPARE(error, QStringLiteral("Unable to write style file."));
        // The failed save must leave the previous contents byte for byte.
        QCOMPARE(readFile(path), old);
        // Only style.fsf remains, so the failed save leaves no other file behind in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("style.fsf")});
    }

    // A family's style loads from the most recent folder of its history.
    void startUpLoadFromHistory()
    {
        QTemporaryDir dir;
        {
            KAVStyling saved;
            setOtherValues(saved);
            saved.setValue(KAVStyling::StyleFolder, dir.path());
            QString error;
            QVERIFY2(saved.saveStyle(error), qPrintable(error));
        }
        KAVSettings settings;
        settings.addToHistory(QLatin1String(KAVSettings::KAV_III_StyleHistory), dir.filePath(QStringLiteral("gone")));
        // Added last, so this folder is the most recent entry, ahead of the "gone" entry that has
        // no style file.
        settings.addToHistory(QLatin1String(KAVSettings::KAV_III_StyleHistory), dir.path());

        // Builds a style from a family name and the settings key of that family's folder history,
        // loading the most recent folder at construction.
        const KAVStyling style(settings, QStringLiteral("KAV-III"), QLatin1String(KAVSettings::KAV_III_StyleHistory));
        QCOMPARE(style.getValue(KAVStyling::StyleFolder).toString(), dir.path());
        QCOMPARE(style.getValue(KAVStyling::SplashScreen).toString(), QStringLiteral("other.png"));
        QCOMPARE(style.getFamily(), QStringLiteral("KAV-III"));

        // Empty history: defaults, no folder; a missing file keeps the defaults silently.
        const KAVStyling other(settings, QStringLiteral("KAV-I"), QLatin1String(KAVSettings::KAV_I_StyleHistory));
        QVERIFY(!other.getValue(KAVStyling::StyleFolder).isValid());
        QCOMPARE(storedValues(other), defaultValues());
        settings.addToHistory(QLatin1String(KAVSettings::KAV_I_StyleHistory), dir.filePath(QStringLiteral("gone")));
        // The only history entry now points to a folder without a style file; construction gives
        // no error, and every value keeps its default.
        const KAVStyling missing(settings, QStringLiteral("KAV-I"), QLatin1String(KAVSettings::KAV_I_StyleHistory));
        QCOMPARE(storedValues(missing), defaultValues());
    }
};

QTEST_MAIN(tst_Styling)
#include "tst_styling.moc"
