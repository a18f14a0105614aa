/*
 * Holds the create-program dialog's one choice, the program type, stored under the ProgramType id;
 * the class also inherits the traits, so their enums can be named through it.
 */
#pragma once

#include "Properties"

struct KAVProgramCreateDataTraits
{
    enum Id {
        ProgramType = 1 // 0 frequency table (simple program), 1 combination
    };
    enum Type { FrequencyTable = 0, Combination = 1 };
};

// The choices of the create-program dialog.
class KAVProgramCreateData : public Properties<KAVProgramCreateDataTraits>, public KAVProgramCreateDataTraits
{
public:
    KAVProgramCreateData();
    KAVProgramCreateData(const KAVProgramCreateData &other) = default;
    KAVProgramCreateData &operator=(const KAVProgramCreateData &other) = default;

    int getProgramType() const { return getValue(ProgramType).toInt(); }
};
