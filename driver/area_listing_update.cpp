// The entries of an old listing told apart by their header lines, and replaced one by one.
#include "driver/area_listing_update.h"

#include <cstddef>
#include <map>

#include "driver/listing.h"
#include "support/replace.h"

namespace driver {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a date MM-DD-YY stands at `at`, at the end of the line or before a blank.
bool DateAt(std::string_view line, std::size_t at) {
  constexpr std::size_t kDateWidth = 8;
  if (line.size() < at + kDateWidth) return false;
  for (std::size_t i = 0; i < kDateWidth; ++i) {
    const bool dash = i == 2 || i == 5;
    if (dash ? line[at + i] != '-' : !IsDigit(line[at + i])) return false;
  }
  return line.size() == at + kDateWidth || line[at + kDateWidth] == ' ';
}

// Whether the blanks at `at` are those after a name: then come the size, two blanks and the
// date, or, for a file without a size, the date after the name filled to 14 and two blanks.
bool SizeAndDateFollow(std::string_view line, std::size_t at) {
  std::size_t size_start = at;
  while (size_start < line.size() && line[size_start] == ' ') ++size_start;
  if (size_start - at >= 2 && DateAt(line, size_start)) return true;
  std::size_t size_end = size_start;
  while (size_end < line.size() && IsDigit(line[size_end])) ++size_end;
  return size_end > size_start && line.substr(size_end, 2) == "  " && DateAt(line, size_end + 2);
}

// A line under a header line: the 31 blanks of every further line of an entry, then "|" or
// nothing (the authenticity line without a serial).
bool IsLineUnder(std::string_view line) {
  static const std::string indent = IndentedLine("");
  return line.starts_with(indent) && (line.size() == indent.size() || line[indent.size()] == '|');
}

bool HoldsText(std::string_view line) {
  return line.find_first_not_of(" \r\n") != std::string_view::npos;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The old entry an entry replaces: its bytes in the old listing.
struct Replaced {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t entry = 0;  // in the new entries
};

// Each new entry's name field, and the index of its entry; false, saying why, when two share one.
bool IndexByName(const std::vector<NewEntry>& entries,
                 std::map<std::string_view, std::size_t>& by_name, std::string& why) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<std::string_view> name = ListedNameOf(entries[i].bytes);
    if (!name) continue;
    const auto [at, added] = by_name.emplace(*name, i);
    if (!added) {
      why = entries[at->second].file + " and " + entries[i].file + " would both be listed as " +
            std::string(*name);
      return false;
    }
  }
  return true;
}

// The old entries that the new ones replace, in the order they stand; false, saying why, when
// the listing's entries cannot be told apart.
bool FindReplaced(std::string_view data, const std::map<std::string_view, std::size_t>& by_name,
                  std::size_t entry_count, std::vector<Replaced>& replaced, std::string& why) {
  std::vector<int> heads(entry_count, 0);
  bool any_header = false;
  bool any_text = false;
  std::optional<std::size_t> open_entry;  // in `replaced`, while its lines go on
  bool in_entry = false;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t newline = data.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? data.size() : newline + 1;
    const std::string_view line = WithoutLineEnd(data.substr(at, end - at));
    if (const std::optional<std::string_view> name = NameFieldOf(line)) {
      any_header = in_entry = true;
      open_entry.reset();
      if (const auto found = by_name.find(*name); found != by_name.end()) {
        if (++heads[found->second] > 1) {
          why = "it holds more than one entry of " + std::string(*name) +
                ", which cannot be told apart";
          return false;
        }
        open_entry = replaced.size();
        replaced.push_back({at, end, found->second});
      }
    } else if (in_entry && IsLineUnder(line)) {
      if (open_entry) replaced[*open_entry].end = end;
    } else {
      in_entry = false;
      open_entry.reset();
      any_text = any_text || HoldsText(line);
    }
    at = end;
  }
  if (any_text && !any_header) {
    why = "it holds text but no entry of a listing";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> NameFieldOf(std::string_view line) {
  if (line.empty() || line[0] == ' ') return std::nullopt;
  for (std::size_t at = 1; at < line.size(); ++at) {
    if (line[at] == ' ' && line[at - 1] != ' ' && SizeAndDateFollow(line, at)) {
      return line.substr(0, at);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> ListedNameOf(std::string_view entry) {
  return NameFieldOf(WithoutLineEnd(entry.substr(0, entry.find('\n') + 1)));
}

std::optional<std::string> UpdatedListing(std::string_view old,
                                          const std::vector<NewEntry>& entries, std::string& why) {
  std::map<std::string_view, std::size_t> by_name;
  if (!IndexByName(entries, by_name, why)) return std::nullopt;
  // What follows an end-of-data mark near the end is no part of the listing's text.
  const std::size_t data_end = support::AppendStart(old);
  std::vector<Replaced> replaced;
  if (!FindReplaced(old.substr(0, data_end), by_name, entries.size(), replaced, why)) {
    return std::nullopt;
  }

  std::vector<bool> placed(entries.size(), false);
  std::string updated;
  std::size_t new_bytes = 0;
  for (const NewEntry& entry : entries) new_bytes += entry.bytes.size();
  updated.reserve(old.size() + new_bytes + 2);
  std::size_t copied = 0;
  for (const Replaced& entry : replaced) {
    updated.append(old, copied, entry.begin - copied);
    updated += entries[entry.entry].bytes;
    placed[entry.entry] = true;
    copied = entry.end;
  }
  std::string appended;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!placed[i]) appended += entries[i].bytes;
  }
  if (appended.empty()) return updated.append(old, copied);
  updated.append(old, copied, data_end - copied);
  // As an append starts: on a line of its own.
  if (!updated.empty() && updated.back() != '\n' && updated.back() != '\r') updated += "\r\n";
  updated += appended;
  return updated;
}

}  // namespace driver
