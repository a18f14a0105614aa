/*
 * A progress dialog for the program table transfers that the user cannot dismiss: there is no
 * cancel or close button, close events and Escape are ignored, and each progress step repaints it
 * by processing events briefly.
 */
#include "KAVIProgramsStreamProgressBar.h"

#include <QCloseEvent>
#include <QCoreApplication>

KAVIProgramsStreamProgressBar::KAVIProgramsStreamProgressBar(QWidget *pParent)
    : QProgressDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowModality(Qt::WindowModal);
    setCancelButton(nullptr);
    // The procedures close the dialog themselves; reaching the maximum must not.
    setAutoClose(false);
    setAutoReset(false);
    setRange(0, 100);
    setLabelText(tr("Downloading program table"));
}

void KAVIProgramsStreamProgressBar::setProgress(int percent)
{
    setValue(percent);
    QCoreApplication::processEvents(QEventLoop::AllEvents, EventSliceMs);
}

void KAVIProgramsStreamProgressBar::closeEvent(QCloseEvent *pEvent)
{
    pEvent->ignore();
}
