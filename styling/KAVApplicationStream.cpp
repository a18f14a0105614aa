/*
 * Shared base for a unit's application data image. The constructor sizes the glyph list to 128
 * null images per set. A family's subclass then loads images, reads colours, renders fonts into
 * numbered glyph sets and appends colours and pictures to m_image. Image load failures write
 * straight into m_error, while font checks replace it only when they fail.
 */
#include "KAVApplicationStream.h"

#include "KAVStyleFonts.h"
#include "KAVStyling.h"
#include "ZoltAssert.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

KAVApplicationStream::KAVApplicationStream(const KAVStyling &styling, int glyphSets)
    : m_styling(styling), m_glyphs(glyphSets * GlyphsPerSet)
{
}

KAVApplicationStream::~KAVApplicationStream() = default;

QImage KAVApplicationStream::getGlyph(int set, int code) const
{
    // value() gives a null image both for an unrendered glyph and for an index out of range.
    return m_glyphs.value(set * GlyphsPerSet + code);
}

QColor KAVApplicationStream::colourOf(const KAVStyling &styling, int id)
{
    const QVariant value = styling.getValue(id);
    if (value.userType() != QMetaType::QColor)
        return QColor(0, 0, 0);
    const QColor colour = value.value<QColor>();
    return colour.isValid() ? colour : QColor(0, 0, 0);
}

QFont KAVApplicationStream::fontOf(const KAVStyling &styling, int id)
{
    KAVStyleFonts::installSubstitutions();
    const QVariant value = styling.getValue(id);
    return value.userType() == QMetaType::QFont ? value.value<QFont>() : QFont();
}

QFont KAVApplicationStream::listFontOf(const KAVStyling &styling)
{
    QFont font = fontOf(styling, KAVStyling::ListFont);
    // Family and other attributes come from the style, but the size is always fixed at 18 pixels.
    font.setPixelSize(ListFontPixelSize);
    return font;
}

QFont KAVApplicationStream::timeFontOf(const KAVStyling &styling)
{
    QFont font = fontOf(styling, KAVStyling::TimeFont);
    font.setPixelSize(TimeFontPixelSize);
    return font;
}

QImage KAVApplicationStream::loadImage(const QString &path, int width, int height, QString &errorText)
{
    if (!QFileInfo::exists(path)) {
        errorText = QStringLiteral("Unable to find image file \"%1\".").arg(path);
        return QImage();
    }
    QImageReader reader(path);
    // The format is taken from the file's bytes, so an extension that does not match the content
    // still loads.
    reader.setDecideFormatFromContent(true);
    // An undecodable file reads as an empty image and fails the height test.
    const QImage image = reader.read();
    if (image.height() != height) {
        errorText = QStringLiteral("Image \"%1\" height mismatch, %2 <> %3.").arg(path).arg(image.height()).arg(height);
        return QImage();
    }
    if (image.width() != width) {
        errorText = QStringLiteral("Image \"%1\" width mismatch, %2 <> %3.").arg(path).arg(image.width()).arg(width);
        return QImage();
    }
    return image;
}

bool KAVApplicationStream::loadImages(const QVector<Asset> &assets)
{
    for (const Asset &asset : assets) {
        // Icons are keyed by file name, so a repeated name keeps the later image; a second null
        // entry replaces the splash.
        const QString name = asset.fileName
            ? QString::fromLatin1(asset.fileName)
            : m_styling.getValue(KAVStyling::SplashScreen).toString();
        // The message goes directly into m_error, and the first failing file ends the whole load.
        const QImage image = loadImage(m_styling.filePath(name), asset.width, asset.height, m_error);
        if (image.isNull())
            return false;
        if (asset.fileName)
            m_icons.insert(name, image);
        else
            m_splash = image;
    }
    return true;
}

void KAVApplicationStream::readColours()
{
    m_background = colourOf(m_styling, KAVStyling::BackgroundColour);
    m_separator = colourOf(m_styling, KAVStyling::SeparatorColour);
    m_listFontColour = colourOf(m_styling, KAVStyling::ListFontColour);
    m_listHighlight = colourOf(m_styling, KAVStyling::ListHighlightColour);
}

QImage KAVApplicationStream::renderGlyph(const QFont &font, int code, int width, int height, QPoint baseline,
                                         const QColor &background, const QColor &text) const
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setBackground(QBrush(background));
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(baseline, QString(QChar(code)));
    painter.end();
    return image;
}

KAVApplicationStream::ListFontMeasure KAVApplicationStream::measureListFont(const QFont &font)
{
    const QFontMetrics metrics(font);
    ListFontMeasure measure;
    int widthSum = 0;
    // Codes 32 to 127 are the 96 counted, hence the division by 96. With every glyph 10 wide and
    // 20 high, the average is 10, the data size 96 * 200 = 19200 and the widest 10, all within
    // limits.
    for (int code = 32; code < GlyphsPerSet; ++code) {
        const int width = qMax(1, metrics.horizontalAdvance(QChar(code)));
        widthSum += width;
        measure.dataSize += width * metrics.height();
        measure.widest = qMax(measure.widest, width);
    }
    measure.averageWidth = widthSum / 96.0;
    return measure;
}

int KAVApplicationStream::measureTimeFont(const QFont &font)
{
    const int height = qMax(1, QFontMetrics(font).height() - 10);
    // Eleven cells, "0" to "9" and ":", each 32 wide and ten rows shorter than the font height: a
    // height of 64 gives 11 * 32 * 54 = 19008, under 30000.
    return ('9' - '0' + 2) * TimeCellWidth * height;
}

QString KAVApplicationStream::listFontError(const ListFontMeasure &measure)
{
    QString error;
    if (measure.averageWidth > MaxListFontAverageWidth)
        error = QStringLiteral("The maximum average font width was exceeded (%1 > %2).")
                    .arg(measure.averageWidth, 0, 'f', 3)
                    .arg(MaxListFontAverageWidth, 0, 'f', 3);
    // Each failure overwrites the previous message, so the width check, placed last, wins when
    // several limits break.
    if (measure.dataSize > MaxListFontDataSize)
        error = QStringLiteral("The font data size is too large (%1 > %2).").arg(measure.dataSize).arg(MaxListFontDataSize);
    // One glyph too wide for its width byte would shift every later record.
    if (measure.widest > MaxGlyphSide)
        error = QStringLiteral("A list font character is too wide (%1 > %2 pixels).").arg(measure.widest).arg(MaxGlyphSide);
    return error;
}

QString KAVApplicationStream::timeFontError(int dataSize)
{
    if (dataSize > MaxTimeFontDataSize)
        return QStringLiteral("The font data size is too large (%1 > %2).").arg(dataSize).arg(MaxTimeFontDataSize);
    return QString();
}

void KAVApplicationStream::renderListFont(int set, const QColor &background, const QColor &text)
{
    const QFont font = listFontOf(m_styling);
    const QFontMetrics metrics(font);
    // All 128 codes are rendered, control codes included, though only 32 to 127 are measured; a
    // zero advance still gets a one-pixel-wide image.
    for (int code = 0; code < GlyphsPerSet; ++code) {
        const int advance = metrics.horizontalAdvance(QChar(code));
        const int width = advance > 0 ? advance : 1;
        // The baseline is at ascent minus 2, so a glyph reaching the full ascent loses its top two
        // rows.
        const QImage glyph = renderGlyph(font, code, width, metrics.height(), QPoint(0, metrics.ascent() - 2),
                                         background, text);
        m_glyphs[set * GlyphsPerSet + code] = finishGlyph(glyph, set, background);
    }
    const QString error = listFontError(measureListFont(font));
    // Only a failing check touches m_error, so an earlier image error survives a font that passes.
    if (!error.isEmpty())
        m_error = error;
}

void KAVApplicationStream::renderTimeFont(int set, const QColor &background, const QColor &text)
{
    const QFont font = timeFontOf(m_styling);
    const QFontMetrics metrics(font);
    // Ten rows are cut from the font height, as in measureTimeFont, with at least one row kept.
    const int height = qMax(1, metrics.height() - 10);
    for (int code = 0; code < GlyphsPerSet; ++code) {
        // Centred in its cell; a character wider than the cell is clipped on both sides.
        const int x = (TimeCellWidth - metrics.horizontalAdvance(QChar(code))) / 2;
        // In a 32-pixel cell an advance of 20 gives x = 6, and one of 40 gives x = -4; the
        // baseline is at ascent minus 5.
        const QImage glyph = renderGlyph(font, code, TimeCellWidth, height, QPoint(x, metrics.ascent() - 5),
                                         background, text);
        m_glyphs[set * GlyphsPerSet + code] = finishGlyph(glyph, set, background);
    }
    const QString error = timeFontError(measureTimeFont(font));
    if (!error.isEmpty())
        m_error = error;
}

QImage KAVApplicationStream::icon(const char *fileName) const
{
    ZOLT_ASSERT(m_icons.contains(QLatin1String(fileName)), "src\\KAVApplicationStream");
    return m_icons.value(QLatin1String(fileName));
}

void KAVApplicationStream::appendRgb(const QColor &colour)
{
    m_image.append(char(colour.red()));
    m_image.append(char(colour.green()));
    m_image.append(char(colour.blue()));
}

QVector<QRgb> KAVApplicationStream::pixelsOf(const QImage &picture)
{
    // The 32-bit value QImage::pixel gives, row by row; alpha is ignored by the writers.
    QVector<QRgb> pixels;
    pixels.reserve(picture.width() * picture.height());
    // These formats hold each pixel as one 32-bit QRgb, so whole scan lines are copied; other
    // formats go through pixel(), which converts each pixel.
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < picture.height(); ++y) {
        if (direct) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            pixels.append(QVector<QRgb>(line, line + picture.width()));
        } else {
            for (int x = 0; x < picture.width(); ++x)
                pixels.append(picture.pixel(x, y));
        }
    }
    return pixels;
}

void KAVApplicationStream::appendPicture24(const QImage &picture)
{
    for (QRgb pixel : pixelsOf(picture)) {
        m_image.append(char(qRed(pixel)));
        m_image.append(char(qGreen(pixel)));
        m_image.append(char(qBlue(pixel)));
    }
}

void KAVApplicationStream::appendPicture16(const QImage &picture)
{
    for (QRgb pixel : pixelsOf(picture)) {
        // Packs to 5-6-5 bits with the high byte first: white gives 0xFFFF, pure red 0xF800,
        // written as F8 00.
        const quint16 value = quint16((qRed(pixel) >> 3) << 11 | (qGreen(pixel) >> 2) << 5 | (qBlue(pixel) >> 3));
        m_image.append(char(value >> 8));
        m_image.append(char(value & 0xFF));
    }
}
