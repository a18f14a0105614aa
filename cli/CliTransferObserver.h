#pragma once

#include "KAVITransferObserver.h"

class CliConsole;

// The console face of the transfer procedures. On a terminal the progress is
// one bar line redrawn in place and wiped at the end; otherwise a plain line is printed for each
// new step ("Deleting sector 13", "Programming page 0") and every tenth
// percent. Failures go to standard error as "Title: text".
class CliTransferObserver : public KAVITransferObserver
{
public:
    explicit CliTransferObserver(CliConsole &console);
    ~CliTransferObserver() override;

    void beginProgress(int maximum, const QString &label, bool showNow) override;
    void setProgressLabel(const QString &label) override;
    void setProgressValue(int value) override;
    void processEvents() override;
    void endProgress() override;
    void critical(const QString &title, const QString &text) override;
    // Prints what the unit cannot hold or keep; goes on only when the
    // programs that do not fit may be skipped (--skip-unfit), and then names
    // each of them.
    bool confirmUpload(const QString &model, const KAVTableFit &fit) override;

    void setSkipUnfit(bool skip) { m_skipUnfit = skip; }

    // "Title: text" of the last failure, on one line; empty while none came.
    QString getFailure() const { return m_failure; }
    void clearFailure() { m_failure.clear(); }

    static constexpr int BarWidth = 30;

private:
    int percent() const;
    void show();

    CliConsole &m_console;
    bool m_open = false;
    int m_maximum = 0;
    int m_value = 0;
    QString m_label;
    // what was shown last
    QString m_shownBar;
    QString m_shownStep;
    int m_shownTenth = -1;
    QString m_failure;
    bool m_skipUnfit = false;
};
