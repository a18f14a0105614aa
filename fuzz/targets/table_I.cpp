// Program tables of the KAV-I family (format I: magic AB 73 E3)
// read back from a unit.

#include "KAV_I_ProgramsStream.h"
#include "ProgramTableDownload.h"

namespace {
constexpr char Magic[] = "\xAB\x73\xE3";
constexpr bool WithOptions = false;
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

    ProgramTableDownload::run<KAV_I_ProgramsStream::IProgress>(
        table, [](KAVDocument &document, DeviceDriver &driver, auto *pProgress) {
            return KAV_I_ProgramsStream::read(document, driver, {2, 1}, pProgress);
        });
    return 0;
}
