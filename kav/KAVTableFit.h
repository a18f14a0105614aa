#pragma once

#include "KAVUnitFamily.h"

#include <QList>
#include <QStringList>

class KAVDocument;

// What of a document a unit's table format can hold, checked for every
// program before anything is built or sent: the programs the format cannot
// carry at all (a frequency, a duration or an entry count beyond its fields),
// and what it carries but does not keep as the user sees it (options, names,
// characters, entries past a fixed record). The writers refuse the same
// programs; this check names all of them at once.
class KAVTableFit
{
public:
    enum class Limit { Frequency, Duration, EntryCount };

    struct Unfit
    {
        QString name;
        Limit limit;
    };

    // How many names the summary lists before "and N more".
    static constexpr int ListedNames = 10;

    KAVTableFit(const KAVDocument &document, KAVUnitFamily::TableFormat format);

    bool isClean() const { return m_unfit.isEmpty() && m_warnings.isEmpty(); }
    const QList<Unfit> &getUnfit() const { return m_unfit; }
    QStringList getUnfitNames() const;
    int getProgramCount() const { return m_programCount; }
    // One line per kind of loss ("the options of 12 programs: ... has no option byte").
    const QStringList &getWarnings() const { return m_warnings; }

    // Copies into target every program of the document that fits.
    void copyFitting(const KAVDocument &document, KAVDocument &target) const;

    // The text of the box shown before an upload: what the unit cannot hold
    // and why, the first names, then what it does not keep. model names the unit.
    QString describe(const QString &model) const;
    // "Name A, Name B, ... and 12 more."
    static QString listNames(const QStringList &names);
    // The largest frequency the format holds, in hertz.
    static double maximumFrequency(KAVUnitFamily::TableFormat format);

private:
    KAVUnitFamily::TableFormat m_format;
    int m_programCount = 0;
    QList<Unfit> m_unfit;
    QStringList m_warnings;
};
