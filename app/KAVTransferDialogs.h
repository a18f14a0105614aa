#pragma once

#include "KAVIProgramsStreamProgressBar.h"
#include "KAVITransferObserver.h"

#include <QPointer>

// Shows a transfer procedure to the user: its progress in a
// KAVIProgramsStreamProgressBar and its failures in critical message boxes,
// both over the given parent widget.
class KAVTransferDialogs : public KAVITransferObserver
{
public:
    explicit KAVTransferDialogs(QWidget *pParent);
    ~KAVTransferDialogs() override;

    void beginProgress(int maximum, const QString &label, bool showNow) override;
    void setProgressLabel(const QString &label) override;
    void setProgressValue(int value) override;
    void processEvents() override;
    void endProgress() override;
    void critical(const QString &title, const QString &text) override;

    // The open progress dialog, if any (for tests).
    KAVIProgramsStreamProgressBar *getProgressDialog() const { return m_pDialog; }

private:
    QPointer<QWidget> m_pParent;
    QPointer<KAVIProgramsStreamProgressBar> m_pDialog;
};
