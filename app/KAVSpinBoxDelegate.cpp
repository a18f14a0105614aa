/*
 * A table delegate that edits a cell with a frameless QSpinBox bounded by the range given at
 * construction, reading and writing the cell's edit-role value as an integer.
 */
#include "KAVSpinBoxDelegate.h"

#include <QSpinBox>

KAVSpinBoxDelegate::KAVSpinBoxDelegate(int minimum, int maximum, QObject *pParent)
    : QStyledItemDelegate(pParent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
}

QWidget *KAVSpinBoxDelegate::createEditor(QWidget *pParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *pSpin = new QSpinBox(pParent);
    pSpin->setFrame(false);
    pSpin->setRange(m_minimum, m_maximum);
    return pSpin;
}

void KAVSpinBoxDelegate::setEditorData(QWidget *pEditor, const QModelIndex &index) const
{
    // A cell without a number shows as 0, and setValue clamps any value into the range.
    if (auto *pSpin = qobject_cast<QSpinBox *>(pEditor))
        pSpin->setValue(index.data(Qt::EditRole).toInt());
}

void KAVSpinBoxDelegate::setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const
{
    if (auto *pSpin = qobject_cast<QSpinBox *>(pEditor)) {
        // Takes in text that was typed but not yet committed, so leaving the editor mid-typing
        // keeps it.
        pSpin->interpretText();
        pModel->setData(index, pSpin->value(), Qt::EditRole);
    }
}

void KAVSpinBoxDelegate::updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The editor covers exactly the cell.
    pEditor->setGeometry(option.rect);
}
