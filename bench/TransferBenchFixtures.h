#pragma once

#include "KAVDocument.h"
#include "KAVITransferObserver.h"
#include "KAVTableFit.h"
#include "KAV_III_ProgramsStream.h"

#include <ctime>

// Shared pieces of the transfer benchmarks: a procedure without a user
// interface, the built-in list as a KAV-III unit holds it, CPU clocks.

class SilentObserver : public KAVITransferObserver
{
public:
    void beginProgress(int, const QString &, bool) override {}
    void setProgressLabel(const QString &) override {}
    void setProgressValue(int) override {}
    void processEvents() override {}
    void endProgress() override {}
    void critical(const QString &, const QString &text) override { qFatal("%s", qPrintable(text)); }
    bool confirmUpload(const QString &, const KAVTableFit &) override { return true; }
};

// The built-in list as far as table format III holds it: programs with
// frequencies above 4294967.295 Hz are left out.
inline void loadStorablePrograms(KAVDocument &document)
{
    KAVDocument builtins;
    QString errorText;
    builtins.readBuiltins(errorText);
    for (const QString &name : builtins.getProgramNames()) {
        KAVDocument single;
        single.addProgram(builtins.getProgram(name));
        if (KAV_III_ProgramsStream(single, qMakePair(3, 1)).isValid())
            document.addProgram(builtins.getProgram(name));
    }
}

inline double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
