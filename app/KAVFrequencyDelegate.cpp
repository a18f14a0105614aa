#include "KAVFrequencyDelegate.h"

#include <QDoubleValidator>
#include <QLineEdit>

QString KAVFrequencyDelegate::toText(double frequency)
{
    // NaN fails both comparisons of qBound; take it as the minimum.
    const double clamped = frequency == frequency ? qBound(Minimum, frequency, Maximum) : Minimum;
    return QString::number(clamped, 'f', Decimals);
}

QWidget *KAVFrequencyDelegate::createEditor(QWidget *pParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *pEdit = new QLineEdit(pParent);
    pEdit->setFrame(false);
    auto *pValidator = new QDoubleValidator(Minimum, Maximum, Decimals, pEdit);
    pValidator->setNotation(QDoubleValidator::StandardNotation);
    pValidator->setLocale(QLocale::c()); // the table holds "." as separator
    pEdit->setValidator(pValidator);
    return pEdit;
}

void KAVFrequencyDelegate::setEditorData(QWidget *pEditor, const QModelIndex &index) const
{
    if (auto *pEdit = qobject_cast<QLineEdit *>(pEditor))
        pEdit->setText(toText(index.data(Qt::EditRole).toString().toDouble()));
}

void KAVFrequencyDelegate::setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const
{
    if (auto *pEdit = qobject_cast<QLineEdit *>(pEditor))
        pModel->setData(index, toText(pEdit->text().toDouble()), Qt::EditRole);
}

void KAVFrequencyDelegate::updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    pEditor->setGeometry(option.rect);
}
