#pragma once

#include <QString>

class KAVTableFit;

// What a transfer procedure shows its user: one progress display at a time
// and critical messages. The programs tab and the interface tabs show
// dialogs; a console tool can print instead.
class KAVITransferObserver
{
public:
    virtual ~KAVITransferObserver() = default;

    // Opens the progress display with the range 0 to maximum. showNow shows it
    // at once; otherwise it appears when the work takes a while.
    virtual void beginProgress(int maximum, const QString &label, bool showNow) = 0;
    virtual void setProgressLabel(const QString &label) = 0;
    virtual void setProgressValue(int value) = 0;
    // Lets the user interface catch up between steps (at most 10 ms).
    virtual void processEvents() = 0;
    virtual void endProgress() = 0;

    // A failure or refusal, titled with the operation's name.
    virtual void critical(const QString &title, const QString &text) = 0;

    // Before an upload of a document that the unit (model) cannot hold in
    // full, or does not keep as shown: true to go on, leaving out the
    // programs that do not fit; false sends nothing. An observer that cannot
    // ask goes on past what is only lost in the format, never past programs
    // that would be left out.
    virtual bool confirmUpload(const QString &model, const KAVTableFit &fit);
};
