/*
 * Builds and reads back the older generation's format 0 program table. The constructor fills
 * m_image only for firmware major 1, checking the program count, each frequency and duration, and
 * the total entry count, and stops at the first failure with its message. frequencyWord and
 * frequencyOfWord convert between hertz and the packed word that both directions share. read
 * fetches the table in four blocks, and decodeTable turns it into programs named by position.
 */
#include "KAV_0_ProgramsStream.h"

#include "DeviceResult.h"
#include "KAVDocument.h"
#include "KAVUnitCommands.h"
#include "KAVSimpleProgram.h"

#include <QtEndian>

namespace {

constexpr char Magic[] = "\x52\xA3\x3D";
constexpr double ScaleLimit = 16000.0; // V stays at most this in every scale but the coarsest
constexpr int TableBlocks = 4; // 1024 bytes hold the largest table
constexpr int CountsOffset = 4;
// Entries start at byte 14: three magic bytes, the program count, then one count byte for each of
// the 10 programs, used or not.
constexpr int EntriesOffset = CountsOffset + KAV_0_ProgramsStream::MaxPrograms;
constexpr int EntrySize0 = 4; // frequency word, seconds
constexpr double HertzPerUnit[] = {10.0, 1.0, 0.1, 0.01}; // by scale code

} // namespace

KAV_0_ProgramsStream::KAV_0_ProgramsStream(const KAVDocument &document, const FirmwareVersion &firmware)
{
    if (firmware.first == 1)
        encode(document);
}

QString KAV_0_ProgramsStream::errorString() const
{
    return isValid() ? QStringLiteral("Success") : m_error;
}

bool KAV_0_ProgramsStream::frequencyWord(double frequency, quint16 &word)
{
    // Starts in units of 0.01 Hz and moves to a coarser scale while V is above the limit: 440 Hz
    // gives 44000, then 4400 at code 2, so the word is 4400 * 4 + 2 = 17602.
    double x = frequency * 100.0;
    int code = 3;
    while (x > ScaleLimit && code > 0) {
        x /= 10.0;
        --code;
    }
    // Negated test so that NaN is refused too.
    if (!(x >= 0.0 && x < MaxWordValue + 1.0))
        return false;
    // int truncates, so digits below the chosen unit are lost: 1234.56 Hz becomes 12345 at code 2
    // and reads back as 1234.5 Hz.
    word = quint16(int(x) * 4 + code);
    return true;
}

double KAV_0_ProgramsStream::frequencyOfWord(quint16 word)
{
    // Inverse of frequencyWord: 17602 >> 2 is 4400, and the low bits 2 select 0.1 Hz, giving 440
    // Hz.
    return (word >> 2) * HertzPerUnit[word & 0x03];
}

void KAV_0_ProgramsStream::encode(const KAVDocument &document)
{
    const QStringList names = document.getProgramNames();
    m_image.append(Magic, 3);
    m_image.append(char(names.size()));
    if (names.size() > MaxPrograms) {
        fail(QStringLiteral("Too many programs. Only 10 programs are supported."));
        return;
    }

    QByteArray counts;
    QByteArray entries;
    int total = 0;
    for (const QString &name : names) {
        const KAVFrequencyEntries programEntries = document.getProgram(name)->getEntries();
        counts.append(char(programEntries.size()));
        for (const KAVFrequencyEntry &entry : programEntries) {
            quint16 word = 0;
            if (!frequencyWord(entry.frequency, word)) {
                // The message quotes 16383 * 10 Hz, the largest frequency the coarsest scale
                // holds.
                fail(frequencyRefusal(name, entry.frequency, MaxWordValue * 10.0));
                return;
            }
            const QString durationError = checkDuration(entry, name);
            if (!durationError.isEmpty()) {
                fail(durationError);
                return;
            }
            appendUInt16(entries, word);
            appendUInt16(entries, quint16(entry.duration));
        }
        total += programEntries.size();
    }
    // Checked only after every entry is converted; 200 entries of four bytes plus the 14-byte
    // header fit within the four blocks read back.
    if (total > MaxEntries) {
        fail(QStringLiteral("The total number of frequency entries exceeds 200. Only 200 are supported"));
        return;
    }
    // Unused programs get a zero count so the entries always start at byte 14.
    counts.append(MaxPrograms - counts.size(), '\0');
    m_image.append(counts);
    m_image.append(entries);
}

bool KAV_0_ProgramsStream::decodeTable(const QByteArray &table, Programs &programs)
{
    programs.clear();
    // A table shorter than the fixed header, or with other leading bytes, is refused before any
    // later byte is read.
    if (table.size() < EntriesOffset || !table.startsWith(QByteArray::fromRawData(Magic, 3)))
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(table.constData());
    const int count = bytes[3];
    if (count > MaxPrograms)
        return false;

    int at = EntriesOffset;
    for (int p = 0; p < count; ++p) {
        const int entryCount = bytes[CountsOffset + p];
        // Checked before any entry of the program is read, so counts running past the bytes leave
        // programs empty rather than partly filled.
        if (at + entryCount * EntrySize0 > table.size()) {
            programs.clear();
            return false;
        }
        auto pProgram = std::make_shared<KAVSimpleProgram>(QStringLiteral("Program %1").arg(p + 1));
        for (int e = 0; e < entryCount; ++e, at += EntrySize0) {
            KAVFrequencyEntry entry;
            entry.frequency = frequencyOfWord(qFromBigEndian<quint16>(bytes + at));
            entry.duration = qFromBigEndian<quint16>(bytes + at + 2);
            pProgram->addEntry(entry);
        }
        programs.append(pProgram);
    }
    return true;
}

DeviceResult KAV_0_ProgramsStream::read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &firmware,
                                        IProgress *pProgress)
{
    if (!isAtLeast(firmware, 1, 0))
        return unsupportedFirmware();
    KAVUnitCommands unit(driver);
    QByteArray table;
    for (int block = 0; block < TableBlocks; ++block) {
        const DeviceResult result = unit.readBlock(block, table);
        if (!result.isSuccess())
            return result;
        if (pProgress)
            pProgress->setProgress(block * 25);
    }
    Programs programs;
    if (!decodeTable(table, programs))
        return isErasedHeader(table) ? noTable() : corruptedTable();
    addNewPrograms(document, programs);
    return DeviceResult();
}
