#pragma once

#include "KAVDocument.h"
#include "KAVSimpleProgram.h"

#include <QByteArray>
#include <QString>

// Small documents for the program-table tests.
namespace fixtures {

inline std::shared_ptr<KAVSimpleProgram> simple(const QString &name, const KAVFrequencyEntries &entries,
                                                qint32 options = 0)
{
    auto pProgram = std::make_shared<KAVSimpleProgram>(name);
    for (const KAVFrequencyEntry &entry : entries)
        pProgram->addEntry(entry);
    pProgram->setOptions(options);
    return pProgram;
}

// count entries of increasing frequency, so a shift or a lost entry shows.
inline KAVFrequencyEntries ramp(int count, double start = 1.0, qint32 duration = 60)
{
    KAVFrequencyEntries entries;
    for (int i = 0; i < count; ++i)
        entries.append({start + i, duration});
    return entries;
}

// Hex text with optional spaces, for golden bytes that read like a dump.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A name field: the bytes given, zero padded to 50.
inline QByteArray nameField(const QByteArray &bytes)
{
    return bytes + QByteArray(50 - bytes.size(), '\0');
}

} // namespace fixtures
