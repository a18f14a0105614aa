/*
 * Keeps the set of calls a relay owns as children and runs them in slot() after the signal. A
 * destroyed call removes itself from the set.
 */
#include "UISignalRelay.h"

#include "UISignalRelayCall.h"

#include <QPointer>

void UISignalRelay::addCall(UISignalRelayCall *pCall)
{
    if (!pCall || m_calls.contains(pCall))
        return;
    pCall->setParent(this);
    m_calls.insert(pCall);
    connect(pCall, &QObject::destroyed, this, [this, pCall] { m_calls.remove(pCall); });
}

void UISignalRelay::removeCall(UISignalRelayCall *pCall)
{
    if (m_calls.remove(pCall))
        pCall->disconnect(this);
}

void UISignalRelay::slot()
{
    if (signalsBlocked())
        return;
    // A receiver or a call may destroy the relay (closing a form, for instance).
    const QPointer<UISignalRelay> self(this);
    emit signal();
    if (!self)
        return;
    // Iterates over a copy, so a call may add or remove calls; a call removed meanwhile is skipped
    // by the contains check.
    const QSet<UISignalRelayCall *> calls = m_calls;
    for (UISignalRelayCall *pCall : calls) {
        if (!self)
            return;
        if (m_calls.contains(pCall))
            pCall->call();
    }
}
