// Frequency-table text files: read as the programs tab reads an imported file.

#include "FuzzSupport.h"
#include "KAVDocument.h"
#include "KAVIProgram.h"

#include <cmath>

namespace {
// Built once: a document reads the settings and fonts when it is made.
KAVDocument *g_pDocument = nullptr;
KAVDocument *g_pReread = nullptr;
QString g_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    g_pDocument = new KAVDocument;
    g_pReread = new KAVDocument;
    g_path = FuzzSupport::scratchPath() + QStringLiteral("/table.txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::writeFile(g_path, FuzzSupport::bytes(data, size));
    KAVDocument &document = *g_pDocument;
    document.clearPrograms();
    QString errorText;
    const bool ok = document.readFile(g_path, errorText);

    FUZZ_CHECK(ok == errorText.isEmpty(), errorText);
    FUZZ_CHECK(errorText.count(QLatin1Char('\n')) <= KAVDocument::MaxErrorMessages, errorText);
    for (auto it = document.getPrograms().constBegin(); it != document.getPrograms().constEnd(); ++it) {
        const KAVIProgram &program = *it.value();
        FUZZ_CHECK(program.getName() == it.key(), it.key());
        FUZZ_CHECK(program.getName().size() <= KAVDocument::MaxNameLength, it.key());
        FUZZ_CHECK(!program.getName().contains(QLatin1Char('\t')), it.key());
        FUZZ_CHECK(!program.getEntries().isEmpty(), it.key());
        for (const KAVFrequencyEntry &entry : program.getEntries())
            FUZZ_CHECK(std::isfinite(entry.frequency) && entry.frequency >= 0.05, it.key());
        // The programs tab shows every program's total duration.
        program.getDuration();
    }

    // What the document writes it must read back without complaint.
    KAVDocument &reread = *g_pReread;
    reread.clearPrograms();
    QString rereadError;
    FUZZ_CHECK(reread.parseText(document.toText(), rereadError), rereadError);
    FUZZ_CHECK(reread.getProgramCount() <= document.getProgramCount(), document.toText());
    return 0;
}
