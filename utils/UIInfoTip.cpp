/*
 * Puts a small error or info icon over the top-left corner of an input's widget, with the text as
 * the icon's tool tip. The icon is a label created as a child of the widget's parent. Each label
 * is tagged, through a dynamic property, with the widget it belongs to. A later tip for the same
 * widget therefore finds and deletes the old label first, and kind Clear stops after that step. A
 * timeout other than -1 schedules the label's own deletion.
 */
#include "UIInfoTip.h"

#include "UIIUserInput.h"
#include "ZoltAssert.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

UIInfoTip::UIInfoTip(int kind, UIIUserInput *pInput, const QString &text, int timeout)
{
    QWidget *pWidget = pInput ? qobject_cast<QWidget *>(pInput->object()) : nullptr;
    ZOLT_ASSERT(pWidget, "src\\UIInfoTip");
    if (!pWidget)
        return;
    // A top-level widget has no parent to hold the icon; it then sits inside it.
    QWidget *pContainer = pWidget->parentWidget() ? pWidget->parentWidget() : pWidget;

    const QObjectList children = pContainer->children();
    for (QObject *pChild : children) {
        // Children without the property yield a null QObject, which never matches the non-null
        // widget, so only tips of this widget are removed.
        if (pChild->property(Property).value<QObject *>() == pWidget)
            delete pChild;
    }

    QString pixmapPath;
    switch (kind) {
    case Clear:
        return;
    case Error:
        pixmapPath = QStringLiteral(":/rc/error_small.png");
        break;
    case Info:
        pixmapPath = QStringLiteral(":/rc/info_small.png");
        break;
    default:
        ZOLT_ASSERT(0, "src\\UIInfoTip");
        return;
    }

    const QPixmap pixmap(pixmapPath);
    auto *pLabel = new QLabel(pContainer);
    pLabel->setPixmap(pixmap);
    pLabel->setFrameShape(QFrame::NoFrame);
    pLabel->resize(pixmap.size());
    pLabel->setToolTip(text);
    pLabel->setProperty(Property, QVariant::fromValue<QObject *>(pWidget));
    // Overlaps the widget's corner, in the parent's coordinates.
    pLabel->move(pContainer == pWidget ? QPoint(0, 0) : pWidget->pos() + QPoint(-12, -8));
    pLabel->show();
    pLabel->raise();
    if (timeout != -1)
        QTimer::singleShot(timeout, pLabel, &QObject::deleteLater);
    m_pLabel = pLabel;
}
