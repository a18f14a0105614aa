#pragma once

#include "UIIWidget.h"
#include "UISignalRelayCall.h"

#include <QMap>
#include <QPointer>

// What every bindable widget shares: the relays, the binding, the companion.
// Concrete widgets derive from their Qt widget and from this (through
// UIBindableWidget), wire their Qt signals to the relays and implement the
// value operations.
class UIWidgetBase : public UIIWidget
{
public:
    explicit UIWidgetBase(QWidget *pSelf);
    ~UIWidgetBase() override;
    UIWidgetBase(const UIWidgetBase &) = delete;
    UIWidgetBase &operator=(const UIWidgetBase &) = delete;

    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void setValidator(const UIValidatorPtr &pValidator) override; // unsupported unless overridden
    void addDependency(UIIUserInput *pOther) override;           // unsupported unless overridden
    QObject *object() override;
    QWidget *widget() override;
    bool connectEvent(const QObject *pReceiver, const char *member, int kind) override;
    void setBinding(UIIBinding *pBinding) override;
    void showError(const QString &text) override;
    UISignalRelay *getRelay(int kind) const override;
    void setCompanion(QWidget *pCompanion) override;

    UIIBinding *getBinding() const;
    QWidget *getCompanion() const { return m_pCompanion; }

protected:
    UISignalRelay *addRelay(int kind);
    // Makes kind an alias of an existing relay.
    void shareRelay(int kind, int existingKind);
    // Fires the relay of a kind as if its Qt signal had arrived.
    void fireEvent(int kind);
    void commitBinding();
    // Focus-out handling after Qt's own: the binding first, then the relay.
    void handleFocusLost();
    // Deletes the binding and the relays (UIBindableWidget's destructor).
    void releaseAll();

    // Keeps the user relays silent while code sets the value.
    class UserRelayBlocker
    {
    public:
        explicit UserRelayBlocker(UIWidgetBase *pWidget);
        ~UserRelayBlocker();
        void unblock();

    private:
        QPointer<UISignalRelay> m_pEdited;
        QPointer<UISignalRelay> m_pCommitted;
        bool m_editedWasBlocked = false;
        bool m_committedWasBlocked = false;
        bool m_blocked = true;
    };

private:
    QWidget *m_pSelf;
    QMap<int, UISignalRelay *> m_relays;
    UIIBinding *m_pBinding = nullptr;
    QPointer<QObject> m_bindingGuard; // set when the binding is a QObject
    bool m_bindingIsObject = false;
    QPointer<UISignalRelayCall> m_pCommitCall;
    QPointer<QWidget> m_pCompanion;
};
