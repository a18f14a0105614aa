/*
 * Shows a transfer's progress and errors as dialogs over the parent widget. beginProgress opens a
 * fresh progress dialog and takes a KAVProcedureGuard, and endProgress deletes both. Because each
 * begin first ends the previous procedure, at most one dialog and one guard are open at a time.
 */
#include "KAVTransferDialogs.h"

#include "KAVIProgramsStreamProgressBar.h"
#include "KAVProcedureGuard.h"
#include "KAVTableFit.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

KAVTransferDialogs::KAVTransferDialogs(QWidget *pParent)
    : m_pParent(pParent)
{
}

KAVTransferDialogs::~KAVTransferDialogs()
{
    // Closes any progress still open, so neither the dialog nor the guard outlives the observer.
    endProgress();
}

void KAVTransferDialogs::beginProgress(int maximum, const QString &label, bool showNow)
{
    // A second begin without an end closes the earlier dialog and releases its guard before new
    // ones are made.
    endProgress();
    m_pDialog = new KAVIProgramsStreamProgressBar(m_pParent);
    m_pDialog->setRange(0, maximum);
    m_pDialog->setLabelText(label);
    // shown at once: a short procedure must not pass unseen, nor leave the window open to input
    Q_UNUSED(showNow)
    m_pGuard = std::make_unique<KAVProcedureGuard>();
    m_pDialog->show();
    processEvents();
}

void KAVTransferDialogs::setProgressLabel(const QString &label)
{
    if (m_pDialog)
        m_pDialog->setLabelText(label);
}

void KAVTransferDialogs::setProgressValue(int value)
{
    if (m_pDialog)
        m_pDialog->setValue(value);
}

void KAVTransferDialogs::processEvents()
{
    // Handles pending events for at most EventSliceMs per call, so the dialog repaints without the
    // work stalling for long.
    QCoreApplication::processEvents(QEventLoop::AllEvents, KAVIProgramsStreamProgressBar::EventSliceMs);
}

void KAVTransferDialogs::endProgress()
{
    // The QPointer is null if nothing is open or the dialog was already destroyed, and deleting
    // null does nothing, so endProgress may be called any number of times.
    delete m_pDialog.data();
    m_pGuard.reset();
}

void KAVTransferDialogs::critical(const QString &title, const QString &text)
{
    QMessageBox::critical(m_pParent, title, text);
}

bool KAVTransferDialogs::confirmUpload(const QString &model, const KAVTableFit &fit)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Upload programs"), fit.describe(model), QMessageBox::NoButton,
                    m_pParent);
    // The label depends on whether any program is left out of the fit.
    QPushButton *pUpload = box.addButton(fit.getUnfit().isEmpty() ? QStringLiteral("Upload")
                                                                   : QStringLiteral("Upload without them"),
                                         QMessageBox::AcceptRole);
    QPushButton *pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pCancel);
    box.setEscapeButton(pCancel);
    box.exec();
    // Escape and the default button both pick Cancel, so only an explicit click on the upload
    // button returns true.
    return box.clickedButton() == pUpload;
}
