// The columns of a board's file listing as the description file holds them: the header line's
// name, size and date, the blanks before every further line and the "| " before its text, the
// lines made from the survey and the authenticity mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"

namespace driver {

// `name` as the header line writes it: cut to its first 14 characters.
std::string ListedName(std::string_view name);

// The header line up to its first description line: `name` from column 1 (cut to 14), the
// size, two blanks, `today` (MM-DD-YYYY) as MM-DD-YY and a blank. The size ends in column 21
// unless a digit would then stand before column 14 or right after the name; it then starts in
// column 14 or in the second column after the name. Without a size the name is filled to 14.
std::string HeaderFields(std::string_view name, std::optional<std::int64_t> size,
                         std::string_view today);

// The whole header line: HeaderFields, then `first_line` (a DescriptionText line, or empty) from
// its second byte on, so that its text stands after the date without the "|". A line of the
// description file, written in parts: it may be longer than a text.
std::string HeaderLineText(std::string_view name, std::optional<std::int64_t> size,
                           std::string_view today, std::string_view first_line);

// `line` behind the 31 blanks of every line of an entry after its header line; like the header
// line, it may be longer than a text.
std::string IndentedLine(std::string_view line);

// `text` behind "| ", as every line of an entry's description starts; raises 15 when that is
// too long for a text.
std::string DescriptionText(std::string_view text);

// The date line: "| N File" (or "Files") " - New:NEWEST  Old:OLDEST", with " \xFE DIZ" after it
// when the upload holds a FILE_ID.DIZ; each date as MM/DD/YY (the last two digits of each of
// its numbers), or "/" for none. Raises 15 when that is too long for a text.
std::string DateLineText(std::int64_t member_count,
                         const std::optional<support::CalendarDate>& newest,
                         const std::optional<support::CalendarDate>& oldest, bool diz_found);

// The size line: "| Uncompressed Size: TOTAL bytes", the total grouped by thousands.
std::string SizeLineText(std::uint64_t total);

// What marks an upload that carries the authenticity mark, on screen and in its line.
inline constexpr std::string_view kAvMark = "-AV";

// The authenticity line: "| -AV: " and `serial` without its trailing blanks.
std::string AvLineText(std::string_view serial);

}  // namespace driver
