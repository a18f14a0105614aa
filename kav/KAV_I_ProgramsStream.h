#pragma once

#include "KAVProgramsStream.h"

// Program tables of the KAV-I family (products 9 and 32).
//
// Table format I: magic AB 73 E3, program count (16 bits), one entry-count
// byte per program, then per program its 50-byte name field and its entries.
// Table format I-fixed (product 9, firmware 1): magic 3B 73 E3, program count
// (16 bits), then 512-byte records: name field and 77 six-byte entry slots.
class KAV_I_ProgramsStream : public KAVProgramsStream
{
public:
    // Reports the reading progress of a table download, in percent.
    class IProgress
    {
    public:
        virtual ~IProgress() = default;
        virtual void setProgress(int percent) = 0;
    };

    static constexpr int FixedEntrySlots = 77; // 50 + 77 * 6 = 512 bytes per record

    // Product 9: firmware major 1 gives format I-fixed, 2 gives format I, any
    // other leaves the image empty. Every other product: format I.
    KAV_I_ProgramsStream(const KAVDocument &document, const ProductIdentity &product,
                         const FirmwareVersion &firmware);

    // Reads a format I table back (firmware 2.1 or later) and adds the
    // programs whose names the document does not hold yet.
    static DeviceResult read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &firmware,
                             IProgress *pProgress);

private:
    void encodeFixed(const KAVDocument &document);
};
