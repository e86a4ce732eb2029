// Small file and string helpers shared by the run and the ZIP probe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// True when `name` (wildcards allowed in its last component) matches a file or a directory.
// Never fails: every error of the search is "no".
bool FileExists(std::string_view name);

// The file's length in bytes, absent when it does not exist.
std::optional<std::int64_t> FileSize(std::string_view name);

// `text` filled with blanks, or cut, to exactly `width` bytes.
std::string PadRight(std::string_view text, int width);

// Position of the last `pattern` in `text` at or after `start` (0 means 1); 0 when none.
int LastInstr(int start, std::string_view text, std::string_view pattern);

}  // namespace support
