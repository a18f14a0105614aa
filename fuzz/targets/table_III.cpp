// Program tables of the KAV-III family (format III: magic 5B 7C E3, option bytes)
// read back from a unit.

#include "KAV_III_ProgramsStream.h"
#include "ProgramTableDownload.h"

namespace {
constexpr char Magic[] = "\x5B\x7C\xE3";
constexpr bool WithOptions = true;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table = FuzzSupport::bytes(data, size);
    // The download reads blocks until the length the held bytes announce is reached.
    FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, WithOptions) >= 5, QString());
    KAVProgramsStream::Programs programs;
    if (KAVProgramsStream::decodeCountedTable(table, Magic, WithOptions, programs))
        FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, WithOptions) <= table.size(), QString());
    else
        FUZZ_CHECK(programs.isEmpty(), QString());

    ProgramTableDownload::run<KAV_III_ProgramsStream::IProgress>(
        table, [](KAVDocument &document, DeviceDriver &driver, auto *pProgress) {
            return KAV_III_ProgramsStream::read(document, driver, {1, 0}, pProgress);
        });
    return 0;
}
