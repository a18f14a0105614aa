#pragma once

#include "KAVProgramsStream.h"

// Table format 0 of the older generation (product 22):
//   magic 52 A3 3D, program count (1 byte), 10 entry-count bytes,
//   then every program's entries as frequency word (16 bits) and seconds (16 bits).
// The frequency word is V * 4 + scale code; V is 14 bits in units of
// 0.01 Hz (code 3), 0.1 Hz (2), 1 Hz (1) or 10 Hz (0). No names are stored.
class KAV_0_ProgramsStream : public KAVProgramsStream
{
public:
    // Reports the reading progress of a table download, in percent.
    class IProgress
    {
    public:
        virtual ~IProgress() = default;
        virtual void setProgress(int percent) = 0;
    };

    static constexpr int MaxPrograms = 10;
    static constexpr int MaxEntries = 200; // over all programs
    static constexpr int MaxWordValue = 0x3FFF;

    // Encodes table format 0 for firmware major 1; any other firmware leaves
    // the image empty and valid.
    KAV_0_ProgramsStream(const KAVDocument &document, const FirmwareVersion &firmware);

    // "Success" while valid.
    QString errorString() const override;

    // The 16-bit frequency word; false when the frequency is outside what
    // the format holds (negative, not a number, or V beyond 14 bits).
    static bool frequencyWord(double frequency, quint16 &word);
    static double frequencyOfWord(quint16 word);

    // Decodes a stored table into programs named "Program 1", "Program 2", ...;
    // false when the magic differs, more than 10 programs are counted, or
    // the counted entries run past the bytes given.
    static bool decodeTable(const QByteArray &table, Programs &programs);

    // Reads the four blocks of a stored table (firmware 1.0 or later) and
    // adds the programs whose names the document does not hold yet.
    static DeviceResult read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &firmware,
                             IProgress *pProgress);

private:
    void encode(const KAVDocument &document);
};
