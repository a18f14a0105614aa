#pragma once

#include "UIIUserInput.h"

// A bindable widget with an optional companion (usually its label) that is
// enabled and disabled together with it.
class UIIWidget : public UIIUserInput
{
public:
    virtual void setCompanion(QWidget *pCompanion) = 0;
};
