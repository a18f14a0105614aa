#pragma once

#include <QStyledItemDelegate>

// Edits a frequency cell: 0.02 to 200000 Hz with 2 decimals, stored as text.
class KAVFrequencyDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr double Minimum = 0.02;
    static constexpr double Maximum = 200000.0;
    static constexpr int Decimals = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell text for a frequency: clamped, fixed notation, "." as separator.
    static QString toText(double frequency);

    QWidget *createEditor(QWidget *pParent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *pEditor, const QModelIndex &index) const override;
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
