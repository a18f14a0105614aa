#pragma once

#include "KAVProgramsStream.h"

// Table format III of the KAV-III family (product 16): as format I with magic
// 5B 7C E3 and an option byte after each name; names are cut to 49
// characters so the field always ends in a zero byte.
class KAV_III_ProgramsStream : public KAVProgramsStream
{
public:
    // Reports the reading progress of a table download, in percent.
    class IProgress
    {
    public:
        virtual ~IProgress() = default;
        virtual void setProgress(int percent) = 0;
    };

    static constexpr int NameLength = NameFieldSize - 1;

    // Firmware major 1, 2 or 3 gives format III; any other leaves the image empty.
    KAV_III_ProgramsStream(const KAVDocument &document, const FirmwareVersion &firmware);

    // Reads a format III table back, options included, and adds the programs
    // whose names the document does not hold yet.
    static DeviceResult read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &firmware,
                             IProgress *pProgress);
};
