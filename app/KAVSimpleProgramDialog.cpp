/*
 * The editor for one frequency table: a form with the name, three option boxes and an entry count,
 * above a table of frequency, minutes and seconds. The constructor fills the widgets from the
 * program, and the count spin box grows or trims the table. Confirm writes everything into the
 * program and accepts only when the total duration is within MaxDuration; otherwise it restores
 * the name and entries.
 */
#include "KAVSimpleProgramDialog.h"

#include "KAVFrequencyDelegate.h"
#include "KAVSimpleProgram.h"
#include "KAVSpinBoxDelegate.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The column order must match the header labels and delegates set in the constructor.
enum Column { FrequencyColumn = 0, MinutesColumn = 1, SecondsColumn = 2 };

} // namespace

KAVSimpleProgramDialog::KAVSimpleProgramDialog(QWidget *pParent, KAVDocument *pDocument,
                                               const std::shared_ptr<KAVSimpleProgram> &pProgram, int mode)
    : KAVProgramDialog(pParent, pDocument, mode, pProgram->getName(), "src\\KAVSimpleProgramDialog", 186)
    , m_pProgram(pProgram)
{
    setWindowTitle(tr("Define frequency table"));

    const qint32 options = m_pProgram->getOptions();
    const KAVFrequencyEntries entries = m_pProgram->getEntries();

    m_pBipolarCheck = new QCheckBox(this);
    m_pBipolarCheck->setChecked(options & KAVIProgram::OptionBipolar);
    m_pModulationCheck = new QCheckBox(this);
    m_pModulationCheck->setChecked(options & KAVIProgram::OptionModulation);
    m_pDwellCheck = new QCheckBox(this);
    m_pDwellCheck->setChecked(options & KAVIProgram::OptionDwell);
    m_pCountSpin = createCountSpin(entries.count(), MaxEntries);

    auto *pForm = new QFormLayout;
    pForm->addRow(tr("Program name"), m_pNameEdit);
    pForm->addRow(tr("Bipolar output"), m_pBipolarCheck);
    pForm->addRow(tr("5 Hz modulated"), m_pModulationCheck);
    pForm->addRow(tr("Dwell frequency"), m_pDwellCheck);
    pForm->addRow(tr("Number of frequencies"), m_pCountSpin);

    m_pTable = new QTableWidget(0, 3, this);
    m_pTable->setHorizontalHeaderLabels({tr("Frequency [Hz]"), tr("minutes"), tr("seconds")});
    m_pTable->setColumnWidth(FrequencyColumn, 160);
    m_pTable->setColumnWidth(MinutesColumn, 100);
    m_pTable->setColumnWidth(SecondsColumn, 100);
    m_pTable->setMinimumWidth(400);
    m_pTable->setItemDelegateForColumn(FrequencyColumn, new KAVFrequencyDelegate(m_pTable));
    // Minutes run from 0 to 100 and seconds from 0 to 59, so a single row holds at most 100:59.
    m_pTable->setItemDelegateForColumn(MinutesColumn, new KAVSpinBoxDelegate(0, 100, m_pTable));
    m_pTable->setItemDelegateForColumn(SecondsColumn, new KAVSpinBoxDelegate(0, 59, m_pTable));
    for (const KAVFrequencyEntry &entry : entries)
        appendRow(KAVFrequencyDelegate::toText(entry.frequency), entry.duration / 60, entry.duration % 60);

    // Connected after the initial value, so opening the dialog adds no rows.
    connect(m_pCountSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &KAVSimpleProgramDialog::onFrequencyCountChanged);

    connect(m_pConfirmButton, &QPushButton::clicked, this, &KAVSimpleProgramDialog::onCreateClicked);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(m_pTable);
    pLayout->addLayout(createButtonRow());
}

// Minutes and seconds go in as numbers in the edit role, which the spin box delegate reads and
// writes; the frequency is text for its own delegate.
void KAVSimpleProgramDialog::appendRow(const QString &frequency, int minutes, int seconds)
{
    const int row = m_pTable->rowCount();
    m_pTable->insertRow(row);
    m_pTable->setItem(row, FrequencyColumn, new QTableWidgetItem(frequency));
    auto *pMinutes = new QTableWidgetItem;
    pMinutes->setData(Qt::EditRole, minutes);
    m_pTable->setItem(row, MinutesColumn, pMinutes);
    auto *pSeconds = new QTableWidgetItem;
    pSeconds->setData(Qt::EditRole, seconds);
    m_pTable->setItem(row, SecondsColumn, pSeconds);
}

void KAVSimpleProgramDialog::onFrequencyCountChanged(int count)
{
    // Lowering the count drops rows from the end along with their values; raising it appends
    // default rows, so going from 2 to 5 adds three.
    if (m_pTable->rowCount() > count) {
        m_pTable->setRowCount(count);
        return;
    }
    while (m_pTable->rowCount() < count)
        appendRow(QStringLiteral("100.00"), 3, 0); // 100 Hz for 3 minutes
}

void KAVSimpleProgramDialog::onCreateClicked()
{
    // Kept so that the changes can be taken back when the duration turns out too long.
    const QString backupName = m_pProgram->getName();
    const KAVFrequencyEntries backupEntries = m_pProgram->getEntries();

    const QString name = checkedName();
    // An empty name from checkedName stops here and leaves the program untouched.
    if (name.isEmpty())
        return;

    m_pProgram->setName(name);
    qint32 options = 0;
    if (m_pBipolarCheck->isChecked())
        options |= KAVIProgram::OptionBipolar;
    if (m_pModulationCheck->isChecked())
        options |= KAVIProgram::OptionModulation;
    if (m_pDwellCheck->isChecked())
        options |= KAVIProgram::OptionDwell;
    m_pProgram->setOptions(options);
    m_pProgram->clearEntries();
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        // A cell without an item reads as 0 below.
        auto cell = [this, row](int column) {
            const QTableWidgetItem *pItem = m_pTable->item(row, column);
            return pItem ? pItem->data(Qt::EditRole) : QVariant();
        };
        KAVFrequencyEntry entry;
        // Text that is not a number gives a frequency of 0.
        entry.frequency = cell(FrequencyColumn).toString().toDouble();
        // For example, 4 minutes and 5 seconds give 245.
        entry.duration = cell(MinutesColumn).toInt() * 60 + cell(SecondsColumn).toInt();
        m_pProgram->addEntry(entry);
    }

    // The check runs on the program itself, so the total is getDuration's sum over every row.
    if (m_pProgram->getDuration() <= MaxDuration) {
        accept();
        return;
    }
    showDurationError();
    // The options keep what was just chosen; name and entries go back.
    m_pProgram->setName(backupName);
    m_pProgram->clearEntries();
    for (const KAVFrequencyEntry &entry : backupEntries)
        m_pProgram->addEntry(entry);
}
