#pragma once

#include "FuzzSupport.h"
#include "KAVDocument.h"
#include "KAVProgramsStream.h"
#include "KAVSimpleProgram.h"

#include <cmath>

// What a download does with a decoded table: the programs enter a document
// (names already there are skipped), and the programs tab lists them.
inline void checkDecodedTable(bool decoded, const KAVProgramsStream::Programs &programs, KAVDocument &document)
{
    if (!decoded) {
        FUZZ_CHECK(programs.isEmpty(), QString());
        return;
    }
    document.clearPrograms();
    KAVProgramsStream::addNewPrograms(document, programs);
    FUZZ_CHECK(document.getProgramCount() <= programs.size(), QString());
    for (const auto &pProgram : programs) {
        FUZZ_CHECK(document.containsProgram(pProgram->getName()), pProgram->getName());
        FUZZ_CHECK(pProgram->getEntries().size() <= KAVProgramsStream::MaxEntryCount, pProgram->getName());
        for (const KAVFrequencyEntry &entry : pProgram->getEntries())
            FUZZ_CHECK(std::isfinite(entry.frequency) && entry.frequency >= 0 && entry.duration >= 0, pProgram->getName());
        pProgram->getDuration();
    }
}
