// The first step of every run: banner, usage, the two names, the options and the type check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"

namespace driver {

// The banner line, with the project's version (CMake's project() passes it in).
inline constexpr std::string_view kBannerLine =
    "UPDESC " UPDESC_VERSION " - DIZcription Extraction Utility for Vandrel 14.5a";

// Whether `word` is "/D", "/U", "/AV" or "/A:" with any text, in any case: an option of a run.
// In the description file's place it is a slip of the caller, which as a description file would
// be written in the root directory.
bool IsOptionWord(std::string_view word);

// Prints the banner and fills the command-line fields of `state` from the program's arguments
// (after its own name). Returns the exit status when the run ends here (usage, also for an
// option word in the description file's place, or a refused archive type), nothing when it goes
// on.
std::optional<int> CommandLineStep(const std::vector<std::string>& arguments, RunState& state);

// The archive's file name as the run's texts take it: the last component of `archive_path` as
// the file system reads it, upper-cased.
std::string ArchiveFileName(std::string_view archive_path);

}  // namespace driver
