#pragma once

#include "KAVProgramDialog.h"

#include <QStringList>
#include <memory>

class KAVCombinationProgram;
class QSpinBox;
class QTableWidget;

// Edits a combination: its name and its member programs, chosen among the
// document's frequency tables. The program is written only when the input
// passes the checks; storing it is the caller's job.
class KAVCombinationProgramDialog : public KAVProgramDialog
{
    Q_OBJECT

public:
    static constexpr int MaxPrograms = 100;
    static constexpr int MaxEntries = 100;

    KAVCombinationProgramDialog(QWidget *pParent, KAVDocument *pDocument,
                                const std::shared_ptr<KAVCombinationProgram> &pProgram, int mode);

    QStringList getEligibleNames() const { return m_eligibleNames; }
    QString getDefaultName() const { return m_defaultName; }
    QSpinBox *getCountSpin() const { return m_pCountSpin; }
    QTableWidget *getTable() const { return m_pTable; }

public slots:
    void onCreateClicked();
    void onProgramCountChanged(int count);

private:
    void appendRow(const QString &name);
    bool checkMembers();

    std::shared_ptr<KAVCombinationProgram> m_pProgram;
    QStringList m_eligibleNames;
    QString m_defaultName;
    QSpinBox *m_pCountSpin = nullptr;
    QTableWidget *m_pTable = nullptr;
};
