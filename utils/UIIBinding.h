#pragma once

class QObject;
class UIIUserInput;

// Ties one bindable widget to one value held elsewhere.
class UIIBinding
{
public:
    virtual ~UIIBinding() = default;
    virtual void load() = 0;   // value to widget
    virtual void commit() = 0; // widget to value
    virtual void setParent(QObject *pParent) = 0;
    virtual void setWidget(UIIUserInput *pWidget) = 0;
    virtual void focusLost() = 0;
};
