/*
 * Checks a document against a table format before any image is built. The constructor walks every
 * program once and records each one that cannot be written, with the first limit it breaks: entry
 * count, frequency or duration. It also counts the programs that would be written with losses and
 * turns those counts into warning lines. describe joins both into the text shown before an upload,
 * copyFitting builds a document of the rest, and the limits used are the writers' own.
 */
#include "KAVTableFit.h"

#include "KAVDocument.h"
#include "KAVIProgram.h"
#include "KAVProgramsStream.h"
#include "KAV_0_ProgramsStream.h"
#include "KAV_III_ProgramsStream.h"
#include "KAV_I_ProgramsStream.h"

#include <QMap>

#include <algorithm>

namespace {

using Format = KAVUnitFamily::TableFormat;

// Must equal the bound in KAVProgramsStream so that this check and the writer accept the same
// frequencies.
constexpr double MaxMillihertz = 4294967296.0; // 2^32, exclusive

bool frequencyFits(Format format, double frequency)
{
    // Format 0 uses the writer's own word conversion, so both accept the same frequencies; the
    // word itself is thrown away.
    if (format == Format::Format0) {
        quint16 word = 0;
        return KAV_0_ProgramsStream::frequencyWord(frequency, word);
    }
    const double millihertz = frequency * 1000.0;
    return millihertz >= 0.0 && millihertz < MaxMillihertz; // false for NaN too
}

// Entries one program may hold; 0 for no limit of its own.
int entryLimit(Format format)
{
    // FormatIFixed gives 0 because programs that are too long are cut rather than refused, and are
    // counted as warnings instead.
    switch (format) {
    case Format::Format0: return KAV_0_ProgramsStream::MaxEntries;
    case Format::FormatI:
    case Format::FormatIII: return KAVProgramsStream::MaxEntryCount;
    case Format::FormatIFixed:
    case Format::None: break; // the fixed record cuts instead
    }
    return 0;
}

int nameLength(Format format)
{
    // 0 means the format keeps no name or sets no name limit; callers test for values above 0.
    switch (format) {
    case Format::FormatIII: return KAV_III_ProgramsStream::NameLength;
    case Format::FormatI:
    case Format::FormatIFixed: return KAVProgramsStream::NameFieldSize;
    case Format::Format0:
    case Format::None: break;
    }
    return 0;
}

QString hertz(double frequency)
{
    QString text = QString::number(frequency, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString programs(int count)
{
    // Gives "1 program" for one and "3 programs" for three.
    return count == 1 ? QStringLiteral("1 program") : QStringLiteral("%1 programs").arg(count);
}

} // namespace

KAVTableFit::KAVTableFit(const KAVDocument &document, KAVUnitFamily::TableFormat format)
    : m_format(format)
{
    int options = 0;
    int longNames = 0;
    int wideNames = 0;
    int longPrograms = 0;
    const int limit = entryLimit(format);
    const int nameField = nameLength(format);
    const QStringList names = document.getProgramNames();
    // All programs are counted, fitting or not; describe reports against this total.
    m_programCount = names.size();
    for (const QString &name : names) {
        const KAVProgramPtr pProgram = document.getProgram(name);
        const KAVFrequencyEntries entries = pProgram->getEntries();
        // A program over the entry limit is recorded once, under EntryCount, and its entries are
        // not checked.
        if (limit > 0 && entries.size() > limit) {
            m_unfit.append({name, Limit::EntryCount});
            continue;
        }
        bool fits = true;
        // the fixed record drops what is past its slots, so only those are written
        const int written = format == Format::FormatIFixed ? qMin(entries.size(), KAV_I_ProgramsStream::FixedEntrySlots)
                                                            : entries.size();
        // Stops at the first failing entry, so a program appears in m_unfit at most once. The
        // frequency is checked before the duration, the same order appendEntry uses.
        for (int i = 0; i < written && fits; ++i) {
            if (!frequencyFits(format, entries.at(i).frequency)) {
                m_unfit.append({name, Limit::Frequency});
                fits = false;
            } else if (entries.at(i).duration < 0 || entries.at(i).duration > KAVProgramsStream::MaxDuration) {
                m_unfit.append({name, Limit::Duration});
                fits = false;
            }
        }
        // Programs that will not be written add to no warning.
        if (!fits)
            continue;
        // FormatIII keeps options in its own byte, and combinations are left out of this count.
        if (format != Format::FormatIII && !pProgram->isCombination() && pProgram->getOptions() != 0)
            ++options;
        if (nameField > 0 && name.size() > nameField)
            ++longNames;
        // Only the part of the name that survives the cut is scanned. With a 50-character field, a
        // 60-character name whose 55th character is wide counts as long but not as wide. Format0
        // keeps no name, and a field length of 0 scans nothing.
        if (format != Format::Format0
            && std::any_of(name.cbegin(), name.cbegin() + qMin(name.size(), qMax(nameField, 0)),
                           [](QChar c) { return c.unicode() > 0xFF; }))
            ++wideNames;
        if (format == Format::FormatIFixed && entries.size() > KAV_I_ProgramsStream::FixedEntrySlots)
            ++longPrograms;
    }

    const QString formatName = KAVUnitFamily::formatName(format);
    // Only the programs that will be written get Format0's name warning.
    const int fitting = m_programCount - m_unfit.size();
    if (options > 0)
        m_warnings << QStringLiteral("the options (bipolar, modulation, dwell) of %1: %2 has no option byte")
                          .arg(programs(options), formatName);
    if (format == Format::Format0 && fitting > 0)
        m_warnings << QStringLiteral("the names of %1: %2 stores none, they come back as \"Program 1\", "
                                     "\"Program 2\", ...")
                          .arg(programs(fitting), formatName);
    if (longNames > 0)
        m_warnings << QStringLiteral("the full name of %1: names are cut to %2 characters")
                          .arg(programs(longNames))
                          .arg(nameField);
    if (wideNames > 0)
        m_warnings << QStringLiteral("the full name of %1: a name ends at its first character outside Latin-1")
                          .arg(programs(wideNames));
    if (longPrograms > 0)
        m_warnings << QStringLiteral("the entries after the %1th of %2: %3 has %1 entry slots per program")
                          .arg(KAV_I_ProgramsStream::FixedEntrySlots)
                          .arg(programs(longPrograms), formatName);
}

QStringList KAVTableFit::getUnfitNames() const
{
    QStringList names;
    // Names come in the order they were recorded, which is document order.
    for (const Unfit &unfit : m_unfit)
        names << unfit.name;
    return names;
}

void KAVTableFit::copyFitting(const KAVDocument &document, KAVDocument &target) const
{
    // Programs are matched by name; each one not listed as unfit is added to target.
    const QStringList unfit = getUnfitNames();
    for (const QString &name : document.getProgramNames()) {
        if (!unfit.contains(name))
            target.addProgram(document.getProgram(name));
    }
}

double KAVTableFit::maximumFrequency(KAVUnitFamily::TableFormat format)
{
    // Format 0's limit comes from its word's largest value scaled by 10.
    if (format == Format::Format0)
        return KAV_0_ProgramsStream::MaxWordValue * 10.0;
    // 4294967.295 Hz, the same bound the counted-table writers use.
    return (MaxMillihertz - 1.0) / 1000.0;
}

QString KAVTableFit::listNames(const QStringList &names)
{
    // Takes at most the first ten names.
    QStringList shown = names.mid(0, ListedNames);
    for (QString &name : shown)
        name = QStringLiteral("\"%1\"").arg(name);
    QString text = shown.join(QStringLiteral(", "));
    // For example, 13 names give ten quoted names followed by " and 3 more.".
    if (names.size() > ListedNames)
        text += QStringLiteral(" and %1 more").arg(names.size() - ListedNames);
    return text + QLatin1Char('.');
}

QString KAVTableFit::describe(const QString &model) const
{
    QString text;
    const QString unit = QStringLiteral("The %1 (%2)").arg(model, KAVUnitFamily::formatName(m_format));
    if (!m_unfit.isEmpty()) {
        // Counts per limit. The lines below always come in the order frequency, duration, entry
        // count, whatever order the programs were in.
        QMap<Limit, int> counts;
        for (const Unfit &unfit : m_unfit)
            ++counts[unfit.limit];
        text += QStringLiteral("%1 cannot hold %2 of the %3 programs:\n")
                    .arg(unit)
                    .arg(m_unfit.size())
                    .arg(m_programCount);
        if (counts.value(Limit::Frequency) > 0)
            text += QStringLiteral("- %1 with a frequency outside 0 to %2 Hz\n")
                        .arg(counts.value(Limit::Frequency))
                        .arg(hertz(maximumFrequency(m_format)));
        if (counts.value(Limit::Duration) > 0)
            text += QStringLiteral("- %1 with a duration outside 0 to %2 s\n")
                        .arg(counts.value(Limit::Duration))
                        .arg(KAVProgramsStream::MaxDuration);
        if (counts.value(Limit::EntryCount) > 0)
            text += QStringLiteral("- %1 with more than %2 entries\n")
                        .arg(counts.value(Limit::EntryCount))
                        .arg(entryLimit(m_format));
        text += listNames(getUnfitNames());
    }
    if (!m_warnings.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        // "It" is used when the paragraph before has already named the unit.
        text += QStringLiteral("%1 does not keep:\n- %2").arg(m_unfit.isEmpty() ? unit : QStringLiteral("It"),
                                                                m_warnings.join(QStringLiteral("\n- ")));
    }
    return text;
}
