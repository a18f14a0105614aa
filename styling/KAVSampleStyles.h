#pragma once

#include <QString>

// The sample style folders shipped with the program, one per family
// ("KAV-I", "KAV-III"): installed beside the program, or in the source tree
// for a program run from its build folder.
class KAVSampleStyles
{
public:
    // The family's sample folder holding a style file; empty when none is found.
    static QString folder(const QString &family);
};
