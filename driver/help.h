// The Linux-style help and version, for `updesc --help` and `updesc --version`; every other
// command line is the DOS one, usage text included.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace driver {

// With "--help" or "--version" as the only argument, prints the help or "updesc VERSION" on
// standard output and returns status 0; returns nothing for any other arguments.
std::optional<int> HelpStep(const std::vector<std::string>& arguments);

}  // namespace driver
