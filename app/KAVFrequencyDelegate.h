#pragma once

#include <QStyledItemDelegate>

// Edits a frequency cell, stored as text in fixed notation with "." as
// separator. A cell keeps the exact value it was given (a value read from a
// file or a unit may hold more decimals, or lie outside the typing range);
// only what the user types is limited to 0.001 to 4294967.295 Hz with 3
// decimals, what the units' program tables hold.
class KAVFrequencyDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr double Minimum = 0.001;
    static constexpr double Maximum = 4294967.295;
    static constexpr int Decimals = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell text for a frequency: the shortest fixed form that reads back
    // to exactly this value, with at least 2 decimals ("100.00", "0.004").
    static QString toText(double frequency);
    // A typed value as the cell stores it: clamped to the range, rounded to
    // the decimals; not a number counts as the minimum.
    static double typedValue(double frequency);

    QWidget *createEditor(QWidget *pParent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *pEditor, const QModelIndex &index) const override;
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
