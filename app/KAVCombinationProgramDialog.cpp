/*
 * Builds the editor for a combination. It has the base dialog's name field, a spin box for the
 * member count and a one-column table whose cells are chosen, through a delegate, from the
 * document's non-combination programs. When the count changes, rows holding the first eligible
 * name are added, or rows are dropped from the end. On confirmation the name and each row are
 * checked and the shared program is rewritten from the rows. If the resulting entry count or
 * duration is over its limit, the previous name and members are put back and the dialog stays
 * open.
 */
#include "KAVCombinationProgramDialog.h"

#include "KAVCombinationProgram.h"
#include "KAVDocument.h"
#include "KAVProgramDelegate.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

KAVCombinationProgramDialog::KAVCombinationProgramDialog(QWidget *pParent, KAVDocument *pDocument,
                                                         const std::shared_ptr<KAVCombinationProgram> &pProgram,
                                                         int mode)
    : KAVProgramDialog(pParent, pDocument, mode, pProgram->getName(), "src\\KAVCombinationProgramDialog", 134)
    , m_pProgram(pProgram)
{
    setWindowTitle(tr("Define combination"));

    // Only frequency tables may become members.
    if (m_pDocument) {
        const KAVProgramMap &programs = m_pDocument->getPrograms();
        for (auto it = programs.constBegin(); it != programs.constEnd(); ++it) {
            if (!it.value()->isCombination())
                m_eligibleNames.append(it.key());
        }
    }
    // With no eligible program this is an empty string, so rows added later start empty and
    // checkMembers rejects them.
    m_defaultName = m_eligibleNames.value(0);

    const QVector<KAVProgramPtr> members = m_pProgram->getMembers();

    m_pCountSpin = createCountSpin(members.count(), MaxPrograms);

    auto *pForm = new QFormLayout;
    pForm->addRow(tr("Program name"), m_pNameEdit);
    pForm->addRow(tr("Number of programs"), m_pCountSpin);

    m_pTable = new QTableWidget(0, 1, this);
    m_pTable->setHorizontalHeaderLabels({tr("Program")});
    m_pTable->setColumnWidth(0, 380);
    m_pTable->setMinimumWidth(400);
    m_pTable->setItemDelegateForColumn(0, new KAVProgramDelegate(m_eligibleNames, m_pTable));
    for (const KAVProgramPtr &pMember : members)
        appendRow(pMember->getName());

    // Connected after the initial value, so opening the dialog adds no rows.
    connect(m_pCountSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &KAVCombinationProgramDialog::onProgramCountChanged);

    connect(m_pConfirmButton, &QPushButton::clicked, this, &KAVCombinationProgramDialog::onCreateClicked);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(m_pTable);
    pLayout->addLayout(createButtonRow());
}

void KAVCombinationProgramDialog::appendRow(const QString &name)
{
    const int row = m_pTable->rowCount();
    m_pTable->insertRow(row);
    m_pTable->setItem(row, 0, new QTableWidgetItem(name));
}

void KAVCombinationProgramDialog::onProgramCountChanged(int count)
{
    // Example: going from 2 to 5 adds three rows holding the default name; going from 5 to 1 then
    // drops the last four rows and keeps the first row's choice.
    while (m_pTable->rowCount() < count)
        appendRow(m_defaultName);
    if (m_pTable->rowCount() > count)
        m_pTable->setRowCount(count);
}

// Every row must name a program of the document; an empty member would leave
// a combination that cannot be saved or uploaded as shown.
bool KAVCombinationProgramDialog::checkMembers()
{
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        const QTableWidgetItem *pItem = m_pTable->item(row, 0);
        // A cell that has no item counts as empty.
        const QString name = pItem ? pItem->text() : QString();
        if (name.isEmpty()) {
            QMessageBox::critical(this, tr("Unknown program"),
                                  tr("Row %1 names no program.\nPlease, choose a program for every row.").arg(row + 1));
            return false;
        }
        // Without a document no name can be confirmed, so the first row fails.
        if (!m_pDocument || !m_pDocument->containsProgram(name)) {
            QMessageBox::critical(this, tr("Unknown program"),
                                  tr("The program \"%1\" does not exist.\nPlease, choose another program.").arg(name));
            return false;
        }
    }
    return true;
}

void KAVCombinationProgramDialog::onCreateClicked()
{
    // The program is shared with the caller and is changed in place, so its state is saved before
    // anything is written.
    const QString backupName = m_pProgram->getName();
    const QVector<KAVProgramPtr> backupMembers = m_pProgram->getMembers();

    const QString name = checkedName();
    if (name.isEmpty() || !checkMembers())
        return;

    m_pProgram->setName(name);
    m_pProgram->clearMembers();
    for (int row = 0; row < m_pTable->rowCount(); ++row)
        m_pProgram->addMember(m_pDocument->getProgram(m_pTable->item(row, 0)->text()));

    auto restore = [this, &backupName, &backupMembers] {
        m_pProgram->setName(backupName);
        m_pProgram->clearMembers();
        for (const KAVProgramPtr &pMember : backupMembers)
            m_pProgram->addMember(pMember);
    };
    // The limits can only be tested on the rewritten program, because its entries and duration
    // come from the members; a failed test restores the backup.
    if (m_pProgram->getEntries().count() > MaxEntries) {
        QMessageBox::critical(this, tr("Program entry count error"),
                              tr("The resulting number of frequency entries exceeds 100.\nPlease, reduce the number of programs."));
        restore();
        return;
    }
    if (m_pProgram->getDuration() > MaxDuration) {
        showDurationError();
        restore();
        return;
    }
    // accept is reached only when the name, the members and both limits have passed.
    accept();
}
