#pragma once

#include "UIIValidator.h"
#include "UISignalRelay.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QWidget;
class UIIBinding;

// A form widget whose value can be read, set and bound, and whose input
// events are published through one relay per event kind.
class UIIUserInput
{
public:
    enum Event {
        UserEdited = 0,    // the user changed the value; silent while code sets it
        Finished = 1,      // editing finished; the same relay as Changed except for line edits
        Changed = 2,       // the value changed, by the user or by code
        FocusLost = 3,
        ValueSet = 10,     // code set the value
        UserCommitted = 11 // the user's change is to be committed; silent while code sets it
    };

    virtual ~UIIUserInput() = default;

    virtual QVariant value() const = 0;
    virtual QString text() const = 0;
    virtual void setValue(const QVariant &value) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setValidator(const UIValidatorPtr &pValidator) = 0;
    // Runs this widget's validation again whenever the other one finishes editing.
    virtual void addDependency(UIIUserInput *pOther) = 0;
    virtual QObject *object() = 0;
    virtual QWidget *widget() = 0;
    // String-based form: member is a SLOT() or SIGNAL() signature.
    virtual bool connectEvent(const QObject *pReceiver, const char *member, int kind) = 0;
    virtual void setBinding(UIIBinding *pBinding) = 0;
    virtual void showError(const QString &text) = 0;

    // The relay of an event kind, or nullptr for a kind the widget lacks.
    virtual UISignalRelay *getRelay(int kind) const = 0;

    // Pointer-to-member form of connectEvent.
    template <class Receiver, class Slot>
    QMetaObject::Connection onEvent(int kind, const Receiver *pReceiver, Slot slot) const
    {
        UISignalRelay *pRelay = getRelay(kind);
        if (!pRelay)
            return {};
        return QObject::connect(pRelay, &UISignalRelay::signal, pReceiver, slot);
    }
};
