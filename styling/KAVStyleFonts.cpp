/*
 * Registers, once per process, a substitution that maps the stored default family to installed
 * metric-compatible sans families, unless substitutes already exist, and reports the family a font
 * is really drawn with.
 */
#include "KAVStyleFonts.h"

#include <QFontInfo>
#include <QStringList>

const char *const KAVStyleFonts::DefaultFamily = "Aerial";

void KAVStyleFonts::installSubstitutions()
{
    // The flag is set before the check below, so a later call returns at once even when the first
    // call kept an existing substitution.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QString family = QLatin1String(DefaultFamily);
    if (!QFont::substitutes(family).isEmpty())
        return;
    // Metric-compatible sans families, the first installed one wins.
    QFont::insertSubstitutions(family, {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                        QStringLiteral("Arial")});
}

QString KAVStyleFonts::drawnFamily(const QFont &font)
{
    return QFontInfo(font).family();
}
