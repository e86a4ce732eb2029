// One whole run, from the program's arguments to the exit status.
#pragma once

#include <string>
#include <vector>

namespace driver {

// Runs every step in order on the arguments after the program's own name and returns the exit
// status (0 done, 1 not done). Errors of the services propagate as support::RunTimeError.
int Run(const std::vector<std::string>& arguments);

}  // namespace driver
