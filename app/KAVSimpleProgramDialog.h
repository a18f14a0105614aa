#pragma once

#include "KAVProgramDialog.h"

#include <memory>

class KAVSimpleProgram;
class QCheckBox;
class QSpinBox;
class QTableWidget;

// Edits a frequency table: name, options and entries. The program is written
// only when the input passes the checks; storing it is the caller's job.
class KAVSimpleProgramDialog : public KAVProgramDialog
{
    Q_OBJECT

public:
    static constexpr int MaxEntries = 100;

    KAVSimpleProgramDialog(QWidget *pParent, KAVDocument *pDocument, const std::shared_ptr<KAVSimpleProgram> &pProgram,
                           int mode);

    QCheckBox *getBipolarCheck() const { return m_pBipolarCheck; }
    QCheckBox *getModulationCheck() const { return m_pModulationCheck; }
    QCheckBox *getDwellCheck() const { return m_pDwellCheck; }
    QSpinBox *getCountSpin() const { return m_pCountSpin; }
    QTableWidget *getTable() const { return m_pTable; }

public slots:
    void onCreateClicked();
    void onFrequencyCountChanged(int count);

private:
    void appendRow(const QString &frequency, int minutes, int seconds);

    std::shared_ptr<KAVSimpleProgram> m_pProgram;
    QCheckBox *m_pBipolarCheck = nullptr;
    QCheckBox *m_pModulationCheck = nullptr;
    QCheckBox *m_pDwellCheck = nullptr;
    QSpinBox *m_pCountSpin = nullptr;
    QTableWidget *m_pTable = nullptr;
};
