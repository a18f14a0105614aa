/*
 * Evaluates the watched input's value against the mode's rule on construction and on every Changed
 * event. The result is applied to each target that is still alive. m_seen holds the value from the
 * previous check, so WhenChanged enables only on a check where the value moved since the last one.
 */
#include "UIWidgetEnabler.h"

#include "UIIUserInput.h"
#include "ZoltAssert.h"

#include <QWidget>

UIWidgetEnabler::UIWidgetEnabler(UIIUserInput *pWatched, int mode, const QVariant &reference,
                                 UIIUserInput *pTarget, QWidget *pTargetWidget)
    : QObject(pWatched->object())
    , m_pWatched(pWatched)
    , m_mode(mode)
    , m_reference(reference)
    , m_seen(pWatched->value())
    , m_pTarget(pTarget)
    , m_targetGuard(pTarget ? pTarget->object() : nullptr)
    , m_pTargetWidget(pTargetWidget)
{
    pWatched->onEvent(UIIUserInput::Changed, this, &UIWidgetEnabler::checkValue);
    checkValue();
}

void UIWidgetEnabler::checkValue()
{
    const QVariant value = m_pWatched->value();
    bool enable = false;
    switch (m_mode) {
    case WhenChanged:
        enable = value != m_seen;
        break;
    case WhenEqual:
        enable = value == m_reference;
        break;
    case UnlessEqual:
        enable = value != m_reference;
        break;
    default:
        ZOLT_ASSERT(0, "src\\UIWidgetEnabler");
        // An unknown mode returns before touching m_seen or either target.
        return;
    }
    m_seen = value;
    if (m_pTarget && m_targetGuard)
        m_pTarget->setEnabled(enable);
    if (m_pTargetWidget)
        m_pTargetWidget->setEnabled(enable);
}

void UIWidgetEnabler::resetValue()
{
    m_seen = m_pWatched->value();
}
