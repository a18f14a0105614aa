#pragma once

#include <QString>

// Starts the updater program with the quoted data folder as its only argument
// and returns at once. On Windows through the shell's "open" verb, as the
// updater may need to ask for the rights to replace the program; elsewhere as
// a detached process.
class PackageUpdaterLauncher
{
public:
    // False when the program could not be started.
    static bool start(const QString &updater, const QString &dataDirectory);
};
