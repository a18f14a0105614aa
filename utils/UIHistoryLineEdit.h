#pragma once

#include "IHistory.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>

// An editable combo box that offers the texts remembered under one key,
// most recent first. Typed texts are not added as items; remember() records one.
class UIHistoryLineEdit : public QComboBox
{
    Q_OBJECT

public:
    // The interface lives apart from the widget so that models need no widget header.
    using IHistory = ::IHistory;

    UIHistoryLineEdit(IHistory *pHistory, const QString &key, QWidget *pParent = nullptr);

    void remember(const QString &text);

    // An optional check button whose state is stored as the key's flag on remember().
    void setCheckButton(QAbstractButton *pButton);
    QAbstractButton *getCheckButton() const { return m_pCheckButton; }

    QString getKey() const { return m_key; }

private:
    void fill();

    IHistory *m_pHistory;
    QString m_key;
    QPointer<QAbstractButton> m_pCheckButton;
};
