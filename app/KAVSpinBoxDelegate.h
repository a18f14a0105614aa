/*
 * Declares a spin-box delegate whose minimum and maximum are fixed at construction. The getters
 * expose the bounds, and the overrides create, fill, read back and place the editor.
 */
#pragma once

#include <QStyledItemDelegate>

// Edits a whole-number cell within a range.
class KAVSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    KAVSpinBoxDelegate(int minimum, int maximum, QObject *pParent = nullptr);

    int getMinimum() const { return m_minimum; }
    int getMaximum() const { return m_maximum; }

    QWidget *createEditor(QWidget *pParent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *pEditor, const QModelIndex &index) const override;
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_minimum;
    int m_maximum;
};
