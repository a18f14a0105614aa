/*
 * Frequency cells are edited in a line edit whose validator limits typing to the range and
 * decimals of KAVFrequencyDelegate, yet always accepts the text the cell held when editing began.
 * On commit, unchanged text writes nothing, so values read from elsewhere keep every digit; new
 * text is clamped and rounded by typedValue and written back through toText.
 */
#include "KAVFrequencyDelegate.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace {

// The typing range, plus the text the cell held when the editor opened, so
// that Enter on a cell left as it was is never refused.
class FrequencyValidator : public QDoubleValidator
{
public:
    explicit FrequencyValidator(QObject *pParent)
        : QDoubleValidator(KAVFrequencyDelegate::Minimum, KAVFrequencyDelegate::Maximum,
                           KAVFrequencyDelegate::Decimals, pParent)
    {
        setNotation(QDoubleValidator::StandardNotation);
        setLocale(QLocale::c()); // the table holds "." as separator
    }

    void setUnchanged(const QString &text) { m_unchanged = text; }

    State validate(QString &input, int &pos) const override
    {
        if (!m_unchanged.isEmpty() && input == m_unchanged)
            return Acceptable;
        return QDoubleValidator::validate(input, pos);
    }

private:
    QString m_unchanged;
};

} // namespace

QString KAVFrequencyDelegate::toText(double frequency)
{
    // Shortest round-trip digits, then padded: 100 gives "100" and becomes "100.00", 0.5 gives
    // "0.5" and becomes "0.50", and 0.004 stays as it is; infinities and NaN come back without
    // padding.
    QString text = QString::number(frequency, 'f', QLocale::FloatingPointShortest);
    if (!std::isfinite(frequency))
        return text;
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        text += QStringLiteral(".00");
    else if (text.size() - point - 1 < 2)
        text += QLatin1Char('0');
    return text;
}

double KAVFrequencyDelegate::typedValue(double frequency)
{
    // NaN fails both comparisons of qBound; take it as the minimum.
    const double clamped = frequency == frequency ? qBound(Minimum, frequency, Maximum) : Minimum;
    const double scale = std::pow(10.0, Decimals);
    // Rounds to 3 decimals by scaling by 1000, so 1.23456 becomes 1235 / 1000 = 1.235; infinity
    // was clamped to the maximum above, and this second bound keeps a rounding error from stepping
    // past either end.
    return qBound(Minimum, std::round(clamped * scale) / scale, Maximum);
}

QWidget *KAVFrequencyDelegate::createEditor(QWidget *pParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *pEdit = new QLineEdit(pParent);
    pEdit->setFrame(false);
    pEdit->setValidator(new FrequencyValidator(pEdit));
    return pEdit;
}

void KAVFrequencyDelegate::setEditorData(QWidget *pEditor, const QModelIndex &index) const
{
    auto *pEdit = qobject_cast<QLineEdit *>(pEditor);
    if (!pEdit)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // The unchanged text is set before the text itself, so the opened value counts as acceptable
    // from the start.
    if (auto *pValidator = dynamic_cast<FrequencyValidator *>(const_cast<QValidator *>(pEdit->validator())))
        pValidator->setUnchanged(text);
    pEdit->setText(text);
}

void KAVFrequencyDelegate::setModelData(QWidget *pEditor, QAbstractItemModel *pModel, const QModelIndex &index) const
{
    auto *pEdit = qobject_cast<QLineEdit *>(pEditor);
    if (!pEdit)
        return;
    // A cell the user left as it was keeps its exact value.
    if (pEdit->text() == index.data(Qt::EditRole).toString())
        return;
    bool ok = false;
    const double typed = pEdit->text().toDouble(&ok);
    pModel->setData(index, toText(typedValue(ok ? typed : Minimum)), Qt::EditRole);
}

void KAVFrequencyDelegate::updateEditorGeometry(QWidget *pEditor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    pEditor->setGeometry(option.rect);
}
