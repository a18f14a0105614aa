/*
 * Declares the create-program dialog, which keeps its choice in a KAVProgramCreateData member and
 * exposes that data, the type combo and the Create button to the caller.
 */
#pragma once

#include "KAVProgramCreateData.h"

#include <QDialog>

class QComboBox;
class QPushButton;

// Asks which kind of program to create.
class KAVProgramCreateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KAVProgramCreateDialog(QWidget *pParent);

    const KAVProgramCreateData &getData() const { return m_data; }
    KAVProgramCreateData &getData() { return m_data; }
    QComboBox *getTypeCombo() const { return m_pTypeCombo; }
    QPushButton *getCreateButton() const { return m_pCreateButton; }

private:
    KAVProgramCreateData m_data;
    QComboBox *m_pTypeCombo = nullptr;
    QPushButton *m_pCreateButton = nullptr;
};
