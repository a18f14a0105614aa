/*
 * The create-program choice starts out as a frequency table.
 */
#include "KAVProgramCreateData.h"

KAVProgramCreateData::KAVProgramCreateData()
{
    setValue(ProgramType, int(FrequencyTable));
}
