#pragma once

#include "USBFtdiListEntry.h"

#include <QStringList>
#include <QVector>

// One line per listed chip: type, id, location, flags, serial|description,
// so a whole listing compares with one QCOMPARE.
inline QStringList describe(const QVector<USBFtdiListEntry> &entries)
{
    QStringList lines;
    for (const USBFtdiListEntry &e : entries) {
        lines << QStringLiteral("%1 %2 %3 %4 %5|%6")
                     .arg(e.type)
                     .arg(e.id, 8, 16, QLatin1Char('0'))
                     .arg(e.locationId, 8, 16, QLatin1Char('0'))
                     .arg(e.flags)
                     .arg(QString::fromLatin1(e.serialNumber), QString::fromLatin1(e.description));
    }
    return lines;
}
