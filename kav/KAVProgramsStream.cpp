#include "KAVProgramsStream.h"

#include "DeviceResult.h"
#include "KAVDocument.h"
#include "KAVSimpleProgram.h"
#include "KAVUnitCommands.h"

#include <QTextCodec>
#include <QtEndian>

namespace {

// The three magic bytes come first, then the 16-bit count, so the count always sits at offset 3.
constexpr int HeaderSize = 5; // magic and program count
constexpr int FirstReadBlocks = 100; // what the unit's table area is read as at least
// Block numbers go out as 16 bits, so no table the unit can hold is longer.
constexpr qint64 MaxTableBytes = qint64(0x10000) * KAVUnitCommands::BlockSize;
// Frequencies are stored as 32-bit millihertz, so the largest one accepted is (2^32 - 1) / 1000 =
// 4294967.295 Hz.
constexpr double MaxMillihertz = 4294967296.0; // 2^32, exclusive

// Frequencies in refusal texts: plain decimals, no exponent, no trailing zeros.
QString hertzText(double frequency)
{
    // Three decimals, then trailing zeros and a bare point are cut: 12.500 gives "12.5", and
    // 100.000 becomes "100." and then "100".
    QString text = QString::number(frequency, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

} // namespace

void KAVProgramsStream::appendUInt16(QByteArray &out, quint16 value)
{
    // Stored most significant byte first, whatever the host's byte order.
    const quint16 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), sizeof big);
}

void KAVProgramsStream::appendUInt32(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), sizeof big);
}

void KAVProgramsStream::appendNameField(QByteArray &out, const QString &name, int maxLength)
{
    // Names longer than maxLength are cut. The field itself always takes NameFieldSize bytes.
    const int length = qMin(name.size(), maxLength);
    const int start = out.size();
    // Zero-filled first, so short names are padded. A name as long as the field leaves no zero
    // byte, and decodeName bounds its scan to the field.
    out.append(NameFieldSize, '\0');
    // The pointer is taken after the append, because the append may move the array's storage.
    char *field = out.data() + start;
    for (int i = 0; i < length; ++i) {
        const ushort code = name.at(i).unicode();
        // A character above U+00FF becomes a zero byte, and the decoded name ends there. For
        // example, "Aß€B" is written as 'A', 0xDF, 0 and reads back as "Aß".
        field[i] = code < 256 ? char(code) : '\0';
    }
}

QString KAVProgramsStream::frequencyRefusal(const QString &programName, double frequency, double maximum)
{
    return QStringLiteral("Program \"%1\" has an entry of %2 Hz. Frequencies from 0 to %3 Hz are supported.")
        .arg(programName, hertzText(frequency), hertzText(maximum));
}

QString KAVProgramsStream::checkDuration(const KAVFrequencyEntry &entry, const QString &programName)
{
    // Accepts 0 to 65535 inclusive, the range of the 16-bit seconds field.
    if (entry.duration >= 0 && entry.duration <= MaxDuration)
        return QString();
    return QStringLiteral("Program \"%1\" has an entry of %2 s. Durations from 0 to %3 s are supported.")
        .arg(programName)
        .arg(entry.duration)
        .arg(MaxDuration);
}

QString KAVProgramsStream::checkEntryCount(int count, const QString &programName)
{
    // The limit is 255 because each program's entry count is written as a single byte.
    if (count <= MaxEntryCount)
        return QString();
    return QStringLiteral("Program \"%1\" has %2 frequency entries. Only %3 are supported.")
        .arg(programName)
        .arg(count)
        .arg(MaxEntryCount);
}

QString KAVProgramsStream::checkProgramCount(int count)
{
    if (count <= MaxProgramCount)
        return QString();
    return QStringLiteral("Too many programs. Only %1 programs are supported.").arg(MaxProgramCount);
}

QString KAVProgramsStream::appendEntry(QByteArray &out, const KAVFrequencyEntry &entry, const QString &programName)
{
    // For example, 1234.5678 Hz becomes 1234567.8 mHz, is stored as 1234567, and reads back as
    // 1234.567 Hz.
    const double millihertz = entry.frequency * 1000.0;
    // Negated test so that NaN is refused too.
    if (!(millihertz >= 0.0 && millihertz < MaxMillihertz))
        return frequencyRefusal(programName, entry.frequency, (MaxMillihertz - 1.0) / 1000.0);
    // The frequency is checked first, so an entry out of range in both fields reports only its
    // frequency.
    const QString durationError = checkDuration(entry, programName);
    if (!durationError.isEmpty())
        return durationError;
    appendUInt32(out, quint32(qint64(millihertz))); // truncated toward zero
    // checkDuration has already confined the value to 0 to 65535, so the 16-bit cast keeps it
    // exactly.
    appendUInt16(out, quint16(entry.duration));
    return QString();
}

void KAVProgramsStream::encodeCountedTable(const KAVDocument &document, const char *magic, bool withOptions,
                                           int nameLength)
{
    // Programs are written in the document's name order, and decoding returns them in that same
    // order.
    const QStringList names = document.getProgramNames();
    m_image.append(magic, 3);
    // The count is written before checkProgramCount decides. If that check refuses, the loop
    // returns at its first m_error test.
    appendUInt16(m_image, quint16(names.size()));
    fail(checkProgramCount(names.size()));

    // Kept apart because all count bytes must come before all bodies. Neither is appended after a
    // refusal, so a refused image holds only the header.
    QByteArray counts;
    QByteArray bodies;
    for (const QString &name : names) {
        // Tested once per program. After a refusal, the failing program's remaining entries are
        // still processed, but no later program is started.
        if (!m_error.isEmpty())
            return;
        const KAVProgramPtr pProgram = document.getProgram(name);
        const KAVFrequencyEntries entries = pProgram->getEntries();
        fail(checkEntryCount(entries.size(), name));
        appendNameField(bodies, name, nameLength);
        if (withOptions)
            bodies.append(char(pProgram->getOptions() & 0x07)); // bits 3 to 7 are reserved
        // Fits in one byte whenever checkEntryCount passed, because counts above 255 are refused.
        counts.append(char(entries.size()));
        for (const KAVFrequencyEntry &entry : entries)
            fail(appendEntry(bodies, entry, name));
    }
    if (!m_error.isEmpty())
        return;
    m_image.append(counts);
    m_image.append(bodies);
}

qint64 KAVProgramsStream::countedTableLength(const QByteArray &held, bool withOptions)
{
    // While the header itself is incomplete, its size is the only length known.
    if (held.size() < HeaderSize)
        return HeaderSize;
    const auto *bytes = reinterpret_cast<const uchar *>(held.constData());
    const int count = qFromBigEndian<quint16>(bytes + 3);
    // For example, a count of 3 gives 8 bytes of header and counts. If fewer bytes are held,
    // readCountedTable sees exactly this value, which is its countsEnd.
    qint64 length = HeaderSize + count;
    if (held.size() < length)
        return length;
    const int bodySize = NameFieldSize + (withOptions ? 1 : 0);
    for (int i = 0; i < count; ++i)
        length += bodySize + qint64(EntrySize) * bytes[HeaderSize + i];
    return length;
}

QString KAVProgramsStream::decodeName(const char *field)
{
    // The name stops at the first zero byte, or at 50 bytes when the field has none.
    const int length = int(qstrnlen(field, NameFieldSize));
    // Names are written one byte per character; a unit's table may also hold
    // UTF-8. Text that is not valid UTF-8 is read as it was written.
    QTextCodec::ConverterState state;
    const QString name = QTextCodec::codecForName("UTF-8")->toUnicode(field, length, &state);
    // remainingChars catches a multibyte UTF-8 sequence cut off at the end of the field.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString::fromLatin1(field, length);
    return name;
}

bool KAVProgramsStream::decodeCountedTable(const QByteArray &table, const char *magic, bool withOptions,
                                           Programs &programs)
{
    // Cleared first, so programs is empty after every false return.
    programs.clear();
    if (table.size() < HeaderSize || !table.startsWith(QByteArray::fromRawData(magic, 3)))
        return false;
    // Because the whole length is checked here, every byte read below lies inside the table.
    if (countedTableLength(table, withOptions) > table.size())
        return false;

    const auto *bytes = reinterpret_cast<const uchar *>(table.constData());
    const int count = qFromBigEndian<quint16>(bytes + 3);
    // The bodies start right after the count bytes.
    qint64 at = HeaderSize + count;
    for (int i = 0; i < count; ++i) {
        auto pProgram = std::make_shared<KAVSimpleProgram>(decodeName(table.constData() + at));
        at += NameFieldSize;
        if (withOptions)
            pProgram->setOptions(bytes[at++]);
        for (int e = 0; e < bytes[HeaderSize + i]; ++e, at += EntrySize) {
            KAVFrequencyEntry entry;
            // Millihertz back to hertz: 1234567 reads as 1234.567.
            entry.frequency = qFromBigEndian<quint32>(bytes + at) * 0.001;
            entry.duration = qFromBigEndian<quint16>(bytes + at + 4);
            pProgram->addEntry(entry);
        }
        programs.append(pProgram);
    }
    return true;
}

void KAVProgramsStream::addNewPrograms(KAVDocument &document, const Programs &programs)
{
    for (const auto &pProgram : programs) {
        // A program whose name the document already holds stays as it is, and the downloaded one
        // is dropped.
        if (!document.containsProgram(pProgram->getName()))
            document.addProgram(pProgram);
    }
}

bool KAVProgramsStream::isAtLeast(const FirmwareVersion &firmware, int major, int minor)
{
    // For example, firmware (2, 5) against 2.3 gives true, and (1, 9) against 2.0 gives false.
    return firmware.first > major || (firmware.first == major && firmware.second >= minor);
}

DeviceResult KAVProgramsStream::unsupportedFirmware()
{
    return DeviceResult::failure(QStringLiteral("Unsupported firmware version."));
}

DeviceResult KAVProgramsStream::corruptedTable()
{
    return DeviceResult::failure(QStringLiteral("Corrupted program table."));
}

DeviceResult KAVProgramsStream::noTable()
{
    return DeviceResult::failure(QStringLiteral("The unit holds no program table: its table memory is empty.\n"
                                                "Upload programs to it with \"to device\" first."));
}

bool KAVProgramsStream::isErasedHeader(const QByteArray &table)
{
    // Erased flash reads as 0xFF, so three such bytes where the magic belongs mark an empty table
    // area.
    return table.startsWith(QByteArray(3, char(0xFF)));
}

DeviceResult KAVProgramsStream::readCountedTable(KAVDocument &document, DeviceDriver &driver, const char *magic,
                                                 bool withOptions, const ProgressFunction &progress)
{
    KAVUnitCommands unit(driver);
    QByteArray table;
    // These 100 blocks are read even for a small table, and they fill the first 10 percent of
    // progress.
    for (int block = 0; block < FirstReadBlocks; ++block) {
        const DeviceResult result = unit.readBlock(block, table);
        if (!result.isSuccess())
            return result;
        // Reports 0 to 9 across the first read.
        progress(block * 10 / FirstReadBlocks);
    }
    // With a wrong header, nothing more is read.
    if (!table.startsWith(QByteArray::fromRawData(magic, 3)))
        return isErasedHeader(table) ? noTable() : corruptedTable();

    const qint64 firstBytes = qint64(FirstReadBlocks) * KAVUnitCommands::BlockSize;
    // The total is final once every count byte is held; summing the counts
    // again after each block would cost far more than the block itself.
    const qint64 countsEnd = HeaderSize + qFromBigEndian<quint16>(table.constData() + 3);
    int extra = 0;
    // If the first read did not cover every count byte, this equals countsEnd, and the
    // recomputation below runs once those bytes arrive.
    qint64 total = countedTableLength(table, withOptions);
    while (table.size() < total) {
        // Erased flash after a header makes 65535 counts of 255: a table
        // past the last block number is corrupt, not worth an hour of reading.
        if (total > MaxTableBytes)
            return corruptedTable();
        // Each read appends a block, which the loop's size test relies on.
        const DeviceResult result = unit.readBlock(FirstReadBlocks + extra, table);
        if (!result.isSuccess())
            return result;
        ++extra;
        // Counts the blocks still expected past the first read. With total 2.5 blocks past it,
        // expected is 3, and progress goes 40, 70, 100.
        const qint64 expected = (total - firstBytes) / KAVUnitCommands::BlockSize + 1;
        progress(int(extra * 90 / expected + 10));
        // A table with at least one program is longer than its counts. Once recomputed, total
        // differs from countsEnd, so this runs only once.
        if (total == countsEnd)
            total = countedTableLength(table, withOptions);
    }

    Programs programs;
    // The full bytes are checked again for magic and length before decoding.
    if (!decodeCountedTable(table, magic, withOptions, programs))
        return corruptedTable();
    // The document is changed only after the whole table has been read and decoded.
    addNewPrograms(document, programs);
    return DeviceResult();
}
