// The steps of one upload up to its description file, which a single run and each file of a
// listing go through alike, and the notice of a name that a board may not find.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/child_programs.h"
#include "driver/run_state.h"

namespace driver {

// Where the steps of one upload ended.
enum class UploadEnd {
  kRefused,       // the usage text, a refused type, or the description file is the archive
  kNotOfItsType,  // "Not a ZIP archive!"
  kNotExtracted,  // "Compression Error!"
  kDescribed,     // ready to be written: FILE_ID.DIZ read, or none in the archive
};

// A single run checks its description file against the archive; a listing's files have none.
enum class DescriptionFile { kChecked, kNone };

// The steps of `updesc ARCHIVE DESCFILE options` before anything is written: the command line,
// the check of the two names (kChecked), the survey, the authenticity step, the date and size
// lines and the extraction of FILE_ID.DIZ, each with its console lines, and the closing lines
// of a run that ends there (status 1). The archivers get the file the survey read, held in
// `work`. Errors of the services propagate as RunTimeError.
UploadEnd UploadSteps(const std::vector<std::string>& arguments, DescriptionFile description,
                      RunState& state, WorkDirectory& work);

// The closing lines of a run that ends with status 1 after its command line: `message`, an
// empty line and "Exit Code = 1".
void CloseWithExitCodeOne(std::string_view message);

// The standard-error notice for a header line whose name differs from the file's own beyond
// upper-casing (cut to 14 characters, or holding a blank, which ends a name for a board that
// reads it by its columns); nothing when the name is listed as it is.
std::optional<std::string> ListedNameNotice(const RunState& state);

}  // namespace driver
