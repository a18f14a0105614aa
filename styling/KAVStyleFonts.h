#pragma once

#include <QFont>
#include <QString>

// The fonts of a style as the unit gets them. A new style names the family
// "Aerial", which no system installs; left alone the font system would pick
// its general fallback, whose glyphs are too wide for the unit's limits. The
// name stands for a sans family of the common metrics, so Qt's font
// substitution maps it to an installed metric-compatible family. The tab's
// previews, the encoders and zolt-cli all go through here and so draw the
// same glyphs.
class KAVStyleFonts
{
public:
    static const char *const DefaultFamily; // "Aerial", as the style file stores it

    // Registers the substitution once per process; a substitution the
    // application set up itself is kept.
    static void installSubstitutions();

    // The family the font system actually draws a font with.
    static QString drawnFamily(const QFont &font);
};
