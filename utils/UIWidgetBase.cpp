/*
 * Implements the shared part of bindable widgets. It holds a map from event kind to relay, where
 * several kinds may point to one relay. It owns one binding, whose commit runs as a call on the
 * UserCommitted relay. It also keeps an optional companion widget that is enabled and disabled
 * with the widget. Derived widgets must create their relays with addRelay and shareRelay before
 * setBinding, because the commit call is attached only if the UserCommitted relay already exists.
 * releaseAll tears down the commit call, the binding and the relays.
 */
#include "UIWidgetBase.h"

#include "UIIBinding.h"
#include "UIInfoTip.h"
#include "UISignalRelayMethodCall.h"
#include "ZoltAssert.h"

#include <QSet>
#include <QWidget>

UIWidgetBase::UIWidgetBase(QWidget *pSelf)
    : m_pSelf(pSelf)
{
}

UIWidgetBase::~UIWidgetBase() = default;

void UIWidgetBase::setEnabled(bool enabled)
{
    m_pSelf->QWidget::setEnabled(enabled);
    if (m_pCompanion)
        m_pCompanion->setEnabled(enabled);
}

bool UIWidgetBase::isEnabled() const
{
    return m_pSelf->QWidget::isEnabled();
}

void UIWidgetBase::setValidator(const UIValidatorPtr &)
{
    ZOLT_ASSERT(0, "src\\UIWidgetFor");
}

void UIWidgetBase::addDependency(UIIUserInput *)
{
    ZOLT_ASSERT(0, "src\\UIWidgetFor");
}

QObject *UIWidgetBase::object()
{
    return m_pSelf;
}

QWidget *UIWidgetBase::widget()
{
    return m_pSelf;
}

bool UIWidgetBase::connectEvent(const QObject *pReceiver, const char *member, int kind)
{
    UISignalRelay *pRelay = getRelay(kind);
    if (!pRelay || !pReceiver || !member)
        return false;
    // The string-based connect is used because member is a SIGNAL or SLOT string; a failed
    // connection yields an invalid QMetaObject::Connection, which converts to false.
    return bool(QObject::connect(pRelay, SIGNAL(signal()), pReceiver, member));
}

UIIBinding *UIWidgetBase::getBinding() const
{
    // A binding that is a QObject may have been deleted behind our back.
    if (m_bindingIsObject && !m_bindingGuard)
        return nullptr;
    return m_pBinding;
}

void UIWidgetBase::setBinding(UIIBinding *pBinding)
{
    // Setting the current binding again does nothing; otherwise it would be deleted below and then
    // reused.
    if (pBinding == getBinding() && pBinding)
        return;
    // At most one binding: the widget owns it, so a replaced one goes.
    delete m_pCommitCall;
    if (UIIBinding *pOld = getBinding())
        delete pOld;
    m_pBinding = pBinding;
    // The guard can only track bindings that are QObjects; for other types getBinding relies on
    // the raw pointer.
    m_bindingGuard = dynamic_cast<QObject *>(pBinding);
    m_bindingIsObject = !m_bindingGuard.isNull();
    if (!pBinding)
        return;

    pBinding->setParent(m_pSelf);
    pBinding->setWidget(this);
    if (UISignalRelay *pRelay = getRelay(UserCommitted)) {
        m_pCommitCall = new UISignalRelayMethodCall<UIIBinding>(pBinding, &UIIBinding::commit);
        pRelay->addCall(m_pCommitCall);
    }
    // Fills the widget from the binding's source once the binding is wired to it.
    pBinding->load();
}

void UIWidgetBase::showError(const QString &text)
{
    UIInfoTip(UIInfoTip::Error, this, text, 5000);
}

UISignalRelay *UIWidgetBase::getRelay(int kind) const
{
    return m_relays.value(kind);
}

void UIWidgetBase::setCompanion(QWidget *pCompanion)
{
    m_pCompanion = pCompanion;
}

UISignalRelay *UIWidgetBase::addRelay(int kind)
{
    auto *pRelay = new UISignalRelay(m_pSelf);
    m_relays.insert(kind, pRelay);
    return pRelay;
}

void UIWidgetBase::shareRelay(int kind, int existingKind)
{
    m_relays.insert(kind, m_relays.value(existingKind));
}

void UIWidgetBase::fireEvent(int kind)
{
    if (UISignalRelay *pRelay = getRelay(kind))
        pRelay->slot();
}

void UIWidgetBase::commitBinding()
{
    if (UIIBinding *pBinding = getBinding())
        pBinding->commit();
}

void UIWidgetBase::handleFocusLost()
{
    if (UIIBinding *pBinding = getBinding())
        pBinding->focusLost();
    fireEvent(FocusLost);
}

void UIWidgetBase::releaseAll()
{
    delete m_pCommitCall;
    if (UIIBinding *pBinding = getBinding())
        delete pBinding;
    m_pBinding = nullptr;
    m_bindingIsObject = false;
    const QList<UISignalRelay *> relays = m_relays.values();
    // A shared relay appears under several kinds; building a set first makes each relay get
    // deleted only once.
    for (UISignalRelay *pRelay : QSet<UISignalRelay *>(relays.begin(), relays.end()))
        delete pRelay;
    m_relays.clear();
}

UIWidgetBase::UserRelayBlocker::UserRelayBlocker(UIWidgetBase *pWidget)
    : m_pEdited(pWidget->getRelay(UserEdited))
    , m_pCommitted(pWidget->getRelay(UserCommitted))
{
    // blockSignals returns the previous state, which unblock restores, so nested blockers leave
    // outer blocking in place.
    if (m_pEdited)
        m_editedWasBlocked = m_pEdited->blockSignals(true);
    if (m_pCommitted)
        m_committedWasBlocked = m_pCommitted->blockSignals(true);
}

UIWidgetBase::UserRelayBlocker::~UserRelayBlocker()
{
    unblock();
}

void UIWidgetBase::UserRelayBlocker::unblock()
{
    // m_blocked makes unblock run only once, so the destructor does not restore the saved states a
    // second time after an explicit unblock.
    if (!m_blocked)
        return;
    m_blocked = false;
    if (m_pEdited)
        m_pEdited->blockSignals(m_editedWasBlocked);
    if (m_pCommitted)
        m_pCommitted->blockSignals(m_committedWasBlocked);
}
