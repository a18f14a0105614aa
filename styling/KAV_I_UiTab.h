#pragma once

#include "KAVUiTab.h"

// The "KAV-I UI" tab: the style of the KAV-I family on its 240 x 320 screen.
class KAV_I_UiTab : public KAVUiTab
{
    Q_OBJECT

public:
    static constexpr int ScreenWidth = 240;
    static constexpr int ScreenHeight = 320;

    // The document and the connection watcher belong to the main window.
    KAV_I_UiTab(QWidget *pParent, KAVDocument *pDocument, USBConnectionState *pConnectionState);

protected:
    QString sizeMessage(const QSize &required, const QSize &actual) const override;
    QPoint splashPosition() const override { return QPoint(20, 60); }
    QVector<KAVApplicationStream::Asset> statusAssets() const override;
    QVector<Icon> listIcons() const override;
    void drawListScreen(QPainter &painter, const QVector<QPixmap> &icons) const override;
    QVector<Icon> runIcons() const override;
    void drawRunScreen(QPainter &painter, const QVector<QPixmap> &icons) const override;
    std::unique_ptr<KAVApplicationStream> buildImage() const override;
    KAVUnitFamily::Screen screen() const override { return KAVUnitFamily::Screen::KAV_I; }
};
