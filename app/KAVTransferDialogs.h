#pragma once

#include "KAVIProgramsStreamProgressBar.h"
#include "KAVITransferObserver.h"

#include <QPointer>

#include <memory>

class KAVProcedureGuard;

// Shows a transfer procedure to the user: its progress in a
// KAVIProgramsStreamProgressBar, shown at once however short the work, and
// its failures in critical message boxes, both over the given parent widget.
// While the progress is open no input reaches the program (KAVProcedureGuard).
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
    // A warning box: "Upload without them" (or "Upload" when every program
    // fits) and "Cancel", the default button.
    bool confirmUpload(const QString &model, const KAVTableFit &fit) override;

    // The open progress dialog, if any (for tests).
    KAVIProgramsStreamProgressBar *getProgressDialog() const { return m_pDialog; }

private:
    QPointer<QWidget> m_pParent;
    QPointer<KAVIProgramsStreamProgressBar> m_pDialog;
    std::unique_ptr<KAVProcedureGuard> m_pGuard;
};
