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

// Prints the banner and fills the command-line fields of `state` from the program's arguments
// (after its own name). Returns the exit status when the run ends here (usage, also for an
// option word in the description file's place, or a refused archive type), nothing when it goes
// on.
std::optional<int> CommandLineStep(const std::vector<std::string>& arguments, RunState& state);

// The archive's file name as the run's texts take it: the last component of `archive_path` as
// the file system reads it, upper-cased.
std::string ArchiveFileName(std::string_view archive_path);

}  // namespace driver
