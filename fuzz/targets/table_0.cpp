// Program tables of the older generation (format 0) read back from a unit.

#include "KAV_0_ProgramsStream.h"
#include "ProgramTableDownload.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The same bytes serve both as a table to decode directly and as the unit's reply to a
    // download.
    const QByteArray table = FuzzSupport::bytes(data, size);
    KAVProgramsStream::Programs programs;
    // A failed decode must leave the list empty, with no partial entries.
    if (KAV_0_ProgramsStream::decodeTable(table, programs))
        FUZZ_CHECK(programs.size() <= KAV_0_ProgramsStream::MaxPrograms, QString());
    else
        FUZZ_CHECK(programs.isEmpty(), QString());

    // Runs the full download path on the same bytes; the lambda hands the document, driver and
    // progress object to the reading step.
    ProgramTableDownload::run<KAV_0_ProgramsStream::IProgress>(
        table, [](KAVDocument &document, DeviceDriver &driver, auto *pProgress) {
            return KAV_0_ProgramsStream::read(document, driver, {1, 0}, pProgress);
        });
    return 0;
}
