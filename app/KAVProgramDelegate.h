/*
 * Declares a delegate holding a fixed list of program names, copied in at construction, which
 * every editor it creates offers in the same order.
 */
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// Edits a member cell by choosing one of the eligible program names.
class KAVProgramDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KAVProgramDelegate(const QStringList &names, QObject *pParent = nullptr);

    // Returns a copy; changing it leaves the delegate's list as it is.
    QStringList getNames() const { return m_names; }

    QWidget *createEditor(QWidget *pParent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *pEditor, const QModelIndex &index) const override;
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QStringList m_names;
};
