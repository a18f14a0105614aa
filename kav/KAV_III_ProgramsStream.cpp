#include "KAV_III_ProgramsStream.h"

namespace {
constexpr char Magic[] = "\x5B\x7C\xE3";
}

KAV_III_ProgramsStream::KAV_III_ProgramsStream(const KAVDocument &document, const FirmwareVersion &firmware)
{
    if (firmware.first >= 1 && firmware.first <= 3)
        encodeCountedTable(document, Magic, true, NameLength);
}
