/*
 * Keeps two recently-used lists in memory, read from QSettings once at construction and written
 * back whole after every addition. historyFor maps a key to its list; a key other than the two
 * named ones has no list.
 */
#include "KAVSettings.h"

#include "ZoltAssert.h"

#include <QSettings>

const char *const KAVSettings::KAV_I_StyleHistory = "KAV_I_StyleHistory";
const char *const KAVSettings::KAV_III_StyleHistory = "KAV_III_StyleHistory";

KAVSettings::KAVSettings()
{
    const QSettings settings;
    m_styleHistory_I = settings.value(QLatin1String(KAV_I_StyleHistory)).toStringList();
    m_styleHistory_III = settings.value(QLatin1String(KAV_III_StyleHistory)).toStringList();
}

QStringList *KAVSettings::historyFor(const QString &key)
{
    // Keys compare by their text, so any string equal to a key name matches, not only the constant
    // itself.
    if (key == QLatin1String(KAV_I_StyleHistory))
        return &m_styleHistory_I;
    if (key == QLatin1String(KAV_III_StyleHistory))
        return &m_styleHistory_III;
    return nullptr;
}

QStringList KAVSettings::getHistory(const QString &key) const
{
    // historyFor is non-const only because it hands out a writable pointer; nothing is changed
    // here, and an unknown key yields an empty list.
    const QStringList *pHistory = const_cast<KAVSettings *>(this)->historyFor(key);
    ZOLT_ASSERT_LINE(pHistory, "src\\KAVSettings", 44);
    return pHistory ? *pHistory : QStringList();
}

void KAVSettings::addToHistory(const QString &key, const QString &text)
{
    // Moves the text to the front without duplicates and caps the list: adding "b" to [a, b, c]
    // gives [b, a, c], and a 21st distinct entry drops the oldest.
    if (QStringList *pHistory = historyFor(key)) {
        pHistory->removeAll(text);
        pHistory->prepend(text);
        while (pHistory->count() > MaxHistory)
            pHistory->removeLast();
    }
    // Saves even when the key matched no list.
    save();
}

void KAVSettings::setHistoryFlag(const QString &, bool)
{
}

bool KAVSettings::getHistoryFlag(const QString &) const
{
    return true;
}

void KAVSettings::save() const
{
    QSettings settings;
    settings.setValue(QLatin1String(KAV_I_StyleHistory), m_styleHistory_I);
    settings.setValue(QLatin1String(KAV_III_StyleHistory), m_styleHistory_III);
    settings.sync();
}
