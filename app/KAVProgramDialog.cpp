/*
 * Shared groundwork for the program editors. The constructor picks the confirm label by mode and
 * makes the name field and the confirm button. The editors then build their forms with the helpers
 * for the name check, the count spin box, the button row and the duration message.
 */
#include "KAVProgramDialog.h"

#include "KAVDocument.h"
#include "KAVProgramNameValidator.h"
#include "ZoltAssert.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

KAVProgramDialog::KAVProgramDialog(QWidget *pParent, KAVDocument *pDocument, int mode, const QString &name,
                                   const char *source, int line)
    : QDialog(pParent)
    , m_pDocument(pDocument)
    , m_mode(mode)
{
    QString confirmText = tr("Ok");
    switch (mode) {
    case NewProgram:
        confirmText = tr("Create");
        break;
    case ExistingProgram:
        break;
    default:
        // An unknown mode is reported against the caller's source and line, and the label stays
        // "Ok".
        ZOLT_ASSERT_LINE(0, source, line);
        break;
    }
    m_pNameEdit = new QLineEdit(name, this);
    // The validator, owned by the line edit, limits what can be typed; emptiness and duplicates
    // are checked only on confirm, by checkedName.
    m_pNameEdit->setValidator(new KAVProgramNameValidator(m_pNameEdit));
    m_pConfirmButton = new QPushButton(confirmText, this);
}

QString KAVProgramDialog::checkedName()
{
    const QString name = m_pNameEdit->text();
    if (name.isEmpty()) {
        QMessageBox::critical(this, tr("No name"), tr("No program was specified.\nPlease, specify a program name."));
        return QString();
    }
    // Without a document, only emptiness is checked.
    if (m_pDocument && m_pDocument->containsProgram(name)) {
        QMessageBox::critical(this, tr("Duplicate name"),
                              tr("The program \"%1\" already exists.\nPlease, use a different name.").arg(name));
        return QString();
    }
    return name;
}

QSpinBox *KAVProgramDialog::createCountSpin(int count, int maximum)
{
    auto *pSpin = new QSpinBox(this);
    // With maximum 50 and a program of 60 rows the range is 1 to 60; with 20 rows it is 1 to 50.
    pSpin->setRange(1, qMax(maximum, count));
    pSpin->setValue(count);
    pSpin->setKeyboardTracking(false);
    return pSpin;
}

QLayout *KAVProgramDialog::createButtonRow()
{
    auto *pCancelButton = new QPushButton(tr("Cancel"), this);
    pCancelButton->setAutoDefault(false);
    // Enter anywhere in the dialog confirms, through the same checks as a click.
    m_pConfirmButton->setAutoDefault(true);
    m_pConfirmButton->setDefault(true);
    connect(pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The confirm button was made first; the keyboard reaches it last.
    setTabOrder(pCancelButton, m_pConfirmButton);
    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch(10);
    pButtons->addWidget(pCancelButton);
    pButtons->addWidget(m_pConfirmButton);
    return pButtons;
}

void KAVProgramDialog::showDurationError()
{
    // Nine hours is MaxDuration, 32400 seconds.
    QMessageBox::critical(this, tr("Program duration error"),
                          tr("The program duration is longer than 9 hours.\nPlease, reduce the duration."));
}
