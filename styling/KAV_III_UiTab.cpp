/*
 * Supplies the KAV-III specifics of the interface tab. The base class is built with the family's
 * styling and screen size. The overrides then give the status table's file order, the icons each
 * preview needs, and the drawings of the list and run screens from those icons. Icon vectors and
 * drawings share indices, so each pair must change together. The unit image itself comes from
 * KAV_III_ApplicationStream, built for the connected unit's firmware.
 */
#include "KAV_III_UiTab.h"

#include "KAVDocument.h"
#include "KAV_III_ApplicationStream.h"

#include <QPainter>

KAV_III_UiTab::KAV_III_UiTab(QWidget *pParent, KAVDocument *pDocument, USBConnectionState *pConnectionState)
    : KAVUiTab(pParent, pDocument, pDocument->getStyling_III(), pConnectionState, QSize(ScreenWidth, ScreenHeight))
{
    // Called here rather than in the base constructor because setUp reaches the pure virtual
    // overrides, which only dispatch to this class once its own construction has begun.
    setUp();
}

QString KAV_III_UiTab::sizeMessage(const QSize &, const QSize &actual) const
{
    // Only the actual size goes into the message; the required size is ignored.
    return QStringLiteral("Incorrect image size (%1 x %2).").arg(actual.width()).arg(actual.height());
}

QVector<KAVApplicationStream::Asset> KAV_III_UiTab::statusAssets() const
{
    // The status table lists the files in an order of its own.
    static const char *const order[] = {
        "upIcon.png", "pressedUpIcon.png", "downIcon.png", "pressedDownIcon.png", "playIcon.png",
        "pressedPlayIcon.png", "settingsIcon.png", "pressedSettingsIcon.png", "pressedEditIcon.png", "editIcon.png",
        "deleteIcon.png", "pressedDeleteIcon.png", "deleteLineIcon.png", "pressedDeleteLineIcon.png",
        "continuityTestIcon.png", "programEditIcon.png", "programAddIcon.png", "programDeleteIcon.png",
        "infoIcon.png", "yesIcon.png", "noIcon.png", "allIcon.png", "capsKey.png", "backKey.png", "powerIcon.png",
        "battery0Icon.png", "battery1Icon.png", "battery2Icon.png", "battery3Icon.png", "speakerOnIcon.png",
        "speakerOffIcon.png", "backIcon.png", "runIcon.png", "pauseIcon.png", "plusIcon.png", "minusIcon.png",
        "nextIcon.png", "prevIcon.png", "pressedBackIcon.png", "pressedRunIcon.png", "pressedPauseIcon.png",
        "pressedPlusIcon.png", "pressedMinusIcon.png", "pressedNextIcon.png", "pressedPrevIcon.png", "coilIcon.png",
        "electrodesIcon.png", "smallCoilIcon.png", "smallElectrodesIcon.png",
    };
    // For each name in order, every asset is scanned and the matches are kept. The splash, with
    // its null file name, is skipped by the null check, and a name absent from assets() gives no
    // row.
    QVector<KAVApplicationStream::Asset> rows;
    for (const char *name : order) {
        for (const KAVApplicationStream::Asset &asset : KAV_III_ApplicationStream::assets()) {
            if (asset.fileName && qstrcmp(asset.fileName, name) == 0)
                rows << asset;
        }
    }
    return rows;
}

QVector<KAVUiTab::Icon> KAV_III_UiTab::listIcons() const
{
    return {{"upIcon.png", 68, 68}, {"downIcon.png", 68, 68}, {"playIcon.png", 68, 68},
            {"settingsIcon.png", 68, 68}, {"battery2Icon.png", 50, 30}};
}

void KAV_III_UiTab::drawListScreen(QPainter &painter, const QVector<QPixmap> &icons) const
{
    // Fills the area below the 35-pixel status bar and left of the button column; both corners are
    // inclusive, so the rectangle is 412 × 237.
    painter.fillRect(QRect(QPoint(0, 35), QPoint(411, 271)), colour(KAVStyling::BackgroundColour));
    painter.setPen(separatorPen());
    painter.drawLine(410, 0, 410, 272);
    painter.drawLine(0, 35, 410, 35);
    // Indices follow listIcons(): 4 is the battery in the status bar, and 0 to 3 stack in the
    // right column at 68-pixel steps from y 0 to 204, 272 pixels in all.
    painter.drawPixmap(10, 2, icons[4]);
    painter.drawPixmap(412, 0, icons[0]);
    painter.drawPixmap(412, 68, icons[1]);
    painter.drawPixmap(412, 136, icons[2]);
    painter.drawPixmap(412, 204, icons[3]);
    // Up to 10 names, with the highlight bar ending at x 409, just left of the separator at 410.
    drawProgramList(painter, 10, 409);
}

QVector<KAVUiTab::Icon> KAV_III_UiTab::runIcons() const
{
    return {{"backIcon.png", 68, 68}, {"pauseIcon.png", 68, 68}, {"runIcon.png", 68, 68},
            {"plusIcon.png", 68, 68}, {"minusIcon.png", 68, 68}, {"battery2Icon.png", 50, 30},
            {"smallElectrodesIcon.png", 50, 40}};
}

void KAV_III_UiTab::drawRunScreen(QPainter &painter, const QVector<QPixmap> &icons) const
{
    painter.fillRect(QRect(QPoint(0, 37), QPoint(408, 307)), colour(KAVStyling::BackgroundColour));
    painter.setPen(separatorPen());
    painter.drawLine(0, 35, 409, 35);
    painter.drawLine(0, 166, 409, 166);
    painter.drawLine(0, 196, 409, 196);
    painter.drawLine(410, 0, 410, 271);
    // The run icon is required by the unit but not shown here.
    painter.drawPixmap(10, 2, icons[5]);
    // The right column from top to bottom is minus (4), plus (3), back (0) and pause (1), as
    // indexed in runIcons().
    painter.drawPixmap(412, 0, icons[4]);
    painter.drawPixmap(412, 68, icons[3]);
    painter.drawPixmap(412, 136, icons[0]);
    painter.drawPixmap(412, 204, icons[1]);
    painter.drawPixmap(10, 215, icons[6]);
    const QFontMetrics timeMetrics(KAVApplicationStream::timeFontOf(getStyling()));
    // The sample time starts at the cell at x 91; adding the ascent to 62 puts the top of the text
    // at y 62.
    drawSampleTime(painter, 91, timeMetrics.ascent() + 62);

    const QFont listFont = KAVApplicationStream::listFontOf(getStyling());
    const int ascent = QFontMetrics(listFont).ascent();
    painter.setFont(listFont);
    painter.setPen(colour(KAVStyling::ListFontColour));
    // Three sample setting lines, each 22 pixels below the last; the list font's ascent is added
    // so their tops sit at y 200, 222 and 244.
    painter.drawText(70, ascent + 200, QStringLiteral("Polarity: Unipolar"));
    painter.drawText(70, ascent + 222, QStringLiteral("Modulation: Off"));
    painter.drawText(70, ascent + 244, QStringLiteral("Dwell: Off"));
}

std::unique_ptr<KAVApplicationStream> KAV_III_UiTab::buildImage() const
{
    // The connected unit's firmware decides the magic and whether the speaker icons go into the
    // built image.
    return std::make_unique<KAV_III_ApplicationStream>(getStyling(), connectedFirmware());
}
