#pragma once

#include <QDialog>

class KAVDocument;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the two program editors share: the mode with its confirm button, the
// name field with its checks, and the button row.
class KAVProgramDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NewProgram = 0, ExistingProgram = 1 };
    static constexpr int MaxDuration = 32400; // 9 hours, in seconds

    QLineEdit *getNameEdit() const { return m_pNameEdit; }
    QPushButton *getConfirmButton() const { return m_pConfirmButton; }

protected:
    // An unknown mode is reported as an assertion of source at line.
    KAVProgramDialog(QWidget *pParent, KAVDocument *pDocument, int mode, const QString &name,
                     const char *source, int line);

    // The name typed, or an empty string after telling the user why it cannot be used.
    QString checkedName();
    // The count of rows: from 1 to maximum, or to count when the program
    // already holds more (one read from a file), so opening it drops nothing.
    // It reports a new value only when the user has finished changing it
    // (arrows, Enter, leaving the box), never for each typed digit.
    QSpinBox *createCountSpin(int count, int maximum);
    // Cancel and the confirm button, right-aligned; Enter confirms.
    QLayout *createButtonRow();
    void showDurationError();

    KAVDocument *m_pDocument;
    int m_mode;
    QLineEdit *m_pNameEdit = nullptr;
    QPushButton *m_pConfirmButton = nullptr;
};
