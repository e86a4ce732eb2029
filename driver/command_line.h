// The first step of every run: banner, usage, the two names, the options and the type check.
#pragma once

#include <optional>
#include <string_view>

#include "driver/run_state.h"

namespace driver {

inline constexpr std::string_view kVersionText = "1.2";

// Prints the banner and fills the command-line fields of `state` from `tail`. Returns the exit
// status when the run ends here (usage, or a refused archive type), nothing when it goes on.
std::optional<int> CommandLineStep(std::string_view tail, RunState& state);

}  // namespace driver
