// Program tables of the KAV-III family (format III: magic 5B 7C E3, option bytes)
// read back from a unit.

#include "KAV_III_ProgramsStream.h"
#include "ProgramTableDownload.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProgramTableDownload::runCounted<KAV_III_ProgramsStream>(FuzzSupport::bytes(data, size), "\x5B\x7C\xE3", true, {1, 0});
    return 0;
}
