#pragma once

#include <QString>
#include <QStringList>

// The last exchanges with units, kept in memory for a support request whether
// or not the wire log category is switched on: each line is stamped with the
// time of day. Thread-safe.
class DeviceWireLog
{
public:
    static constexpr int Capacity = 2000; // lines kept

    static void append(const QString &line);
    static QStringList lines();
    static void clear();
    // Writes the lines to a file (the old file stays when writing fails).
    static bool save(const QString &path, QString &error);
};
