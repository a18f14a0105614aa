#pragma once

#include <QMainWindow>

class QLabel;
class QPushButton;

// The updater's only window: replaces the program's executable with the
// staged new version, keeping the previous one beside it as ".old".
class KAVUpdaterWindow : public QMainWindow
{
    Q_OBJECT

public:
    // applicationDirectory holds the executable, dataDirectory the staged
    // package (the main program's per-user data directory).
    KAVUpdaterWindow(const QString &applicationDirectory, const QString &dataDirectory, QWidget *pParent = nullptr);
    ~KAVUpdaterWindow() override;

    QString getStagedPath() const { return m_stagedPath; }
    QString getExecutablePath() const { return m_executablePath; }
    QString getOldCopyPath() const { return m_oldCopyPath; }

    QLabel *getLabel() const { return m_pLabel; }
    QPushButton *getNextButton() const { return m_pNextButton; }
    QPushButton *getCancelButton() const { return m_pCancelButton; }

public slots:
    void onNext();
    void onCancel();

private:
    // Puts the new version in place; false leaves the previous one there.
    bool installStagedPackage();
    void showEndState(const QString &text);

    QString m_stagedPath;
    QString m_executablePath;
    QString m_oldCopyPath;
    QString m_dataDirectory;
    QLabel *m_pLabel = nullptr;
    QPushButton *m_pNextButton = nullptr;
    QPushButton *m_pCancelButton = nullptr;
};
