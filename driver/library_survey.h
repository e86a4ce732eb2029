// The survey of the archive types whose member headers libarchive reads (7Z, RAR, TAR and
// compressed TAR), into the same fields as the walk of the other types.
#pragma once

#include <string>
#include <string_view>

#include "archive/libarchive_members.h"
#include "driver/run_state.h"

namespace driver {

// Adds every member to MemberCount, UnpackedTotal, NewestDate and OldestDate, notes a top-level
// FILE_ID.DIZ and sets SurveyedFile, as the walk does. False, with a standard-error line naming
// the archive and the reason, when it cannot be read as its type (not one, damaged, its member
// list encrypted, or not read within `time_limit` seconds).
bool SurveyThroughLibrary(RunState& state, archive::LibraryReading reading, int time_limit);

// "a ZIP archive", "an ARJ archive": what the archive's extension says it is.
std::string ArchiveOfItsType(const RunState& state);

// The standard-error line for an archive that is no archive of its type: "updesc: NAME is not
// a TYPE archive", then ": REASON" where there is one.
std::string NotOfItsTypeLine(const RunState& state, std::string_view reason);

}  // namespace driver
