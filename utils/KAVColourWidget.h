/*
 * Declares a bindable push button whose value is a QColor.
 */
#pragma once

#include "UIBindableWidget.h"

#include <QColor>
#include <QPushButton>

// A button showing a colour; a click lets the user pick another one.
class KAVColourWidget : public UIBindableWidget<QPushButton>
{
    Q_OBJECT

public:
    // Side in pixels of the square icon and of the pixmap drawn into it.
    static constexpr int IconSize = 50;

    explicit KAVColourWidget(QWidget *pParent = nullptr);

    QVariant value() const override;
    QString text() const override;   // #rrggbb
    void setValue(const QVariant &value) override;
    // Validation, dependencies and error display are accepted and ignored.
    void setValidator(const UIValidatorPtr &) override {}
    void addDependency(UIIUserInput *) override {}
    void showError(const QString &) override {}

    QColor getColour() const { return m_colour; }

signals:
    void colourChanged();

public slots:
    void onClicked();

private:
    void updateIcon();

    QColor m_colour;
};
