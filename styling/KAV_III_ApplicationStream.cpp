/*
 * Builds the KAV-III screen-asset image. The constructor loads and checks every asset file, reads
 * the style's colours, renders the list and time fonts as white-on-black glyphs, and then
 * serialises everything into m_image. Pictures are written as 16-bit pictures in a fixed order of
 * their own, not the order of assets(). The firmware's major version decides the leading magic and
 * whether the two speaker icons follow the other icons. Glyphs are stored as one grey byte per
 * pixel, so the image carries each glyph's coverage rather than its colour.
 */
#include "KAV_III_ApplicationStream.h"

namespace {

const char MagicBefore3[3] = {char(0xA1), char(0x83), char(0xB2)};
const char MagicSince3[3] = {char(0xA7), char(0x83), char(0xB2)};

constexpr int ListSet = 0;
constexpr int TimeSet = 1;

} // namespace

const QVector<KAVApplicationStream::Asset> &KAV_III_ApplicationStream::assets()
{
    // Built once, on the first call. The leading entry has no file name and stands for the splash,
    // sized by the base class's splash constants.
    static const QVector<Asset> list = {
        {nullptr, SplashWidth, SplashHeight},
        {"upIcon.png", 68, 68}, {"pressedUpIcon.png", 68, 68},
        {"downIcon.png", 68, 68}, {"pressedDownIcon.png", 68, 68},
        {"playIcon.png", 68, 68}, {"pressedPlayIcon.png", 68, 68},
        {"settingsIcon.png", 68, 68}, {"pressedSettingsIcon.png", 68, 68},
        {"editIcon.png", 68, 68}, {"pressedEditIcon.png", 68, 68},
        {"deleteIcon.png", 68, 68}, {"pressedDeleteIcon.png", 68, 68},
        {"deleteLineIcon.png", 68, 68}, {"pressedDeleteLineIcon.png", 68, 68},
        {"continuityTestIcon.png", 70, 70}, {"programAddIcon.png", 70, 70}, {"programEditIcon.png", 70, 70},
        {"programDeleteIcon.png", 70, 70}, {"infoIcon.png", 70, 70},
        {"yesIcon.png", 70, 40}, {"noIcon.png", 70, 40}, {"allIcon.png", 70, 40},
        {"powerIcon.png", 50, 30},
        {"battery0Icon.png", 50, 30}, {"battery1Icon.png", 50, 30},
        {"battery2Icon.png", 50, 30}, {"battery3Icon.png", 50, 30},
        {"speakerOnIcon.png", 50, 30}, {"speakerOffIcon.png", 50, 30},
        {"backIcon.png", 68, 68}, {"runIcon.png", 68, 68}, {"pauseIcon.png", 68, 68},
        {"plusIcon.png", 68, 68}, {"minusIcon.png", 68, 68}, {"nextIcon.png", 68, 68}, {"prevIcon.png", 68, 68},
        {"pressedBackIcon.png", 68, 68}, {"pressedRunIcon.png", 68, 68}, {"pressedPauseIcon.png", 68, 68},
        {"pressedPlusIcon.png", 68, 68}, {"pressedMinusIcon.png", 68, 68}, {"pressedNextIcon.png", 68, 68},
        {"pressedPrevIcon.png", 68, 68},
        {"coilIcon.png", 100, 80}, {"electrodesIcon.png", 100, 80},
        {"smallCoilIcon.png", 50, 40}, {"smallElectrodesIcon.png", 50, 40},
        {"capsKey.png", 24, 24}, {"backKey.png", 24, 24},
    };
    return list;
}

KAV_III_ApplicationStream::KAV_III_ApplicationStream(const KAVStyling &styling, const FirmwareVersion &version)
    : KAVApplicationStream(styling, GlyphSets)
{
    // The speaker icons are required whatever the firmware; only writing them depends on it.
    if (!loadImages(assets()))
        return;
    // Reached only when every asset loaded; when one fails, the constructor returns early and none
    // of the colours, glyphs or serialisation below happen.
    readColours();
    // Black background and white text, so after rendering each pixel's grey level equals the
    // glyph's coverage; that is why finishGlyph leaves the glyphs unchanged.
    renderListFont(ListSet, Qt::black, Qt::white);
    renderTimeFont(TimeSet, Qt::black, Qt::white);
    // Only the major number of the firmware version affects the layout.
    serialise(version.first);
}

QImage KAV_III_ApplicationStream::finishGlyph(QImage image, int, const QColor &) const
{
    return image;
}

void KAV_III_ApplicationStream::serialise(int major)
{
    // A firmware major below SpeakerIconsSince (3) gets MagicBefore3, and 3 or later gets
    // MagicSince3; for example, major 2 gives MagicBefore3 and no speaker icons.
    m_image.append(major < SpeakerIconsSince ? MagicBefore3 : MagicSince3, 3);
    // The image carries no tags, so this order of four RGB values (background, highlight, list
    // font, separator) is itself the layout.
    appendRgb(m_background);
    appendRgb(m_listHighlight);
    appendRgb(m_listFontColour);
    appendRgb(m_separator);
    appendPicture16(m_splash);
    // Icons go out in this list's order, which differs from assets(); the speaker icons are left
    // out here and only added below for newer firmware.
    for (const char *name :
         {"upIcon.png", "pressedUpIcon.png", "downIcon.png", "pressedDownIcon.png", "playIcon.png",
          "pressedPlayIcon.png", "settingsIcon.png", "pressedSettingsIcon.png", "editIcon.png", "pressedEditIcon.png",
          "deleteIcon.png", "pressedDeleteIcon.png", "backIcon.png", "pressedBackIcon.png", "runIcon.png",
          "pressedRunIcon.png", "pauseIcon.png", "pressedPauseIcon.png", "plusIcon.png", "pressedPlusIcon.png",
          "minusIcon.png", "pressedMinusIcon.png", "nextIcon.png", "pressedNextIcon.png", "prevIcon.png",
          "pressedPrevIcon.png", "deleteLineIcon.png", "pressedDeleteLineIcon.png", "programAddIcon.png",
          "programEditIcon.png", "programDeleteIcon.png", "continuityTestIcon.png", "infoIcon.png", "yesIcon.png",
          "noIcon.png", "allIcon.png", "capsKey.png", "backKey.png", "coilIcon.png", "electrodesIcon.png",
          "smallCoilIcon.png", "smallElectrodesIcon.png", "battery0Icon.png", "battery1Icon.png",
          "battery2Icon.png", "battery3Icon.png", "powerIcon.png"})
        appendPicture16(icon(name));
    if (major >= SpeakerIconsSince) {
        appendPicture16(icon("speakerOnIcon.png"));
        appendPicture16(icon("speakerOffIcon.png"));
    }
    // Codes 32 to 127 inclusive give 96 glyphs; the time set runs from '0' to ':', the ten digits
    // and the colon, 11 glyphs.
    appendGlyphs(ListSet, 32, 127);
    appendGlyphs(TimeSet, '0', ':');
}

void KAV_III_ApplicationStream::appendGlyphs(int set, int firstCode, int lastCode)
{
    for (int code = firstCode; code <= lastCode; ++code) {
        const QImage image = getGlyph(set, code);
        // Each glyph is a width byte, a height byte, then width × height grey bytes row by row; a
        // 12 × 20 glyph takes 2 + 240 bytes.
        m_image.append(char(image.width()));
        m_image.append(char(image.height()));
        // White text on black: the grey level is the text's coverage.
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                m_image.append(char(qGray(line[x])));
        }
    }
}
