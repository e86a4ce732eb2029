// A listing updated in place: the entries of the files listed again replace their old ones, the
// new files' entries go at the end, and every other byte stays where it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

// The name field of a header line (without its line end): the text before the blanks, the size
// and the date (MM-DD-YY) that follow the name, as HeaderFields writes them; nothing when the
// line is no header line (it starts with a blank, or has no size and date after a name).
std::optional<std::string_view> NameFieldOf(std::string_view line);

// The name field of `entry`'s header line, its first line; nothing when that is no header line.
std::optional<std::string_view> ListedNameOf(std::string_view entry);

// One file's new entry (its header line first, every line ended by CR LF) and its own name, as
// the caller names it.
struct NewEntry {
  std::string file;
  std::string bytes;
};

// `old` (a listing's bytes) with each of `entries` in place of the old entry of its name field,
// an entry being a header line and the lines under it that begin with 31 blanks and "|" (or are
// those blanks alone); the entries of other names appended where an append would put them, in
// their order. Every other byte stays as it was. Nothing, with the reason in `why`, when the
// entries cannot be told apart: `old` holds text but no header line, one name field heads two
// of its entries, or two of `entries` have one name field.
std::optional<std::string> UpdatedListing(std::string_view old,
                                          const std::vector<NewEntry>& entries, std::string& why);

}  // namespace driver
