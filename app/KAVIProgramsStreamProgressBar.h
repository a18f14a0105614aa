#pragma once

#include "KAV_0_ProgramsStream.h"
#include "KAV_III_ProgramsStream.h"
#include "KAV_I_ProgramsStream.h"

#include <QProgressDialog>

// The progress dialog of the transfers: window-modal, without a cancel or a
// close button, so the user cannot start a second transfer while one runs.
// It starts as the download dialog (0 to 100, "Downloading program table")
// and takes the table readers' progress directly.
class KAVIProgramsStreamProgressBar : public QProgressDialog,
                                      public KAV_0_ProgramsStream::IProgress,
                                      public KAV_I_ProgramsStream::IProgress,
                                      public KAV_III_ProgramsStream::IProgress
{
    Q_OBJECT

public:
    static constexpr int EventSliceMs = 10; // how long each step lets the window catch up

    explicit KAVIProgramsStreamProgressBar(QWidget *pParent);

    // Sets the value, then processes pending events for at most 10 ms.
    void setProgress(int percent) override;

    // The procedure that opened the dialog closes it; Escape and the close
    // button leave it where it is.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *pEvent) override;
};
