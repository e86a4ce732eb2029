// The listing mode: each file goes through the steps of a single run, with its console held
// back, in worker processes; the entries are appended to the listing at the end, all at once.
#include "driver/area_listing.h"

#include <chrono>
#include <cstdint>

#include "driver/authenticity_step.h"
#include "driver/child_programs.h"
#include "driver/command_line.h"
#include "driver/description.h"
#include "driver/run_state.h"
#include "driver/survey.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/names.h"
#include "support/replace.h"
#include "support/text.h"
#include "support/workers.h"

namespace driver {

namespace {

constexpr int kMostJobs = 256;
constexpr std::string_view kUsage =
    "usage: updesc --listing LISTFILE [--jobs N] [--date=upload|file] [/D] [/U] [/AV] "
    "[/A:text] FILE...";

bool IsOptionWord(std::string_view word) {
  const std::string upper = support::UpperCase(word);
  return upper == "/D" || upper == "/U" || upper == "/AV" || upper.starts_with("/A:");
}

std::optional<int> JobsOf(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int jobs = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    jobs = jobs * 10 + (digit - '0');
  }
  if (jobs < 1 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

// One argument after LISTFILE; false, with the reason, when it is no option of the mode. `at`
// moves past a value that follows its option.
bool TakeArgument(const std::vector<std::string>& arguments, std::size_t& at, bool& only_files,
                  ListingRequest& request, std::string& error) {
  const std::string& word = arguments[at];
  if (only_files || !word.starts_with('-')) {
    if (!only_files && IsOptionWord(word)) {
      request.option_words.push_back(word);
    } else {
      request.files.push_back(word);
    }
    return true;
  }
  std::optional<std::string_view> jobs_text;
  if (word == "--") {
    only_files = true;
  } else if (word == "--jobs" && at + 1 < arguments.size()) {
    jobs_text = arguments[++at];
  } else if (word.starts_with("--jobs=")) {
    jobs_text = std::string_view(word).substr(7);
  } else if (word == "--date=upload" || word == "--date=file") {
    request.file_dates = word == "--date=file";
  } else {
    error = "unknown option " + word;
    return false;
  }
  if (jobs_text) {
    const std::optional<int> jobs = JobsOf(*jobs_text);
    if (!jobs) {
      error = "--jobs takes a number from 1 to " + std::to_string(kMostJobs);
      return false;
    }
    request.jobs = *jobs;
  }
  return true;
}

// What became of one file: its entry (empty when it has none) and what went wrong, if anything.
struct FileListing {
  bool listed = false;
  std::string problem;
  std::string entry;
};

// A result crosses from a worker as "L" or "-", the problem, a NUL and the entry.
std::string Encoded(const FileListing& listing) {
  std::string bytes(1, listing.listed ? 'L' : '-');
  bytes += listing.problem;
  bytes.push_back('\0');
  bytes += listing.entry;
  return bytes;
}

FileListing Decoded(const std::string& bytes) {
  FileListing listing;
  const std::size_t end = bytes.find('\0');
  if (bytes.empty() || end == std::string::npos) return {false, "no result", {}};
  listing.listed = bytes[0] == 'L';
  listing.problem = bytes.substr(1, end - 1);
  listing.entry = bytes.substr(end + 1);
  return listing;
}

// The header line alone: a file that is no archive of an accepted type, or not one of the type
// its name gives, has no option lines.
std::string HeaderOnly(RunState state, std::string_view date) {
  state.WantAvLine = state.WantDateLine = state.WantSizeLine = state.WantAddText = false;
  state.LineCount = 0;
  return EntryText(state, date);
}

// The steps of `updesc FILE ENTRY.TXT options` into an absent description file, the entry kept
// in memory; without a description it still gets its header line and option lines.
FileListing ListArchive(const ListingRequest& request, const std::string& file) {
  std::string console;
  const support::ConsoleCapture capture(console);
  const support::ErrorsHeldBack quiet;
  std::vector<std::string> arguments = {file, "ENTRY.TXT"};
  arguments.insert(arguments.end(), request.option_words.begin(), request.option_words.end());
  RunState state;
  WorkDirectory work;
  const std::string date =
      request.file_dates ? support::ModificationDateText(file) : support::TodayText();
  if (CommandLineStep(arguments, state)) return {true, {}, HeaderOnly(state, date)};
  if (!SurveyStep(state)) return {true, {}, HeaderOnly(state, date)};
  AuthenticityStep(state, work);
  FileListing listing{true, {}, {}};
  if (state.DizFound && !ExtractDescription(state, work)) {
    listing.problem = "its FILE_ID.DIZ could not be extracted";
    state.LineCount = 0;
  }
  listing.entry = EntryText(state, date);
  return listing;
}

FileListing ListFile(const ListingRequest& request, const std::string& file) {
  switch (support::KindOf(support::HostPath(file))) {
    case support::EntryKind::kMissing:
      return {false, "not found", {}};
    case support::EntryKind::kDirectory:
      return {false, "is a directory", {}};
    default:
      break;
  }
  // A device or FIFO (also behind a link) has no size for its header line.
  if (!support::FileSize(file)) return {false, "is not a regular file", {}};
  try {
    // `updesc --listing FILES.BBS *` run in the area itself.
    if (support::SameFile(file, request.list_file)) return {false, "is the listing itself", {}};
    return ListArchive(request, file);
  } catch (const support::RunTimeError& error) {
    if (error.number() == support::kInterrupted) throw;
    return {false, error.detail(), {}};
  }
}

// Whether `file` is an archive that a single run would survey: a listing must never be appended
// to an upload, as `updesc --listing GAME.ZIP *.ZIP` would.
bool IsAnArchive(const std::string& file) {
  if (!support::Exists(file)) return false;
  std::string console;
  const support::ConsoleCapture capture(console);
  const support::ErrorsHeldBack quiet;
  RunState state;
  try {
    return !CommandLineStep({file, "ENTRY.TXT"}, state) && SurveyStep(state);
  } catch (const support::RunTimeError& error) {
    if (error.number() == support::kInterrupted) throw;
    return false;
  }
}

// Progress and problems on standard error: in place on a terminal, else one line per problem.
class Report {
 public:
  explicit Report(std::size_t total)
      : total_(total), terminal_(support::ErrorsOnTerminal()),
        start_(std::chrono::steady_clock::now()) {}

  void Took(const std::string& file, const FileListing& listing) {
    ++done_;
    if (!listing.listed) ++without_entry_;
    if (!listing.problem.empty()) {
      if (terminal_) support::ProgressLine("");
      support::WarningLine("updesc: " + file + ": " + listing.problem);
    }
    if (terminal_) support::ProgressLine(ProgressText());
  }

  void Finish(const std::string& list_file) const {
    if (!terminal_) return;
    support::ProgressLine("");
    std::string summary = "updesc: " + std::to_string(done_ - without_entry_) + " of " +
                          std::to_string(total_) + " files listed in " + list_file;
    support::WarningLine(summary);
  }

  std::size_t without_entry() const { return without_entry_; }

 private:
  std::string ProgressText() const {
    const auto spent = std::chrono::steady_clock::now() - start_;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        spent * static_cast<double>(total_ - done_) / static_cast<double>(done_));
    return "updesc: " + std::to_string(done_) + " of " + std::to_string(total_) +
           " files, about " + std::to_string(left.count()) + " s left";
  }

  const std::size_t total_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::size_t done_ = 0;
  std::size_t without_entry_ = 0;
};

}  // namespace

bool AsksForListing(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments[0] == kListingOption;
}

std::optional<ListingRequest> ListingRequestOf(const std::vector<std::string>& arguments,
                                               std::string& error) {
  if (!AsksForListing(arguments) || arguments.size() < 2 || arguments[1].empty()) {
    error = "no LISTFILE";
    return std::nullopt;
  }
  ListingRequest request;
  request.list_file = arguments[1];
  bool only_files = false;
  for (std::size_t at = 2; at < arguments.size(); ++at) {
    if (!TakeArgument(arguments, at, only_files, request, error)) return std::nullopt;
  }
  if (request.files.empty()) {
    error = "no FILE to list";
    return std::nullopt;
  }
  return request;
}

int RunListing(const std::vector<std::string>& arguments) {
  std::string error;
  const std::optional<ListingRequest> request = ListingRequestOf(arguments, error);
  if (!request) {
    support::WarningLine("updesc: " + error);
    support::WarningLine(kUsage);
    return 1;
  }
  if (IsAnArchive(request->list_file)) {
    support::WarningLine("updesc: " + request->list_file +
                         " is an archive, not a listing: nothing written");
    return 1;
  }
  const int jobs = request->jobs > 0 ? request->jobs : support::ProcessorCount();
  Report report(request->files.size());
  std::string entries;
  support::RunInWorkers(
      request->files.size(), jobs,
      [&](std::size_t index) { return Encoded(ListFile(*request, request->files[index])); },
      [&](std::size_t index, std::string&& result) {
        const FileListing listing = Decoded(result);
        entries += listing.entry;
        report.Took(request->files[index], listing);
      },
      Encoded({false, "its run ended without a result", {}}));
  // All entries at once, under the description file's lock: the listing gains them all or none.
  if (!entries.empty()) {
    support::ReplaceFile(request->list_file, entries, support::Replacement::kAppend,
                         DescriptionLockWait());
  }
  report.Finish(request->list_file);
  return report.without_entry() == 0 ? 0 : 1;
}

}  // namespace driver
