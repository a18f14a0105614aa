#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class KAVCombinationProgram;
class KAVDocument;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Edits a combination: its name and its member programs, chosen among the
// document's frequency tables. The program is written only when the input
// passes the checks; storing it is the caller's job.
class KAVCombinationProgramDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NewProgram = 0, ExistingProgram = 1 };
    static constexpr int MaxPrograms = 100;
    static constexpr int MaxEntries = 100;
    static constexpr int MaxDuration = 32400; // 9 hours, in seconds

    KAVCombinationProgramDialog(QWidget *pParent, KAVDocument *pDocument,
                                const std::shared_ptr<KAVCombinationProgram> &pProgram, int mode);

    QStringList getEligibleNames() const { return m_eligibleNames; }
    QString getDefaultName() const { return m_defaultName; }
    QLineEdit *getNameEdit() const { return m_pNameEdit; }
    QSpinBox *getCountSpin() const { return m_pCountSpin; }
    QTableWidget *getTable() const { return m_pTable; }
    QPushButton *getConfirmButton() const { return m_pConfirmButton; }

public slots:
    void onCreateClicked();
    void onProgramCountChanged(int count);

private:
    void appendRow(const QString &name);
    bool checkMembers();

    KAVDocument *m_pDocument;
    std::shared_ptr<KAVCombinationProgram> m_pProgram;
    int m_mode;
    QStringList m_eligibleNames;
    QString m_defaultName;
    QLineEdit *m_pNameEdit = nullptr;
    QSpinBox *m_pCountSpin = nullptr;
    QTableWidget *m_pTable = nullptr;
    QPushButton *m_pConfirmButton = nullptr;
};
