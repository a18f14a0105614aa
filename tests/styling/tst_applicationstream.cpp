/*
 * Checks the byte images that the KAV-I and KAV-III application-stream encoders build from a
 * style. Each test fills a StyleFolder with solid-coloured images of the required sizes, points a
 * KAVStyling at it, sets colours and fonts, and encodes with the family's stream class. The test
 * then walks the image at fixed byte offsets: magic bytes, colour entries, picture regions
 * compared against solid24 or solid16 fills, any colour table, and glyph records read by
 * readGlyphs up to the end. Error tests break one image or pick over-limit fonts and compare
 * errorString. initTestCase must run first, and ZOLT_SOURCE_DIR must point at the source tree.
 */
#include "KAVStyleFonts.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_I_ApplicationStream.h"
#include "StyleFolder.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// initTestCase fails at once if this family resolves to something else, so the metrics the layout
// tests compare against come from the intended font.
const char ListFamily[] = "Liberation Sans"; // passes both list-font limits (DejaVu Sans does not)

// One glyph record as read back from an image: a width byte, a height byte, then width*height
// pixel bytes, one per pixel.
struct Glyph
{
    int width = 0;
    int height = 0;
    // Can be shorter than width*height when the image ends early, because QByteArray::mid clips at
    // the end.
    QByteArray pixels;
};

// Reads count glyph records from offset on and moves offset past them.
QVector<Glyph> readGlyphs(const QByteArray &image, int &offset, int count)
{
    QVector<Glyph> glyphs;
    // Stops after count records, or as soon as fewer than two bytes are left for a header, so a
    // short image gives a short vector that callers catch by checking the size or the final
    // offset.
    for (int i = 0; i < count && offset + 2 <= image.size(); ++i) {
        Glyph glyph;
        glyph.width = quint8(image[offset]);
        glyph.height = quint8(image[offset + 1]);
        glyph.pixels = image.mid(offset + 2, glyph.width * glyph.height);
        // Advances by the declared size even when pixels was clipped, so offset can pass
        // image.size(). For example, a 10x22 glyph moves offset on by 2 + 220 = 222.
        offset += 2 + glyph.width * glyph.height;
        glyphs << glyph;
    }
    return glyphs;
}

QByteArray rgb(const QColor &colour)
{
    // Red, green, blue in that order, the layout of KAV-I colour entries and 24-bit pixels.
    return QByteArray() + char(colour.red()) + char(colour.green()) + char(colour.blue());
}

QByteArray solid24(const QColor &colour, int pixels)
{
    // For example, an 80x80 icon is 6400 repeats, or 19200 bytes.
    return rgb(colour).repeated(pixels);
}

QByteArray solid16(const QColor &colour, int pixels)
{
    // Packs RGB565 by dropping low bits. distinctColour(1) is (8, 4, 240): (1 << 11) | (1 << 5) |
    // 30 = 0x083E. StyleFolder colours already have those low bits cleared, so the comparison is
    // exact.
    const quint16 value = quint16((colour.red() >> 3) << 11 | (colour.green() >> 2) << 5 | (colour.blue() >> 3));
    // The high byte comes first, so 0x083E is written as 0x08 0x3E.
    return (QByteArray() + char(value >> 8) + char(value & 0xFF)).repeated(pixels);
}

QFont font(const QString &family)
{
    return QFont(family);
}

void setFonts(KAVStyling &style, const QFont &list, const QFont &time)
{
    style.setValue(KAVStyling::ListFont, list);
    style.setValue(KAVStyling::TimeFont, time);
}

// An image area expected to hold one file's solid colour.
struct Region
{
    int offset;
    // The splash file name differs between tests, so the caller fills it in when comparing.
    const char *name; // null: the splash
    int width;
    int height;
};

// Image regions laid out back to back from a first offset, in the order given.
QVector<Region> regions(int offset, const QVector<const char *> &names, int width, int height, int bytesPerPixel)
{
    QVector<Region> list;
    for (const char *name : names) {
        list << Region{offset, name, width, height};
        // Each region starts where the previous one ends. Six 80x80 icons at 3 bytes from 120012
        // step by 19200 and end at 235212, the next list's first offset.
        offset += width * height * bytesPerPixel;
    }
    return list;
}

// Family 1 selects KAV-I, which takes no version, so major is ignored there; any other value
// selects KAV-III with version (major, 0).
std::unique_ptr<KAVApplicationStream> encode(int family, const KAVStyling &style, int major = 3)
{
    if (family == 1)
        return std::make_unique<KAV_I_ApplicationStream>(style);
    return std::make_unique<KAV_III_ApplicationStream>(style, qMakePair(major, 0));
}

const QVector<KAVApplicationStream::Asset> &assetsOf(int family)
{
    // Selects the asset list the same way encode selects the encoder.
    return family == 1 ? KAV_I_ApplicationStream::assets() : KAV_III_ApplicationStream::assets();
}

} // namespace

// Each private slot is one QtTest case; a slot with a matching _data slot runs once per row added
// there.
class tst_ApplicationStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test fonts ship with the source tree, so the run needs ZOLT_SOURCE_DIR; a negative
        // id means the file could not be loaded.
        const QString fonts = qEnvironmentVariable("ZOLT_SOURCE_DIR") + QStringLiteral("/tests/styling/fonts/");
        QVERIFY(QFontDatabase::addApplicationFont(fonts + QStringLiteral("ZoltTestWide.ttf")) >= 0);
        QVERIFY(QFontDatabase::addApplicationFont(fonts + QStringLiteral("ZoltTestTall.ttf")) >= 0);
        QCOMPARE(QFontInfo(font(ListFamily)).family(), QString(ListFamily));
    }

    // The shipped sample styles load and pass every check of both encoders.
    void sampleStyles_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("major");
        // Major 0 is a placeholder here, because encode drops the version for family 1.
        QTest::newRow("KAV-I") << "KAV-I" << 1 << 0;
        QTest::newRow("KAV-III firmware 2") << "KAV-III" << 3 << 2;
        QTest::newRow("KAV-III firmware 3") << "KAV-III" << 3 << 3;
    }

    void sampleStyles()
    {
        QFETCH(QString, folder);
        QFETCH(int, family);
        QFETCH(int, major);
        KAVStyling style;
        style.setValue(KAVStyling::StyleFolder,
                       qEnvironmentVariable("ZOLT_SOURCE_DIR") + QStringLiteral("/styling/samples/") + folder);
        QString error;
        // loadStyle fills error on failure, and QVERIFY2 prints it.
        QVERIFY2(style.loadStyle(error), qPrintable(error));
        const auto stream = encode(family, style, major);
        QVERIFY2(stream->isValid(), qPrintable(stream->errorString()));
    }

    // A new style names the family "Aerial", which no system has: it is drawn
    // with an installed metric-compatible family and passes every font limit.
    void defaultStyleFits_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("major");
        QTest::newRow("KAV-I") << 1 << 0;
        QTest::newRow("KAV-III") << 3 << 3;
    }

    void defaultStyleFits()
    {
        QFETCH(int, family);
        QFETCH(int, major);
        // Every required image is present at its right size, so only the fonts can make the stream
        // invalid.
        StyleFolder folder(family == 1 ? KAV_I_ApplicationStream::assets() : KAV_III_ApplicationStream::assets());
        KAVStyling style;
        folder.applyTo(style);
        // A fresh style carries "Aerial", so the checks below show that the family actually drawn
        // is the substitute, not the name stored.
        QCOMPARE(style.getValue(KAVStyling::ListFont).value<QFont>().family(), QStringLiteral("Aerial"));
        const auto stream = encode(family, style, major);
        QVERIFY2(stream->isValid(), qPrintable(stream->errorString()));
        QCOMPARE(KAVStyleFonts::drawnFamily(KAVApplicationStream::listFontOf(style)), QStringLiteral("Liberation Sans"));
        QCOMPARE(KAVStyleFonts::drawnFamily(KAVApplicationStream::timeFontOf(style)), QStringLiteral("Liberation Sans"));
    }

    void kavILayout()
    {
        StyleFolder folder(KAV_I_ApplicationStream::assets());
        KAVStyling style;
        folder.applyTo(style);
        // Three different colours, so a swap of colour slots in the header would show.
        const QColor background(10, 20, 30), separator(40, 50, 60), highlight(70, 80, 90);
        style.setValue(KAVStyling::BackgroundColour, background);
        style.setValue(KAVStyling::SeparatorColour, separator);
        style.setValue(KAVStyling::ListHighlightColour, highlight);
        setFonts(style, font(ListFamily), font(ListFamily));

        KAV_I_ApplicationStream stream(style);
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        const QByteArray image = stream.getImage();

        QCOMPARE(image.left(3), QByteArray("\x7A\x5E\xB3"));
        // KAV-I keeps three 24-bit colours after the three magic bytes, so the splash starts at
        // byte 12.
        QCOMPARE(image.mid(3, 9), rgb(background) + rgb(separator) + rgb(highlight));

        // The splash is 200x200 at 3 bytes, which is 120000 bytes, ending at 120012 where the
        // arrow icons start.
        QVector<Region> pictures = {{12, nullptr, 200, 200}};
        pictures << regions(120012, {"upIcon.png", "upPressedIcon.png", "downIcon.png", "downPressedIcon.png",
                                     "playIcon.png", "playPressedIcon.png"}, 80, 80, 3);
        pictures << regions(235212, {"bigBackIcon.png", "bigPressedBackIcon.png", "bigRunIcon.png",
                                     "bigPressedRunIcon.png", "bigPauseIcon.png", "bigPressedPauseIcon.png",
                                     "bigPlusIcon.png", "bigPressedPlusIcon.png", "bigMinusIcon.png",
                                     "bigPressedMinusIcon.png"}, 120, 80, 3);
        pictures << regions(523212, {"battery0Icon.png", "battery1Icon.png", "battery2Icon.png",
                                     "battery3Icon.png", "powerIcon.png"}, 50, 30, 3);
        for (const Region &region : pictures) {
            const QString name = region.name ? QString(region.name) : QStringLiteral("splashScreen.png");
            // QVERIFY2 names the file whose region differs, since a plain QCOMPARE of large byte
            // arrays would not say which region failed.
            QVERIFY2(image.mid(region.offset, region.width * region.height * 3)
                         == solid24(folder.colourOf(name), region.width * region.height),
                     qPrintable(name));
        }

        // The colour cube, transparent black, then the three keys.
        const QByteArray table = image.mid(545712, 768);
        for (int i = 0; i < 216; ++i)
            QCOMPARE(table.mid(3 * i, 3), rgb(QColor(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6))));
        // Entries 216 to 252, 37 in all, are zero.
        QCOMPARE(table.mid(3 * 216, 3 * 37), QByteArray(3 * 37, 0));
        // Entries 253 to 255 hold the time, highlighted and list keys; kavIKeyIndices shows which
        // glyph set uses which.
        QCOMPARE(table.mid(3 * 253, 9), rgb(background) + rgb(highlight) + rgb(background));

        // 545712 + 768: glyph data starts right after the table.
        int offset = 546480;
        // KAV-I writes the 96 printable codes 32 to 127 twice, plain and highlighted, then 11 time
        // glyphs.
        const QVector<Glyph> list = readGlyphs(image, offset, 96);
        const QVector<Glyph> highlighted = readGlyphs(image, offset, 96);
        const QVector<Glyph> time = readGlyphs(image, offset, 11);
        // Nothing follows the glyphs, and the last record is whole.
        QCOMPARE(offset, image.size());
        QCOMPARE(time.size(), 11);

        QFont listFont = font(ListFamily);
        // These are the pixel sizes the expected metrics are taken at: 18 for the list font and 54
        // for the time font.
        listFont.setPixelSize(18);
        QFont timeFont = listFont;
        timeFont.setPixelSize(54);
        const QFontMetrics listMetrics(listFont), timeMetrics(timeFont);
        for (int code = 32; code < 128; ++code) {
            QCOMPARE(list[code - 32].width, listMetrics.horizontalAdvance(QChar(code)));
            QCOMPARE(list[code - 32].height, listMetrics.height());
            QCOMPARE(highlighted[code - 32].width, list[code - 32].width);
        }
        for (const Glyph &glyph : time) {
            QCOMPARE(glyph.width, 32);
            // Time glyphs have a fixed width of 32, and their height is 10 less than the font
            // height.
            QCOMPARE(glyph.height, timeMetrics.height() - 10);
        }

        // The last page is padded with erased flash; one past it is all erased.
        const int pages = stream.pageCount(256);
        // Rounds up, so a partial last page still counts.
        QCOMPARE(pages, (image.size() + 255) / 256);
        QCOMPARE(stream.pageData(256, pages - 1), image.mid((pages - 1) * 256).leftJustified(256, char(0xFF)));
        // Asking for the page one past the end gives a full page of 0xFF.
        QCOMPARE(stream.pageData(256, pages), QByteArray(256, char(0xFF)));
    }

    void kavIIILayout_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<bool>("speakers");
        // The firmware versions differ in the first magic byte and in whether the speaker icons
        // are written.
        QTest::newRow("firmware 2") << 2 << QByteArray("\xA1\x83\xB2") << false;
        QTest::newRow("firmware 3") << 3 << QByteArray("\xA7\x83\xB2") << true;
    }

    void kavIIILayout()
    {
        QFETCH(int, major);
        QFETCH(QByteArray, magic);
        QFETCH(bool, speakers);

        StyleFolder folder(KAV_III_ApplicationStream::assets(), QStringLiteral("splash.png"));
        KAVStyling style;
        folder.applyTo(style);
        // The splash name is taken from the style, so the folder writes its splash under the same
        // name.
        style.setValue(KAVStyling::SplashScreen, QStringLiteral("splash.png"));
        const QColor background(10, 20, 30), listColour(70, 80, 90);
        style.setValue(KAVStyling::BackgroundColour, background);
        style.setValue(KAVStyling::ListFontColour, listColour);
        // Not colours: written as black. The highlight is unset in a new style.
        style.setValue(KAVStyling::SeparatorColour, QStringLiteral("#ff0000"));
        setFonts(style, font(ListFamily), font(ListFamily));

        // The minor version 1 does not change the layout checked below.
        KAV_III_ApplicationStream stream(style, qMakePair(major, 1));
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        const QByteArray image = stream.getImage();

        QCOMPARE(image.left(3), magic);
        // Four 24-bit colours after the magic, so the 16-bit splash starts at 3 + 12 = 15.
        QCOMPARE(image.mid(3, 12), rgb(background) + rgb(Qt::black) + rgb(listColour) + rgb(Qt::black));

        QVector<Region> pictures = {{15, nullptr, 200, 200}};
        pictures << regions(80015, {"upIcon.png", "pressedUpIcon.png", "downIcon.png", "pressedDownIcon.png",
                                    "playIcon.png", "pressedPlayIcon.png", "settingsIcon.png",
                                    "pressedSettingsIcon.png", "editIcon.png", "pressedEditIcon.png",
                                    "deleteIcon.png", "pressedDeleteIcon.png", "backIcon.png",
                                    "pressedBackIcon.png", "runIcon.png", "pressedRunIcon.png", "pauseIcon.png",
                                    "pressedPauseIcon.png", "plusIcon.png", "pressedPlusIcon.png",
                                    "minusIcon.png", "pressedMinusIcon.png", "nextIcon.png", "pressedNextIcon.png",
                                    "prevIcon.png", "pressedPrevIcon.png", "deleteLineIcon.png",
                                    "pressedDeleteLineIcon.png"}, 68, 68, 2);
        // Each region list starts where the last one ends. For example, 28 icons of 68x68x2 bytes
        // take 258944 bytes, and 80015 + 258944 = 338959.
        pictures << regions(338959, {"programAddIcon.png", "programEditIcon.png", "programDeleteIcon.png",
                                     "continuityTestIcon.png", "infoIcon.png"}, 70, 70, 2);
        pictures << regions(387959, {"yesIcon.png", "noIcon.png", "allIcon.png"}, 70, 40, 2);
        pictures << regions(404759, {"capsKey.png", "backKey.png"}, 24, 24, 2);
        pictures << regions(407063, {"coilIcon.png", "electrodesIcon.png"}, 100, 80, 2);
        pictures << regions(439063, {"smallCoilIcon.png", "smallElectrodesIcon.png"}, 50, 40, 2);
        pictures << regions(447063, {"battery0Icon.png", "battery1Icon.png", "battery2Icon.png",
                                     "battery3Icon.png", "powerIcon.png"}, 50, 30, 2);
        if (speakers)
            pictures << regions(462063, {"speakerOnIcon.png", "speakerOffIcon.png"}, 50, 30, 2);
        for (const Region &region : pictures) {
            const QString name = region.name ? QString(region.name) : QStringLiteral("splash.png");
            QVERIFY2(image.mid(region.offset, region.width * region.height * 2)
                         == solid16(folder.colourOf(name), region.width * region.height),
                     qPrintable(name));
        }

        // Unlike KAV-I, there is no colour table or highlighted set; the list glyphs follow the
        // icons directly.
        int offset = speakers ? 468063 : 462063;
        const QVector<Glyph> list = readGlyphs(image, offset, 96);
        const QVector<Glyph> time = readGlyphs(image, offset, 11);
        QCOMPARE(offset, image.size());
        QCOMPARE(time.size(), 11);

        // Grey levels of white on black: the space is empty, "H" has full-coverage stems.
        const Glyph space = list[0];
        // Pixels are coverage levels, so an empty glyph is all zeros.
        QCOMPARE(space.pixels, QByteArray(space.pixels.size(), 0));
        QVERIFY(list['H' - 32].pixels.contains(char(255)));
        QVERIFY(time[0].pixels.contains(char(255)));
    }

    void imageChecks_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("action"); // "remove", "garbage" or "resize"
        QTest::addColumn<QSize>("size");
        // The expected message is completed by arg with the broken file's absolute path.
        QTest::addColumn<QString>("message"); // %1: the file's full path

        const QString notFound = QStringLiteral("Unable to find image file \"%1\".");
        QTest::newRow("KAV-I missing up icon") << 1 << "upIcon.png" << "remove" << QSize() << notFound;
        QTest::newRow("KAV-I icon too tall") << 1 << "upIcon.png" << "resize" << QSize(80, 81)
                                             << "Image \"%1\" height mismatch, 81 <> 80.";
        QTest::newRow("KAV-I icon too wide") << 1 << "upIcon.png" << "resize" << QSize(81, 80)
                                             << "Image \"%1\" width mismatch, 81 <> 80.";
        // Both sides are wrong here, and only the height is reported.
        QTest::newRow("height is tested first") << 1 << "powerIcon.png" << "resize" << QSize(60, 40)
                                                << "Image \"%1\" height mismatch, 40 <> 30.";
        // A file that does not decode is reported as height 0.
        QTest::newRow("undecodable splash") << 1 << "splashScreen.png" << "garbage" << QSize()
                                            << "Image \"%1\" height mismatch, 0 <> 200.";
        QTest::newRow("KAV-III missing speaker icon") << 3 << "speakerOffIcon.png" << "remove" << QSize() << notFound;
        QTest::newRow("KAV-III key too small") << 3 << "capsKey.png" << "resize" << QSize(24, 20)
                                               << "Image \"%1\" height mismatch, 20 <> 24.";
    }

    void imageChecks()
    {
        QFETCH(int, family);
        QFETCH(QString, file);
        QFETCH(QString, action);
        QFETCH(QSize, size);
        QFETCH(QString, message);

        // The folder starts complete, then exactly one file is broken by the chosen action.
        StyleFolder folder(assetsOf(family));
        if (action == QLatin1String("remove"))
            QVERIFY(folder.remove(file));
        else if (action == QLatin1String("garbage"))
            QVERIFY(folder.writeBytes(file, "not an image"));
        else
            QVERIFY(folder.writeImage(file, size.width(), size.height(), Qt::red));
        // A later file of the list is broken too: checking stops at the first.
        QVERIFY(folder.remove(QString::fromLatin1(assetsOf(family).last().fileName)));
        KAVStyling style;
        folder.applyTo(style);

        // The speaker icons are required even where they are not written.
        const auto stream = encode(family, style, 2);
        QVERIFY(!stream->isValid());
        QCOMPARE(stream->errorString(), message.arg(folder.filePath(file)));
        // An image error leaves no image at all; compare fontLimits, where a font error still
        // yields a full image.
        QVERIFY(stream->getImage().isEmpty());
    }

    void fontLimits_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QFont>("listFont");
        QTest::addColumn<QFont>("timeFont");
        QTest::addColumn<QString>("pattern");

        // DejaVu Sans at 150% stretch fails both list limits on KAV-I.
        QFont stretched = font(QStringLiteral("DejaVu Sans"));
        stretched.setStretch(150);
        const QFont good = font(ListFamily);
        const QFont wide = font(QStringLiteral("Zolt Test Wide"));
        const QFont tall = font(QStringLiteral("Zolt Test Tall"));
        // Escaped so the dots and parentheses match literally.
        const QString averageOnly = QRegularExpression::escape(
            QStringLiteral("The maximum average font width was exceeded (13.865 > 13.000)."));
        // The list data size depends on the font, so any number is accepted.
        const QString listData = QStringLiteral("^The font data size is too large \\(\\d+ > 21000\\)\\.$");
        const QString timeData = QStringLiteral("^The font data size is too large \\(34848 > 30000\\)\\.$");

        QTest::newRow("average width alone") << 1 << wide << good << averageOnly;
        QTest::newRow("both list limits: data size wins") << 1 << stretched << good << listData;
        QTest::newRow("list data size") << 3 << tall << good << listData;
        QTest::newRow("time font alone") << 3 << good << tall << timeData;
        // When the list and time fonts both fail, the time font's message is the one reported.
        QTest::newRow("KAV-I time font replaces list font") << 1 << stretched << tall << timeData;
        QTest::newRow("KAV-III time font replaces list font") << 3 << wide << tall << timeData;
    }

    void fontLimits()
    {
        QFETCH(int, family);
        QFETCH(QFont, listFont);
        QFETCH(QFont, timeFont);
        QFETCH(QString, pattern);

        StyleFolder folder(assetsOf(family));
        KAVStyling style;
        folder.applyTo(style);
        setFonts(style, listFont, timeFont);

        const auto stream = encode(family, style);
        QVERIFY(!stream->isValid());
        QVERIFY2(QRegularExpression(pattern).match(stream->errorString()).hasMatch(),
                 qPrintable(stream->errorString()));
        // A font failure still serialises the whole image (it is never flashed).
        const int glyphStart = family == 1 ? 546480 : 468063;
        // Anything longer than the glyph start shows the glyph data was written.
        QVERIFY(stream->getImage().size() > glyphStart);
    }

    void zeroAdvanceGivesWidthOne()
    {
        StyleFolder folder(KAV_III_ApplicationStream::assets());
        KAVStyling style;
        folder.applyTo(style);
        setFonts(style, font(QStringLiteral("Zolt Test Wide")), font(ListFamily));

        // Validity is not checked; the glyph records are read whether or not the font passes the
        // limits.
        KAV_III_ApplicationStream stream(style, qMakePair(3, 0));
        int offset = 468063;
        const QVector<Glyph> list = readGlyphs(stream.getImage(), offset, 96);
        QCOMPARE(list.size(), 96);
        // Under Zolt Test Wide the '|' record is 1 pixel wide, yet it keeps the common row height,
        // and 'A' is 14 wide.
        QCOMPARE(list['|' - 32].width, 1);
        QCOMPARE(list['|' - 32].height, list['A' - 32].height);
        QCOMPARE(list['A' - 32].width, 14);
    }

    // Background pixels of each glyph set are written as that set's key, even
    // when the highlight colour equals the background colour.
    void kavIKeyIndices()
    {
        StyleFolder folder(KAV_I_ApplicationStream::assets());
        KAVStyling style;
        folder.applyTo(style);
        const QColor background(51, 102, 153); // in the cube, so only keys give 253 to 255
        style.setValue(KAVStyling::BackgroundColour, background);
        // With highlight equal to background, colour lookup alone could not tell the sets apart;
        // only the key indices do.
        style.setValue(KAVStyling::ListHighlightColour, background);
        setFonts(style, font(ListFamily), font(ListFamily));

        KAV_I_ApplicationStream stream(style);
        QVERIFY2(stream.isValid(), qPrintable(stream.errorString()));
        const QByteArray image = stream.getImage();
        // All three key entries (253, 254, 255) hold the background colour.
        QCOMPARE(image.mid(545712 + 3 * 253, 9), rgb(background).repeated(3));

        int offset = 546480;
        const QByteArray list = readGlyphs(image, offset, 96)['H' - 32].pixels;
        const QByteArray highlighted = readGlyphs(image, offset, 96)['H' - 32].pixels;
        const QByteArray time = readGlyphs(image, offset, 11)[0].pixels;
        // The top-left pixel of "H" is background in every set.
        QCOMPARE(quint8(list[0]), quint8(255));
        QCOMPARE(quint8(highlighted[0]), quint8(254));
        QCOMPARE(quint8(time[0]), quint8(253));
    }

    // Pure white text becomes the key index too, so it shows in the background colour.
    void kavIWhiteTextIsKeyed()
    {
        StyleFolder folder(KAV_I_ApplicationStream::assets());
        const QColor background(51, 102, 153);
        // Builds a fresh style and stream for each text colour over the same folder, so only the
        // text colour differs between the two results.
        auto glyphH = [&](const QColor &text) {
            KAVStyling style;
            folder.applyTo(style);
            style.setValue(KAVStyling::BackgroundColour, background);
            style.setValue(KAVStyling::ListFontColour, text);
            // An unset highlight is black, and the last entry of a colour wins.
            style.setValue(KAVStyling::ListHighlightColour, QColor(204, 0, 0));
            setFonts(style, font(ListFamily), font(ListFamily));
            KAV_I_ApplicationStream stream(style);
            int offset = 546480;
            return readGlyphs(stream.getImage(), offset, 96)['H' - 32].pixels;
        };
        const QByteArray black = glyphH(Qt::black);
        const QByteArray white = glyphH(Qt::white);
        QCOMPARE(white.size(), black.size());
        int fullCoverage = 0;
        for (int i = 0; i < black.size(); ++i) {
            if (black[i] == 0) { // index 0: black, the text colour at full coverage
                ++fullCoverage;
                // Where black text has full coverage, white text gives 255, the list key, rather
                // than a cube entry.
                QCOMPARE(quint8(white[i]), quint8(255));
            }
        }
        // Makes sure enough full-coverage pixels were compared for the loop to mean something.
        QVERIFY(fullCoverage > 10);
        // 215 is the cube's white, (255, 255, 255) by the table formula.
        QVERIFY(!white.contains(char(215))); // the cube's white never appears
    }
};

// QTEST_MAIN provides main and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(tst_ApplicationStream)
#include "tst_applicationstream.moc"
