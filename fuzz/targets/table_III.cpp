// Program tables of the KAV-III family (format III: magic 5B 7C E3, option bytes)
// as read back from a unit.

#include "ProgramTableCheck.h"

namespace {
KAVDocument *g_pDocument = nullptr;
constexpr char Magic[] = "\x5B\x7C\xE3";
constexpr bool WithOptions = true;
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
