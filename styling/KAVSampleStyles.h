#pragma once

#include <QString>

// The sample style folders shipped with the program, one per family
// ("KAV-I", "KAV-III"): installed beside the program, or in the source tree
// for a program run from its build folder. They are starting points only:
// a user works on a copy in the per-user data folder, never on them.
class KAVSampleStyles
{
public:
    // The family's sample folder holding a style file; empty when none is found.
    static QString folder(const QString &family);

    // The family's working copy of its sample in the per-user data folder
    // ("styles/<family>"), copied there on first use; a copy that exists is
    // left as the user made it. Empty when there is no sample or the copy
    // cannot be made.
    static QString userCopy(const QString &family);

    // True for a shipped sample folder of any family, wherever it lies.
    static bool isSampleFolder(const QString &path);
};
