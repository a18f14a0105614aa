/*
 * Member cells are edited with a combo box listing the names the delegate was built with; the
 * chosen text is written to the model as the cell's value.
 */
#include "KAVProgramDelegate.h"

#include <QComboBox>

KAVProgramDelegate::KAVProgramDelegate(const QStringList &names, QObject *pParent)
    : QStyledItemDelegate(pParent)
    , m_names(names)
{
}

QWidget *KAVProgramDelegate::createEditor(QWidget *pParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *pCombo = new QComboBox(pParent);
    pCombo->setFrame(false);
    pCombo->addItems(m_names);
    return pCombo;
}

void KAVProgramDelegate::setEditorData(QWidget *pEditor, const QModelIndex &index) const
{
    if (auto *pCombo = qobject_cast<QComboBox *>(pEditor))
        pCombo->setCurrentIndex(m_names.indexOf(index.data(Qt::EditRole).toString()));
}

void KAVProgramDelegate::setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const
{
    if (auto *pCombo = qobject_cast<QComboBox *>(pEditor))
        pModel->setData(index, pCombo->currentText(), Qt::EditRole);
}

void KAVProgramDelegate::updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    pEditor->setGeometry(option.rect);
}
