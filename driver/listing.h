// The columns of a board's file listing as the description file holds them: the header line's
// name, size and date, the blanks before every further line and the "| " before its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

// The header line up to its first description line: `name` from column 1 (cut to 14), the
// size, two blanks, `today` (MM-DD-YYYY) as MM-DD-YY and a blank. The size ends in column 21
// unless a digit would then stand before column 14 or right after the name; it then starts in
// column 14 or in the second column after the name. Without a size the name is filled to 14.
std::string HeaderFields(std::string_view name, std::optional<std::int64_t> size,
                         std::string_view today);

// `line` behind the 31 blanks of every line of an entry after its header line; raises 15 when
// that is too long for a text.
std::string IndentedLine(std::string_view line);

// `text` behind "| ", as every line of an entry's description starts; raises 15 when that is
// too long for a text.
std::string DescriptionText(std::string_view text);

}  // namespace driver
