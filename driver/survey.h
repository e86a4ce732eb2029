// One walk over the archive's members: how many, whether FILE_ID.DIZ is there, the newest and
// oldest dates and the total unpacked size, and the two report lines built from them.
#pragma once

#include "driver/run_state.h"

namespace driver {

// Sets MemberCount, DizFound, UnpackedTotal, NewestDate, OldestDate, DateLine, SizeLine and
// SurveyedFile, and returns true; false, setting nothing, after a standard-error line saying why,
// for a file that is not an archive of its type (no header of it at its start, nor for a ZIP an
// end record), that libarchive cannot read as its type, or whose members are not read (a RAR
// whose list of members is encrypted, a RAR 1.4). An archive whose members cannot be walked has
// no members.
bool SurveyStep(RunState& state);

}  // namespace driver
