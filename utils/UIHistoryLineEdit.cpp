/*
 * Fills an editable combo box from an IHistory under one key. remember() records a text and
 * refills the box, and it can also store a check button's state as the key's flag.
 */
#include "UIHistoryLineEdit.h"

#include "ZoltAssert.h"

#include <QAbstractButton>
#include <QSignalBlocker>

UIHistoryLineEdit::UIHistoryLineEdit(IHistory *pHistory, const QString &key, QWidget *pParent)
    : QComboBox(pParent)
    , m_pHistory(pHistory)
    , m_key(key)
{
    ZOLT_ASSERT(pHistory, "src\\UIHistoryLineEdit");
    setEditable(true);
    // Pressing Enter adds no item, so only remember() grows the list.
    setInsertPolicy(QComboBox::NoInsert);
    fill();
}

void UIHistoryLineEdit::remember(const QString &text)
{
    if (!m_pHistory)
        return;
    m_pHistory->addToHistory(m_key, text);

    // Refilling passes through an empty list; listeners must not see that
    // step, only a final text that differs from the one they know.
    const QString before = currentText();
    {
        const QSignalBlocker blocker(this);
        fill();
    }
    if (currentText() != before)
        emit editTextChanged(currentText());

    // m_pCheckButton is a QPointer, so a destroyed button is skipped just like an unset one.
    if (m_pCheckButton)
        m_pHistory->setHistoryFlag(m_key, m_pCheckButton->isChecked());
}

void UIHistoryLineEdit::setCheckButton(QAbstractButton *pButton)
{
    m_pCheckButton = pButton;
}

void UIHistoryLineEdit::fill()
{
    clear();
    const QStringList history = m_pHistory ? m_pHistory->getHistory(m_key) : QStringList();
    addItems(history);
    // With an empty history the edit text stays empty after clear().
    if (!history.isEmpty())
        setEditText(history.first());
}
