// One whole run, from the command tail to the exit status.
#pragma once

#include <string_view>

namespace driver {

// Runs every step in order and returns the exit status (0 done, 1 not done). Errors of the
// services propagate as support::RunTimeError.
int Run(std::string_view command_tail);

}  // namespace driver
