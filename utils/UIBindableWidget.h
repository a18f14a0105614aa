#pragma once

#include "UIWidgetBase.h"

#include <QFocusEvent>
#include <utility>

// A Qt widget W made bindable. Resolves the names that both QWidget and the
// input interface declare, and reports focus loss to the binding and relay.
template <class W>
class UIBindableWidget : public W, public UIWidgetBase
{
public:
    template <class... Args>
    explicit UIBindableWidget(Args &&...args)
        : W(std::forward<Args>(args)...)
        , UIWidgetBase(this)
    {
    }

    // Binding and relays go before W's destructor, which may still emit
    // signals when this object is no longer a bindable widget.
    ~UIBindableWidget() override { releaseAll(); }

    void setEnabled(bool enabled) override { UIWidgetBase::setEnabled(enabled); }
    bool isEnabled() const override { return UIWidgetBase::isEnabled(); }

protected:
    void focusOutEvent(QFocusEvent *pEvent) override
    {
        W::focusOutEvent(pEvent);
        handleFocusLost();
    }
};
