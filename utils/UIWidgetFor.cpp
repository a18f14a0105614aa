/*
 * Wires each Qt input widget's signals to the relays of the bindable base, and implements value,
 * text and setValue for each widget type. Combo boxes carry the value in user-role item data, the
 * line edit and history edit use their text, and the font combo uses a QFont. Each setValue
 * commits the binding at its end when the value is known. The combo types keep the user relays
 * blocked while the widget changes, so the index or font change itself triggers no commit.
 */
#include "UIWidgetFor.h"

#include "UIWidgetValidator.h"

#include <QFont>

namespace {

// First item whose user-role data equals value, or -1.
int findItemData(const QComboBox *pCombo, const QVariant &value)
{
    // An invalid value never matches, not even an item without data, whose data is also an invalid
    // variant.
    if (!value.isValid())
        return -1;
    for (int i = 0; i < pCombo->count(); ++i) {
        if (pCombo->itemData(i, Qt::UserRole) == value)
            return i;
    }
    return -1;
}

} // namespace

// --- QLineEdit ---------------------------------------------------------------

UIWidgetFor<QLineEdit>::UIWidgetFor(QWidget *pParent)
    : UIBindableWidget<QLineEdit>(pParent)
{
    // Committing is connected first, so listeners of the other relays read a
    // property that already holds the user's value.
    connect(this, &QLineEdit::editingFinished, addRelay(UserCommitted), &UISignalRelay::slot);
    connect(this, &QLineEdit::textEdited, addRelay(UserEdited), &UISignalRelay::slot);
    connect(this, &QLineEdit::editingFinished, addRelay(Finished), &UISignalRelay::slot);
    connect(this, &QLineEdit::textChanged, addRelay(Changed), &UISignalRelay::slot);
    // FocusLost and ValueSet have no Qt signal behind them; they are fired through fireEvent, by
    // handleFocusLost and by setValue.
    addRelay(FocusLost);
    addRelay(ValueSet);
}

QVariant UIWidgetFor<QLineEdit>::value() const
{
    return QLineEdit::text();
}

QString UIWidgetFor<QLineEdit>::text() const
{
    return QLineEdit::text();
}

void UIWidgetFor<QLineEdit>::setValue(const QVariant &value)
{
    // setText raises only Changed, so nothing needs blocking here.
    setText(value.toString());
    fireEvent(ValueSet);
    commitBinding();
}

void UIWidgetFor<QLineEdit>::setValidator(const UIValidatorPtr &pValidator)
{
    // A new validator replaces the previous helper object; a null pointer only removes validation.
    delete m_pWidgetValidator;
    m_pWidgetValidator = nullptr;
    m_pValidator = pValidator;
    if (pValidator)
        m_pWidgetValidator = new UIWidgetValidator(this, pValidator);
}

void UIWidgetFor<QLineEdit>::addDependency(UIIUserInput *pOther)
{
    // Chains the other input's Finished relay into this one's, so listeners of this input's
    // Finished relay also react when the other input finishes.
    UISignalRelay *pOtherFinished = pOther ? pOther->getRelay(Finished) : nullptr;
    if (pOtherFinished)
        connect(pOtherFinished, &UISignalRelay::signal, getRelay(Finished), &UISignalRelay::slot);
}

// --- QComboBox ---------------------------------------------------------------

UIWidgetFor<QComboBox>::UIWidgetFor(QWidget *pParent)
    : UIBindableWidget<QComboBox>(pParent)
{
    using Signal = void (QComboBox::*)(int);
    const Signal indexChanged = &QComboBox::currentIndexChanged;
    // One index change feeds three relays; setValue silences the two user relays with
    // UserRelayBlocker.
    connect(this, indexChanged, addRelay(UserCommitted), &UISignalRelay::slot);
    connect(this, indexChanged, addRelay(UserEdited), &UISignalRelay::slot);
    connect(this, indexChanged, addRelay(Changed), &UISignalRelay::slot);
    // A combo box has no separate end-of-editing signal, so Finished is the Changed relay itself.
    shareRelay(Finished, Changed);
    addRelay(FocusLost);
    addRelay(ValueSet);
}

QVariant UIWidgetFor<QComboBox>::value() const
{
    return currentData(Qt::UserRole);
}

QString UIWidgetFor<QComboBox>::text() const
{
    return currentText();
}

void UIWidgetFor<QComboBox>::setValue(const QVariant &value)
{
    UserRelayBlocker blocker(this);
    const int index = findItemData(this, value);
    if (index < 0) {
        // An unknown value shows the first item and is not committed.
        setCurrentIndex(0);
        return;
    }
    setCurrentIndex(index);
    fireEvent(ValueSet);
    // The relays are restored before the binding commits, so changes caused by the commit reach
    // the user relays again.
    blocker.unblock();
    commitBinding();
}

// --- QFontComboBox -----------------------------------------------------------

UIWidgetFor<QFontComboBox>::UIWidgetFor(QWidget *pParent)
    : UIBindableWidget<QFontComboBox>(pParent)
{
    connect(this, &QFontComboBox::currentFontChanged, addRelay(UserCommitted), &UISignalRelay::slot);
    connect(this, &QFontComboBox::currentFontChanged, addRelay(UserEdited), &UISignalRelay::slot);
    connect(this, &QFontComboBox::currentFontChanged, addRelay(Changed), &UISignalRelay::slot);
    shareRelay(Finished, Changed);
    addRelay(FocusLost);
    addRelay(ValueSet);
}

QVariant UIWidgetFor<QFontComboBox>::value() const
{
    return currentFont();
}

QString UIWidgetFor<QFontComboBox>::text() const
{
    // The family is the name a user recognises; Qt 5 has no meaningful raw name.
    return currentFont().family();
}

void UIWidgetFor<QFontComboBox>::setValue(const QVariant &value)
{
    UserRelayBlocker blocker(this);
    // A variant that does not hold a QFont selects a default-constructed QFont.
    setCurrentFont(value.userType() == QMetaType::QFont ? value.value<QFont>() : QFont());
    // Unlike the other combo types, no ValueSet is fired here, and the commit runs while the user
    // relays are still blocked.
    commitBinding();
}

// --- UIHistoryLineEdit -------------------------------------------------------

UIWidgetFor<UIHistoryLineEdit>::UIWidgetFor(UIHistoryLineEdit::IHistory *pHistory, const QString &key, QWidget *pParent)
    : UIBindableWidget<UIHistoryLineEdit>(pHistory, key, pParent)
{
    using Signal = void (QComboBox::*)(int);
    const Signal indexChanged = &QComboBox::currentIndexChanged;
    // Picking a history entry and typing free text both count as an edit, a change and a commit.
    for (int kind : {UserCommitted, UserEdited, Changed}) {
        UISignalRelay *pRelay = addRelay(kind);
        connect(this, indexChanged, pRelay, &UISignalRelay::slot);
        connect(this, &QComboBox::editTextChanged, pRelay, &UISignalRelay::slot);
    }
    shareRelay(Finished, Changed);
    addRelay(FocusLost);
    addRelay(ValueSet);
}

QVariant UIWidgetFor<UIHistoryLineEdit>::value() const
{
    return currentText();
}

QString UIWidgetFor<UIHistoryLineEdit>::text() const
{
    return currentText();
}

void UIWidgetFor<UIHistoryLineEdit>::setValue(const QVariant &value)
{
    UserRelayBlocker blocker(this);
    const int index = findItemData(this, value);
    if (index < 0) {
        // History entries carry no item data: a text lands in the edit field.
        setCurrentIndex(0);
        // The edit text is set after the index, so the first entry's text does not overwrite it.
        setEditText(value.toString());
        return;
    }
    setCurrentIndex(index);
    fireEvent(ValueSet);
    blocker.unblock();
    commitBinding();
}
