// Program tables of the KAV-I family (format I: magic AB 73 E3)
// as read back from a unit.

#include "ProgramTableCheck.h"

namespace {
KAVDocument *g_pDocument = nullptr;
constexpr char Magic[] = "\xAB\x73\xE3";
constexpr bool WithOptions = false;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    g_pDocument = new KAVDocument;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table = FuzzSupport::bytes(data, size);
    // The download reads blocks until the length the held bytes announce is reached.
    FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, WithOptions) >= 5, QString());
    KAVProgramsStream::Programs programs;
    const bool decoded = KAVProgramsStream::decodeCountedTable(table, Magic, WithOptions, programs);
    checkDecodedTable(decoded, programs, *g_pDocument);
    if (decoded)
        FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, WithOptions) <= table.size(), QString());
    return 0;
}
