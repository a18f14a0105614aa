#pragma once

#include "UIIValidator.h"

#include <QObject>

class UIIUserInput;

// Runs a validator whenever the widget's editing finishes; an invalid value
// is replaced and its message shown beside the widget.
class UIWidgetValidator : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of the input's widget.
    UIWidgetValidator(UIIUserInput *pInput, const UIValidatorPtr &pValidator);

public slots:
    void validateWidget();

private:
    UIIUserInput *m_pInput;
    UIValidatorPtr m_pValidator;
};
