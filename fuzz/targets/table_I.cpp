// Program tables of the KAV-I family (format I: magic AB 73 E3)
// read back from a unit.

#include "KAV_I_ProgramsStream.h"
#include "ProgramTableDownload.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProgramTableDownload::runCounted<KAV_I_ProgramsStream>(FuzzSupport::bytes(data, size), "\xAB\x73\xE3", false, {2, 1});
    return 0;
}
