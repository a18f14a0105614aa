#pragma once

#include <QtGlobal>

// One step of a treatment program: a frequency held for a number of seconds.
struct KAVFrequencyEntry
{
    double frequency = 100.0; // Hz
    qint32 duration = 180;    // seconds

    bool operator==(const KAVFrequencyEntry &other) const
    {
        return frequency == other.frequency && duration == other.duration;
    }
    bool operator!=(const KAVFrequencyEntry &other) const { return !(*this == other); }
};
