#pragma once

#include "KAVApplicationStream.h"

#include <QMap>

// The screen-asset image of the KAV-I family: 24-bit pictures and glyphs of
// one-byte colour-table indices. Three glyph sets: the list font on the
// background, the list font on the highlight bar, the time font.
class KAV_I_ApplicationStream : public KAVApplicationStream
{
public:
    static constexpr int GlyphSets = 3;
    static constexpr int ColourTableSize = 256;

    explicit KAV_I_ApplicationStream(const KAVStyling &styling);

    // The image files of a KAV-I style, in the order they are loaded and checked.
    static const QVector<Asset> &assets();

    const QVector<QRgb> &getColourTable() const { return m_colourTable; }

protected:
    QImage finishGlyph(QImage image, int set, const QColor &background) const override;

private:
    void buildColourTable();
    void serialise();
    void appendColourTable();
    void appendGlyphs(int set, int firstCode, int lastCode);

    QVector<QRgb> m_colourTable;
    QMap<QRgb, int> m_colourMap; // colour -> the last table index holding it
};
