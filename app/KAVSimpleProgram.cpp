/*
 * Serialises a frequency-table program and sums its durations. The stream holds a version number
 * (only 1 is read), the name, an entry count, then a frequency and a duration per entry, so read
 * and write must keep that order in step.
 */
#include "KAVSimpleProgram.h"

#include "KAVSimpleProgramDialog.h"
#include "StreamableVersionException.h"
#include "ZoltAssert.h"

#include <QDataStream>

KAVSimpleProgram::KAVSimpleProgram(const QString &name)
    : m_name(name)
{
}

KAVSimpleProgram::KAVSimpleProgram(const KAVSimpleProgram &other)
    : KAVIProgram(other)
    , m_name(other.m_name)
    , m_entries(other.m_entries)
{
}

void KAVSimpleProgram::read(QDataStream &stream, const KAVProgramMap &)
{
    qint32 version = 0;
    stream >> version;
    // Any other version throws before this program's name or entries are overwritten.
    if (version != 1)
        throw StreamableVersionException(QStringLiteral("src\\KAVSimpleProgram"), 48, version);

    stream >> m_name;
    m_entries.clear();
    qint32 count = 0;
    stream >> count;
    // A short or broken stream ends the loop, and an entry whose fields failed to read is not
    // kept, so the list may hold fewer than count entries.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        KAVFrequencyEntry entry;
        stream >> entry.frequency >> entry.duration;
        if (stream.status() == QDataStream::Ok)
            m_entries.append(entry);
    }
}

void KAVSimpleProgram::write(QDataStream &stream) const
{
    stream << qint32(1) << m_name << qint32(m_entries.count());
    for (const KAVFrequencyEntry &entry : m_entries)
        stream << entry.frequency << entry.duration;
}

qint32 KAVSimpleProgram::getDuration() const
{
    // Durations are seconds, as the dialog sets them: entries of 180 and 65 give 245.
    qint32 total = 0;
    for (const KAVFrequencyEntry &entry : m_entries)
        total += entry.duration;
    return total;
}

std::unique_ptr<QDialog> KAVSimpleProgram::createDialog(QWidget *pParent, KAVDocument *pDocument, const KAVProgramPtr &pProgram)
{
    const auto pSimpleProgram = std::dynamic_pointer_cast<KAVSimpleProgram>(pProgram);
    ZOLT_ASSERT_LINE(pSimpleProgram, "src\\KAVSimpleProgram", 95);
    // A program of another kind gets no dialog; the table tab treats a null dialog as a cancel.
    if (!pSimpleProgram)
        return nullptr;
    return std::make_unique<KAVSimpleProgramDialog>(pParent, pDocument, pSimpleProgram, KAVSimpleProgramDialog::ExistingProgram);
}
