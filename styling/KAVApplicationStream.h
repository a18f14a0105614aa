#pragma once

#include "BootloaderImageData.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QVector>

class KAVStyling;

// The application data image of a unit's own screen: magic, colours, splash,
// icons and pre-rendered glyphs of the list and time fonts. Everything is
// built at construction; an image or font check that fails leaves the error
// text set (the last font check to fail replaces it) and the object invalid,
// so it is never flashed.
class KAVApplicationStream : public BootloaderImageData
{
public:
    using FirmwareVersion = QPair<int, int>; // major, minor

    // One image file of a family's asset list; a null name stands for the
    // splash, whose file name the style holds.
    struct Asset
    {
        const char *fileName;
        int width;
        int height;
    };

    static constexpr int SplashWidth = 200;
    static constexpr int SplashHeight = 200;
    static constexpr int GlyphsPerSet = 128;
    static constexpr int ListFontPixelSize = 18;
    static constexpr int TimeFontPixelSize = 54;
    static constexpr int TimeCellWidth = 32;
    static constexpr double MaxListFontAverageWidth = 13.0;
    static constexpr int MaxListFontDataSize = 21000;
    static constexpr int MaxTimeFontDataSize = 30000;
    static constexpr int MaxGlyphSide = 255; // a glyph record stores each side in one byte

    ~KAVApplicationStream() override;

    // Glyph of a character code in a glyph set, as written (null before rendering).
    QImage getGlyph(int set, int code) const;

    // A style colour; black when the value is missing or not a colour.
    static QColor colourOf(const KAVStyling &styling, int id);
    // A style font; Qt's default font when the value is not a font.
    static QFont fontOf(const KAVStyling &styling, int id);
    // The style's list and time fonts at the sizes the unit draws them.
    static QFont listFontOf(const KAVStyling &styling);
    static QFont timeFontOf(const KAVStyling &styling);

    // The list font's measures over codes 32 to 127, as the glyphs are rendered.
    struct ListFontMeasure
    {
        double averageWidth = 0.0;
        int dataSize = 0; // glyph pixels
        int widest = 0;
    };
    static ListFontMeasure measureListFont(const QFont &font);
    // The glyph pixels of "0" to "9" and ":" in the time font.
    static int measureTimeFont(const QFont &font);
    // The message of the last limit a measure breaks; empty within every limit.
    static QString listFontError(const ListFontMeasure &measure);
    static QString timeFontError(int dataSize);

    // Loads one image file and checks its size (height first); on failure
    // gives a null image and the message in errorText.
    static QImage loadImage(const QString &path, int width, int height, QString &errorText);

protected:
    KAVApplicationStream(const KAVStyling &styling, int glyphSets);

    // Loads the splash, then every asset in list order; stops at the first
    // failing file with its message.
    bool loadImages(const QVector<Asset> &assets);
    void readColours();

    // Both record their limit failures in the error text; the last failing
    // check's message stands.
    void renderListFont(int set, const QColor &background, const QColor &text);
    void renderTimeFont(int set, const QColor &background, const QColor &text);
    // Turns a rendered glyph into the form its family writes.
    virtual QImage finishGlyph(QImage image, int set, const QColor &background) const = 0;

    QImage icon(const char *fileName) const;
    void appendRgb(const QColor &colour);
    void appendPicture24(const QImage &picture);
    void appendPicture16(const QImage &picture);
    static QVector<QRgb> pixelsOf(const QImage &picture);

    const KAVStyling &m_styling; // read during construction only
    QImage m_splash;
    QHash<QString, QImage> m_icons;
    QVector<QImage> m_glyphs; // set s, code x at s * GlyphsPerSet + x

    QColor m_background;
    QColor m_separator;
    QColor m_listFontColour;
    QColor m_listHighlight;

private:
    QImage renderGlyph(const QFont &font, int code, int width, int height, QPoint baseline,
                       const QColor &background, const QColor &text) const;
};
