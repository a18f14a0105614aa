#pragma once

#include "Properties"

#include <QString>

class IHistory;

// Property ids of a device-screen style. The gaps group them by screen:
// files, splash colours, list screen, run screen.
struct KAVStylingTraits
{
    enum PropertyId : qint32 {
        StyleFolder = 0,
        SplashScreen = 1,
        BackgroundColour = 30,
        SeparatorColour = 31,
        ListFontColour = 60,
        ListHighlightColour = 61,
        ListFont = 62,
        TimeFont = 90,
        TimeFontColour = 91
    };
};

// One style of a device family's own screen: the style folder with its
// images, the splash file, five colours and two fonts. Kept on disk as
// "style.fsf" in the style folder.
class KAVStyling : public Properties<KAVStylingTraits>, public KAVStylingTraits
{
public:
    static const char *const StyleFileName;  // "style.fsf"
    static const char *const StyleFileHeader;
    static constexpr qint32 StyleFileVersion = 1;

    // A style holding the defaults.
    KAVStyling();
    // A family's style: the defaults, then the style of the most recent folder
    // of the family's history, if any (a missing or bad file keeps the defaults).
    KAVStyling(IHistory &settings, const QString &family, const QString &historyKey);

    // The absolute path of fileName inside the style folder (the current
    // directory while no folder is set).
    QString filePath(const QString &fileName) const;

    // Loads "style.fsf" of the style folder. A file that ends early, or whose
    // values do not fit their slots, still loads; pNotice then says what
    // was wrong (empty when all was in order).
    bool loadStyle(QString &errorText, QString *pNotice = nullptr);
    bool saveStyle(QString &errorText) const;

    QString getFamily() const { return m_family; }
    QString getHistoryKey() const { return m_historyKey; }
    IHistory *getSettings() const { return m_pSettings; }

    // The label of a property as the interface tab shows it.
    static QString label(qint32 id);

    // The stored properties, in their order in the style file.
    static const qint32 StoredIds[8];

private:
    void setDefaults();

    IHistory *m_pSettings = nullptr;
    QString m_family;
    QString m_historyKey;
};
