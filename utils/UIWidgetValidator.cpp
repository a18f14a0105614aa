/*
 * Validates the input's value each time its Finished event fires. An invalid value is replaced
 * with the validator's replacement through setValue, and the message shows in a five-second error
 * tip.
 */
#include "UIWidgetValidator.h"

#include "UIIUserInput.h"
#include "UIInfoTip.h"

UIWidgetValidator::UIWidgetValidator(UIIUserInput *pInput, const UIValidatorPtr &pValidator)
    : QObject(pInput->object())
    , m_pInput(pInput)
    , m_pValidator(pValidator)
{
    pInput->onEvent(UIIUserInput::Finished, this, &UIWidgetValidator::validateWidget);
}

void UIWidgetValidator::validateWidget()
{
    if (!m_pValidator)
        return;
    const UIIValidator::Result result = m_pValidator->validate(m_pInput->value());
    if (result.valid)
        return;
    m_pInput->setValue(result.replacement);
    UIInfoTip(UIInfoTip::Error, m_pInput, result.message, 5000);
}
