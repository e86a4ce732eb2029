// One walk over the archive's members: how many, whether FILE_ID.DIZ is there, the newest and
// oldest dates and the total unpacked size, and the two report lines built from them.
#pragma once

#include "driver/run_state.h"

namespace driver {

// Sets MemberCount, DizFound, UnpackedTotal, NewestDate, OldestDate, DateLine and SizeLine.
// An archive that cannot be walked as its type simply has no members; false (after a
// standard-error line) when one that libarchive reads cannot be read as its type.
bool SurveyPass(RunState& state);

// Takes a member's MM-DD-YYYY date into NewestDate and OldestDate, kept as keys that sort by
// date.
void TakeDate(const std::string& stamp, RunState& state);

// "YYYYMM-DD" (or empty) as it is shown: "MM/DD/YY", or "/" for no date.
std::string DisplayDate(const std::string& key);

}  // namespace driver
