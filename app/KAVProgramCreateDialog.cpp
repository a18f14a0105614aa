/*
 * A small modal dialog with one combo box for the program type and Cancel and Create buttons;
 * Create is the default button, so Enter accepts.
 */
#include "KAVProgramCreateDialog.h"

#include "UIPropertyBinding.h"
#include "UIWidgetFor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

KAVProgramCreateDialog::KAVProgramCreateDialog(QWidget *pParent)
    : QDialog(pParent)
{
    setWindowTitle(tr("Create new program"));

    auto *pTypeCombo = new UIWidgetFor<QComboBox>(this);
    // Each item carries its Type value as item data, in the order of the Type enum.
    pTypeCombo->addItem(tr("Frequency table"), int(KAVProgramCreateData::FrequencyTable));
    pTypeCombo->addItem(tr("Combine existing programs"), int(KAVProgramCreateData::Combination));
    // The binding points at m_data's ProgramType entry, which is where getData() reads the chosen
    // type after the dialog closes.
    pTypeCombo->setBinding(new UIPropertyBinding<KAVProgramCreateDataTraits>(&m_data, KAVProgramCreateData::ProgramType));
    m_pTypeCombo = pTypeCombo;

    auto *pForm = new QFormLayout;
    pForm->addRow(tr("Program type"), m_pTypeCombo);

    auto *pCancelButton = new QPushButton(tr("Cancel"), this);
    m_pCreateButton = new QPushButton(tr("Create"), this);
    m_pCreateButton->setDefault(true);
    connect(pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pCreateButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch(10);
    pButtons->addWidget(pCancelButton);
    pButtons->addWidget(m_pCreateButton);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addLayout(pButtons);
}
