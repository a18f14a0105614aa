#pragma once

#include <QDialog>
#include <memory>

class KAVDocument;
class KAVSimpleProgram;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Edits a frequency table: name, options and entries. The program is written
// only when the input passes the checks; storing it is the caller's job.
class KAVSimpleProgramDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NewProgram = 0, ExistingProgram = 1 };
    static constexpr int MaxEntries = 100;
    static constexpr int MaxDuration = 32400; // 9 hours, in seconds

    KAVSimpleProgramDialog(QWidget *pParent, KAVDocument *pDocument, const std::shared_ptr<KAVSimpleProgram> &pProgram,
                           int mode);

    QLineEdit *getNameEdit() const { return m_pNameEdit; }
    QCheckBox *getBipolarCheck() const { return m_pBipolarCheck; }
    QCheckBox *getModulationCheck() const { return m_pModulationCheck; }
    QCheckBox *getDwellCheck() const { return m_pDwellCheck; }
    QSpinBox *getCountSpin() const { return m_pCountSpin; }
    QTableWidget *getTable() const { return m_pTable; }
    QPushButton *getConfirmButton() const { return m_pConfirmButton; }

public slots:
    void onCreateClicked();
    void onFrequencyCountChanged(int count);

private:
    void appendRow(const QString &frequency, int minutes, int seconds);

    KAVDocument *m_pDocument;
    std::shared_ptr<KAVSimpleProgram> m_pProgram;
    int m_mode;
    QLineEdit *m_pNameEdit = nullptr;
    QCheckBox *m_pBipolarCheck = nullptr;
    QCheckBox *m_pModulationCheck = nullptr;
    QCheckBox *m_pDwellCheck = nullptr;
    QSpinBox *m_pCountSpin = nullptr;
    QTableWidget *m_pTable = nullptr;
    QPushButton *m_pConfirmButton = nullptr;
};
