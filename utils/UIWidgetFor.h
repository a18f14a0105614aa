#pragma once

#include "UIBindableWidget.h"
#include "UIHistoryLineEdit.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>

class UIWidgetValidator;

// Bindable versions of the Qt input widgets. Which Qt signal feeds which relay:
//
//   widget              UserEdited         Finished       Changed            UserCommitted
//   QLineEdit           textEdited         editingFinished textChanged       editingFinished
//   QComboBox           currentIndexChanged = Changed     currentIndexChanged currentIndexChanged
//   QFontComboBox       currentFontChanged = Changed      currentFontChanged currentFontChanged
//   UIHistoryLineEdit   currentIndexChanged and editTextChanged in all three; Finished = Changed
//
// This table keeps values from bouncing: code that sets a value never raises
// UserEdited or UserCommitted, so the binding does not write it back.
template <class W>
class UIWidgetFor;

template <>
class UIWidgetFor<QLineEdit> : public UIBindableWidget<QLineEdit>
{
public:
    explicit UIWidgetFor(QWidget *pParent = nullptr);

    QVariant value() const override;
    QString text() const override;
    void setValue(const QVariant &value) override;
    using QLineEdit::setValidator;
    void setValidator(const UIValidatorPtr &pValidator) override;
    void addDependency(UIIUserInput *pOther) override;

    UIValidatorPtr getValidator() const { return m_pValidator; }

private:
    UIValidatorPtr m_pValidator;
    UIWidgetValidator *m_pWidgetValidator = nullptr;
};

template <>
class UIWidgetFor<QComboBox> : public UIBindableWidget<QComboBox>
{
public:
    explicit UIWidgetFor(QWidget *pParent = nullptr);

    // The item data (user role) is the value; the item text is the text.
    QVariant value() const override;
    QString text() const override;
    void setValue(const QVariant &value) override;
};

template <>
class UIWidgetFor<QFontComboBox> : public UIBindableWidget<QFontComboBox>
{
public:
    explicit UIWidgetFor(QWidget *pParent = nullptr);

    QVariant value() const override;
    QString text() const override;
    void setValue(const QVariant &value) override;
};

template <>
class UIWidgetFor<UIHistoryLineEdit> : public UIBindableWidget<UIHistoryLineEdit>
{
public:
    UIWidgetFor(UIHistoryLineEdit::IHistory *pHistory, const QString &key, QWidget *pParent = nullptr);

    QVariant value() const override;
    QString text() const override;
    void setValue(const QVariant &value) override;
};
