/*
 * Builds the KAV-I screen-asset image, with pictures as 24-bit values and glyphs as 8-bit indices
 * into a 256-entry colour table that is itself written into the image. The constructor loads the
 * assets, reads the colours, builds the table, renders three glyph sets (list font on the
 * background, list font on the highlight, and time font), then serialises. Each set's background
 * pixels are turned pure white in finishGlyph and written as that set's own key index, 255, 254 or
 * 253, whose table entry holds the matching background colour. Every other pixel is looked up in
 * m_colourMap, which appendColourTable fills.
 */
#include "KAV_I_ApplicationStream.h"

#include "ZoltAssert.h"

namespace {

const char Magic[3] = {char(0x7A), char(0x5E), char(0xB3)};

// Glyph sets and the colour-table entry that keys each one's background.
constexpr int ListSet = 0;      // list font on the background, key 255
constexpr int HighlightSet = 1; // list font on the highlight bar, key 254
constexpr int TimeSet = 2;      // time font on the background, key 253

// Set 0 gives 255, set 1 gives 254 and set 2 gives 253; the cube only fills 0 to 215, so the keys
// never overwrite a cube colour.
int keyIndex(int set)
{
    return 255 - set;
}

bool isPureWhite(QRgb colour)
{
    return qRed(colour) == 255 && qGreen(colour) == 255 && qBlue(colour) == 255;
}

} // namespace

const QVector<KAVApplicationStream::Asset> &KAV_I_ApplicationStream::assets()
{
    static const QVector<Asset> list = {
        {nullptr, SplashWidth, SplashHeight},
        {"upIcon.png", 80, 80}, {"upPressedIcon.png", 80, 80},
        {"downIcon.png", 80, 80}, {"downPressedIcon.png", 80, 80},
        {"playIcon.png", 80, 80}, {"playPressedIcon.png", 80, 80},
        {"powerIcon.png", 50, 30},
        {"battery0Icon.png", 50, 30}, {"battery1Icon.png", 50, 30},
        {"battery2Icon.png", 50, 30}, {"battery3Icon.png", 50, 30},
        {"bigBackIcon.png", 120, 80}, {"bigRunIcon.png", 120, 80}, {"bigPauseIcon.png", 120, 80},
        {"bigPlusIcon.png", 120, 80}, {"bigMinusIcon.png", 120, 80},
        {"bigPressedBackIcon.png", 120, 80}, {"bigPressedRunIcon.png", 120, 80},
        {"bigPressedPauseIcon.png", 120, 80}, {"bigPressedPlusIcon.png", 120, 80},
        {"bigPressedMinusIcon.png", 120, 80},
    };
    return list;
}

KAV_I_ApplicationStream::KAV_I_ApplicationStream(const KAVStyling &styling)
    : KAVApplicationStream(styling, GlyphSets)
{
    if (!loadImages(assets()))
        return;
    readColours();
    buildColourTable();
    renderListFont(ListSet, m_background, m_listFontColour);
    renderListFont(HighlightSet, m_listHighlight, m_listFontColour);
    renderTimeFont(TimeSet, m_background, m_listFontColour);
    serialise();
}

void KAV_I_ApplicationStream::buildColourTable()
{
    // Qt's own 8-bit palette: a 6 x 6 x 6 colour cube, the rest transparent black.
    m_colourTable.fill(0, ColourTableSize);
    // Index 36r + 6g + b with each channel at 51 × step; for example, r 2, g 3, b 4 lands at 94
    // with colour (102, 153, 204), and 5, 5, 5 at 215 is white.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                m_colourTable[36 * r + 6 * g + b] = qRgb(51 * r, 51 * g, 51 * b);
    ZOLT_ASSERT(m_colourTable.count() == 256, "src\\KAV_I_ApplicationStream");
    // The keys are written after the cube; ListSet and TimeSet both hold the background colour.
    m_colourTable[keyIndex(ListSet)] = m_background.rgb();
    m_colourTable[keyIndex(HighlightSet)] = m_listHighlight.rgb();
    m_colourTable[keyIndex(TimeSet)] = m_background.rgb();
}

QImage KAV_I_ApplicationStream::finishGlyph(QImage image, int, const QColor &background) const
{
    // Background pixels become pure white, which the writer turns into the set's key index.
    const QRgb backgroundRgb = background.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is forced opaque before comparing, because background.rgb() is opaque; only
            // exact colour matches become white.
            if ((line[x] | 0xFF000000u) == backgroundRgb)
                line[x] = qRgb(255, 255, 255);
        }
    }
    // Conversion maps every pixel to a table entry, so pixel() later returns only table colours,
    // and the whitened background still reads back as pure white.
    image = image.convertToFormat(QImage::Format_Indexed8, m_colourTable);
    ZOLT_ASSERT(image.format() == QImage::Format_Indexed8, "src\\KAV_I_ApplicationStream");
    return image;
}

void KAV_I_ApplicationStream::serialise()
{
    // Colour order here is background, separator, highlight, unlike the KAV-III image.
    m_image.append(Magic, sizeof Magic);
    appendRgb(m_background);
    appendRgb(m_separator);
    appendRgb(m_listHighlight);
    appendPicture24(m_splash);
    for (const char *name : {"upIcon.png", "upPressedIcon.png", "downIcon.png", "downPressedIcon.png",
                             "playIcon.png", "playPressedIcon.png"})
        appendPicture24(icon(name));
    for (const char *name : {"bigBackIcon.png", "bigPressedBackIcon.png", "bigRunIcon.png", "bigPressedRunIcon.png",
                             "bigPauseIcon.png", "bigPressedPauseIcon.png", "bigPlusIcon.png",
                             "bigPressedPlusIcon.png", "bigMinusIcon.png", "bigPressedMinusIcon.png"})
        appendPicture24(icon(name));
    for (const char *name : {"battery0Icon.png", "battery1Icon.png", "battery2Icon.png", "battery3Icon.png",
                             "powerIcon.png"})
        appendPicture24(icon(name));
    // The table must be written, and m_colourMap filled, before any glyph, because appendGlyphs
    // looks colours up in that map.
    appendColourTable();
    appendGlyphs(ListSet, 32, 127);
    appendGlyphs(HighlightSet, 32, 127);
    appendGlyphs(TimeSet, '0', ':');
}

void KAV_I_ApplicationStream::appendColourTable()
{
    // Cleared so that a repeat call rebuilds the map from the current table.
    m_colourMap.clear();
    for (int index = 0; index < m_colourTable.count(); ++index) {
        appendRgb(QColor(m_colourTable[index]));
        m_colourMap.insert(m_colourTable[index], index);
    }
}

void KAV_I_ApplicationStream::appendGlyphs(int set, int firstCode, int lastCode)
{
    for (int code = firstCode; code <= lastCode; ++code) {
        const QImage image = getGlyph(set, code);
        m_image.append(char(image.width()));
        m_image.append(char(image.height()));
        for (int h = 0; h < image.height(); ++h) {
            for (int w = 0; w < image.width(); ++w) {
                const QRgb colour = image.pixel(w, h);
                // Pure white becomes the set's key index; for HighlightSet that is 254, whose
                // entry holds the highlight colour.
                if (isPureWhite(colour)) {
                    m_image.append(char(keyIndex(set)));
                } else {
                    ZOLT_ASSERT(m_colourMap.contains(image.pixel(w,h)), "src\\KAV_I_ApplicationStream");
                    // Every other pixel becomes the table index of its colour.
                    m_image.append(char(m_colourMap.value(colour)));
                }
            }
        }
    }
}
