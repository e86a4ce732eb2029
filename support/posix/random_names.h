// Names that another run, or another user, will not pick: for the private directory and for the
// new file beside a description file.
#pragma once

#include <cstddef>
#include <string>

namespace support::posix {

// `length` letters and digits from the system's random source. Where that source fails they come
// from the clock and the process number: only the chance that the name is taken grows, and every
// caller makes the file or directory exclusively.
std::string RandomName(std::size_t length);

}  // namespace support::posix
