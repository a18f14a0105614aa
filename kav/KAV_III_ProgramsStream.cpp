/*
 * Encodes format III for firmware major 1 to 3 through the shared counted-table encoder, with
 * options on and names of 49 characters, and reads it back through the shared reader, passing
 * progress on only when a listener is given.
 */
#include "KAV_III_ProgramsStream.h"

#include "DeviceResult.h"

namespace {
constexpr char Magic[] = "\x5B\x7C\xE3";
}

KAV_III_ProgramsStream::KAV_III_ProgramsStream(const KAVDocument &document, const FirmwareVersion &firmware)
{
    if (firmware.first >= 1 && firmware.first <= 3)
        encodeCountedTable(document, Magic, true, NameLength);
}

DeviceResult KAV_III_ProgramsStream::read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &,
                                          IProgress *pProgress)
{
    return readCountedTable(document, driver, Magic, true, [pProgress](int percent) {
        if (pProgress)
            pProgress->setProgress(percent);
    });
}
