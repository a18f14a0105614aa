/*
 * Supplies the KAV-I specifics of the style tab: the 240 x 320 screen size handed to the base
 * constructor, the assets and icons to load, how the list and run screens are painted into the
 * preview, and the asset stream built from the styling. The draw methods pick pixmaps by index,
 * and those indices line up with the positions in listIcons and runIcons.
 */
#include "KAV_I_UiTab.h"

#include "KAVDocument.h"
#include "KAV_I_ApplicationStream.h"

#include <QPainter>

KAV_I_UiTab::KAV_I_UiTab(QWidget *pParent, KAVDocument *pDocument, USBConnectionState *pConnectionState)
    : KAVUiTab(pParent, pDocument, pDocument->getStyling_I(), pConnectionState, QSize(ScreenWidth, ScreenHeight))
{
    // Called from this constructor, where the object is already a KAV_I_UiTab, so any overridden
    // method it reaches resolves to this class.
    setUp();
}

QString KAV_I_UiTab::sizeMessage(const QSize &required, const QSize &) const
{
    // The actual size is ignored; the message names only the size required.
    return QStringLiteral("Incorrect image size. Required size: %1 x %2.").arg(required.width()).arg(required.height());
}

QVector<KAVApplicationStream::Asset> KAV_I_UiTab::statusAssets() const
{
    // The asset list without the splash, in the order it is loaded.
    return KAV_I_ApplicationStream::assets().mid(1);
}

QVector<KAVUiTab::Icon> KAV_I_UiTab::listIcons() const
{
    return {{"upIcon.png", 80, 80}, {"downIcon.png", 80, 80}, {"playIcon.png", 80, 80}, {"battery2Icon.png", 50, 30}};
}

void KAV_I_UiTab::drawListScreen(QPainter &painter, const QVector<QPixmap> &icons) const
{
    // Fills the area below the top status strip, which starts at y 35; the button icons drawn
    // afterwards cover the rows from y 240 down.
    painter.fillRect(QRect(QPoint(0, 35), QPoint(239, 272)), colour(KAVStyling::BackgroundColour));
    painter.setPen(separatorPen());
    painter.drawLine(0, 238, 240, 238);
    painter.drawLine(0, 35, 240, 35);
    painter.drawPixmap(180, 2, icons[3]);
    // Three 80-wide buttons at x 0, 80 and 160 fill the 240-pixel width, and at y 240 their
    // 80-pixel height ends at the bottom edge of 320.
    painter.drawPixmap(0, 240, icons[0]);
    painter.drawPixmap(80, 240, icons[1]);
    painter.drawPixmap(160, 240, icons[2]);
    drawProgramList(painter, 9, 239);
}

QVector<KAVUiTab::Icon> KAV_I_UiTab::runIcons() const
{
    return {{"bigBackIcon.png", 120, 80}, {"bigPauseIcon.png", 120, 80}, {"bigRunIcon.png", 120, 80},
            {"bigPlusIcon.png", 120, 80}, {"bigMinusIcon.png", 120, 80}, {"battery2Icon.png", 50, 30}};
}

void KAV_I_UiTab::drawRunScreen(QPainter &painter, const QVector<QPixmap> &icons) const
{
    painter.setPen(separatorPen());
    painter.drawLine(0, 158, 240, 158);
    painter.drawLine(0, 35, 240, 35);
    // The run icon is required by the unit but not shown here.
    painter.drawPixmap(180, 2, icons[5]);
    // Two columns of 120-wide icons: minus and plus at y 160 sit just under the separator at 158,
    // and back and pause fill the bottom row at y 240.
    painter.drawPixmap(0, 160, icons[4]);
    painter.drawPixmap(120, 160, icons[3]);
    painter.drawPixmap(0, 240, icons[0]);
    painter.drawPixmap(120, 240, icons[1]);
    const QFontMetrics metrics(KAVApplicationStream::timeFontOf(getStyling()));
    // The vertical position is 65 plus half the time font's ascent; an ascent of 20 gives 75.
    drawSampleTime(painter, 5, metrics.ascent() / 2 + 65);
}

std::unique_ptr<KAVApplicationStream> KAV_I_UiTab::buildImage() const
{
    return std::make_unique<KAV_I_ApplicationStream>(getStyling());
}
