// Program tables of the older generation (format 0) as read back from a unit.

#include "KAV_0_ProgramsStream.h"
#include "ProgramTableCheck.h"

namespace {
KAVDocument *g_pDocument = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    g_pDocument = new KAVDocument;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KAVProgramsStream::Programs programs;
    const bool decoded = KAV_0_ProgramsStream::decodeTable(FuzzSupport::bytes(data, size), programs);
    checkDecodedTable(decoded, programs, *g_pDocument);
    if (decoded)
        FUZZ_CHECK(programs.size() <= KAV_0_ProgramsStream::MaxPrograms, QString());
    return 0;
}
