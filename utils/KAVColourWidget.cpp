/*
 * Holds a QColor as the widget's value, shows it as a square icon and lets a click open a colour
 * dialog; each change emits colourChanged, which feeds the change relays.
 */
#include "KAVColourWidget.h"

#include <QColorDialog>
#include <QPixmap>

KAVColourWidget::KAVColourWidget(QWidget *pParent)
    : UIBindableWidget<QPushButton>(pParent)
{
    // UserCommitted, UserEdited, Finished and Changed all follow colourChanged; FocusLost and
    // ValueSet get relays with no signal source, and setValue fires ValueSet itself.
    for (int kind : {UserCommitted, UserEdited, Finished, Changed})
        connect(this, &KAVColourWidget::colourChanged, addRelay(kind), &UISignalRelay::slot);
    addRelay(FocusLost);
    addRelay(ValueSet);
    setIconSize(QSize(IconSize, IconSize));
    connect(this, &QPushButton::clicked, this, &KAVColourWidget::onClicked);
    updateIcon();
}

QVariant KAVColourWidget::value() const
{
    return m_colour;
}

QString KAVColourWidget::text() const
{
    return m_colour.name();
}

void KAVColourWidget::setValue(const QVariant &value)
{
    UserRelayBlocker blocker(this);
    // A variant that does not hold a QColor yields an invalid colour, drawn as a transparent icon.
    m_colour = value.userType() == QMetaType::QColor ? value.value<QColor>() : QColor();
    commitBinding();
    emit colourChanged();
    fireEvent(ValueSet);
    blocker.unblock();
    updateIcon();
}

void KAVColourWidget::onClicked()
{
    const QColor colour = QColorDialog::getColor(m_colour, this, tr("Select colour"));
    // A cancelled dialog returns an invalid colour and leaves the value unchanged.
    if (!colour.isValid())
        return;
    m_colour = colour;
    updateIcon();
    emit colourChanged();
}

void KAVColourWidget::updateIcon()
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(m_colour.isValid() ? m_colour : QColor(Qt::transparent));
    setIcon(QIcon(pixmap));
}
