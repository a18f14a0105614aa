#include "KAV_I_ProgramsStream.h"

#include "DeviceResult.h"
#include "KAVDocument.h"

namespace {

constexpr char MagicFixed[] = "\x3B\x73\xE3";
constexpr char Magic[] = "\xAB\x73\xE3";
constexpr int FirstSeriesProduct = 9; // the only product with format I-fixed

} // namespace

KAV_I_ProgramsStream::KAV_I_ProgramsStream(const KAVDocument &document, const ProductIdentity &product,
                                           const FirmwareVersion &firmware)
{
    if (product.first != FirstSeriesProduct)
        encodeCountedTable(document, Magic, false, NameFieldSize);
    else if (firmware.first == 1)
        encodeFixed(document);
    else if (firmware.first == 2)
        encodeCountedTable(document, Magic, false, NameFieldSize);
}

void KAV_I_ProgramsStream::encodeFixed(const KAVDocument &document)
{
    const QStringList names = document.getProgramNames();
    m_image.append(MagicFixed, 3);
    appendUInt16(m_image, quint16(names.size()));
    // A count error, like an entry error, is seen at the top of the loop below, which then writes
    // no further record.
    fail(checkProgramCount(names.size()));

    for (const QString &name : names) {
        if (!m_error.isEmpty())
            return;
        appendNameField(m_image, name, NameFieldSize);
        // Entries past the last slot are left out, as the unit's record has no room for them.
        const KAVFrequencyEntries entries = document.getProgram(name)->getEntries().mid(0, FixedEntrySlots);
        for (const KAVFrequencyEntry &entry : entries)
            fail(appendEntry(m_image, entry, name));
        // Every record is padded to 512 bytes: a program with 3 entries leaves 74 slots, 444 zero
        // bytes.
        m_image.append((FixedEntrySlots - entries.size()) * EntrySize, '\0');
    }
}

DeviceResult KAV_I_ProgramsStream::read(KAVDocument &document, DeviceDriver &driver, const FirmwareVersion &firmware,
                                        IProgress *pProgress)
{
    if (!isAtLeast(firmware, 2, 1))
        return unsupportedFirmware();
    return readCountedTable(document, driver, Magic, false, [pProgress](int percent) {
        if (pProgress)
            pProgress->setProgress(percent);
    });
}
