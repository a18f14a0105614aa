#pragma once

// Keeps two update checks, in this process or in others, from running at
// once: a one-byte shared-memory segment under a fixed key.
class PackageUpdateLock
{
public:
    static const char Key[];

    // False while another check holds the lock.
    static bool tryLock();
    static void unlock();
    static bool isLockedHere();
};
