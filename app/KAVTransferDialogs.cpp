#include "KAVTransferDialogs.h"

#include "KAVIProgramsStreamProgressBar.h"

#include <QCoreApplication>
#include <QMessageBox>

KAVTransferDialogs::KAVTransferDialogs(QWidget *pParent)
    : m_pParent(pParent)
{
}

KAVTransferDialogs::~KAVTransferDialogs()
{
    endProgress();
}

void KAVTransferDialogs::beginProgress(int maximum, const QString &label, bool showNow)
{
    endProgress();
    m_pDialog = new KAVIProgramsStreamProgressBar(m_pParent);
    m_pDialog->setRange(0, maximum);
    m_pDialog->setLabelText(label);
    if (showNow)
        m_pDialog->show();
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
    QCoreApplication::processEvents(QEventLoop::AllEvents, KAVIProgramsStreamProgressBar::EventSliceMs);
}

void KAVTransferDialogs::endProgress()
{
    delete m_pDialog.data();
}

void KAVTransferDialogs::critical(const QString &title, const QString &text)
{
    QMessageBox::critical(m_pParent, title, text);
}
