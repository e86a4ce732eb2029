// A whole file area in one run: every file's entry, in the order given, appended to one listing
// or put in place of the file's old entry there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

inline constexpr std::string_view kListingOption = "--listing";
// The LISTFILE that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

// What `updesc --listing LISTFILE [--update] [--verbose] [--jobs N] [--date=upload|file]
// [options] FILE...` asks for.
struct ListingRequest {
  std::string list_file;
  int jobs = 0;  // 0: one per CPU
  bool update = false;
  bool verbose = false;
  bool file_dates = false;
  std::vector<std::string> option_words;  // "/D", "/U", "/AV", "/A:text", as given
  std::vector<std::string> files;
};

// True when the arguments ask for a listing rather than one upload's description.
bool AsksForListing(const std::vector<std::string>& arguments);

// The request the arguments make; nothing, with the reason in `error`, when they make none.
std::optional<ListingRequest> ListingRequestOf(const std::vector<std::string>& arguments,
                                               std::string& error);

// Lists every file and returns the exit status: 0 when each got its whole entry, 1 when any got
// none or an incomplete one, 2 when nothing was written (wrong arguments, a LISTFILE that cannot
// be written or updated, an end signal).
int RunListing(const std::vector<std::string>& arguments);

}  // namespace driver
