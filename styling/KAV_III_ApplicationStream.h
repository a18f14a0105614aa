#pragma once

#include "KAVApplicationStream.h"

// The screen-asset image of the KAV-III family: 16-bit 565 pictures and
// glyphs of grey levels (the text's coverage). Two glyph sets: the list font
// and the time font. The firmware's major version picks the magic and
// whether the speaker icons are written.
class KAV_III_ApplicationStream : public KAVApplicationStream
{
public:
    static constexpr int GlyphSets = 2;
    static constexpr int SpeakerIconsSince = 3; // firmware major that draws the speaker icons

    KAV_III_ApplicationStream(const KAVStyling &styling, const FirmwareVersion &version);

    // The image files of a KAV-III style, in the order they are loaded and checked.
    static const QVector<Asset> &assets();

protected:
    QImage finishGlyph(QImage image, int set, const QColor &background) const override;

private:
    void serialise(int major);
    void appendGlyphs(int set, int firstCode, int lastCode);
};
