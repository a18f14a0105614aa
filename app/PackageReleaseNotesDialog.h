#pragma once

#include <QDialog>

class QTextBrowser;

// Shows the release notes of a staged version (rich text allowed).
class PackageReleaseNotesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PackageReleaseNotesDialog(const QString &releaseNotes, QWidget *pParent = nullptr);

    QTextBrowser *getTextView() const { return m_pText; }

private:
    QTextBrowser *m_pText = nullptr;
};
