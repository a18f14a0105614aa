/*
 * Builds a dialog that shows the given release notes in a text browser, whose links open outside
 * the program, above a single Close button that accepts the dialog.
 */
#include "PackageReleaseNotesDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

PackageReleaseNotesDialog::PackageReleaseNotesDialog(const QString &releaseNotes, QWidget *pParent)
    : QDialog(pParent)
{
    setWindowTitle(tr("Release Notes"));
    // Drops the title bar's context help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *pLayout = new QVBoxLayout(this);
    m_pText = new QTextBrowser(this);
    // Object names let other code find the viewer and the button by name.
    m_pText->setObjectName(QStringLiteral("releaseNotes"));
    m_pText->setOpenExternalLinks(true);
    m_pText->setText(releaseNotes);
    pLayout->addWidget(m_pText);

    auto *pButtons = new QDialogButtonBox(this);
    QPushButton *pClose = pButtons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    pClose->setObjectName(QStringLiteral("closeButton"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    pLayout->addWidget(pButtons);
    resize(500, 400);
}
