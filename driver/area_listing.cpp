// The listing mode: each file goes through the steps of a single run in worker processes; the
// entries go into the listing at the end, all at once, and standard error says what became of
// every file.
#include "driver/area_listing.h"

#include <chrono>
#include <functional>
#include <map>

#include "driver/area_listing_file.h"
#include "driver/area_listing_update.h"
#include "driver/child_programs.h"
#include "driver/command_line.h"
#include "driver/run_state.h"
#include "support/console.h"
#include "support/end_of_run.h"
#include "support/errors.h"
#include "support/replace.h"
#include "support/workers.h"

namespace driver {

namespace {

constexpr int kMostJobs = 256;
constexpr std::string_view kUsage =
    "usage: updesc --listing LISTFILE [--update] [--verbose] [--jobs N] [--date=upload|file] "
    "[/D] [/U] [/AV] [/A:text] FILE...";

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

// An option word of the mode; false when `word` is none.
bool TakeSwitch(std::string_view word, ListingRequest& request) {
  if (word == "--date=upload" || word == "--date=file") {
    request.file_dates = word == "--date=file";
  } else if (word == "--update") {
    request.update = true;
  } else if (word == "--verbose") {
    request.verbose = true;
  } else {
    return false;
  }
  return true;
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
  } else if (!TakeSwitch(word, request)) {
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

// A name a single run would take for an archive's: a listing must never be written there, as
// `updesc --listing GAME.ZIP *.ZIP` would, nor a file of that name be made.
bool IsArchiveName(const std::string& name) {
  std::string console;
  const support::ConsoleCapture capture(console);
  RunState state;
  return !CommandLineStep({name, "ENTRY.TXT"}, state);
}

// Progress and what became of each file on standard error: the progress in place on a terminal
// only, the files' lines and the summary always.
class Report {
 public:
  explicit Report(std::size_t total)
      : total_(total), terminal_(support::ErrorsOnTerminal()),
        start_(std::chrono::steady_clock::now()) {}
  ~Report() { ClearProgress(); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void Took(const FileListing& listing) {
    ++done_;
    Count(listing.outcome);
    if (!listing.lines.empty()) ClearProgress();
    for (const std::string& line : listing.lines) support::WarningLine(line);
    if (terminal_) {
      support::ProgressLine(ProgressText());
      progress_shown_ = true;
    }
  }

  void Finish() {
    ClearProgress();
    const std::size_t files = described_ + without_diz_ + with_problem_;
    support::WarningLine("updesc: " + std::to_string(files) + (files == 1 ? " file: " : " files: ") +
                         std::to_string(described_) + " with a description, " +
                         std::to_string(without_diz_) + " without FILE_ID.DIZ, " +
                         std::to_string(with_problem_) + " with a problem");
  }

  int Status() const { return with_problem_ == 0 ? 0 : 1; }

 private:
  void Count(FileOutcome outcome) {
    switch (outcome) {
      case FileOutcome::kDescribed:
        ++described_;
        break;
      case FileOutcome::kWithoutDiz:
        ++without_diz_;
        break;
      case FileOutcome::kSkipped:
        break;
      default:
        ++with_problem_;
        break;
    }
  }

  void ClearProgress() {
    if (!progress_shown_) return;
    support::ProgressLine("");
    progress_shown_ = false;
  }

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
  bool progress_shown_ = false;
  std::size_t done_ = 0;
  std::size_t described_ = 0;
  std::size_t without_diz_ = 0;
  std::size_t with_problem_ = 0;
};

FileRequest FileRequestOf(const ListingRequest& request) {
  FileRequest each{request.option_words, request.file_dates, request.verbose, std::nullopt};
  if (request.list_file != kStandardOutput) each.list_file = request.list_file;
  return each;
}

// The entries of the files listed: each with its file for an update, else all in one text.
struct Entries {
  bool update = false;
  std::vector<NewEntry> each;
  std::map<std::string, std::string, std::less<>> file_by_name;  // the file listed under a name
  std::string all;

  // Takes `file`'s entry from `listing`. For an update, a file listed under the name of an
  // earlier file's entry would take that entry's place: it is its own problem instead, and
  // `listing` says so.
  void Take(const std::string& file, FileListing& listing) {
    if (listing.entry.empty()) return;
    if (!update) {
      all += listing.entry;
      return;
    }
    if (const std::optional<std::string_view> name = ListedNameOf(listing.entry)) {
      const auto [at, added] = file_by_name.emplace(*name, file);
      if (!added) {
        listing.outcome = FileOutcome::kNoEntry;
        listing.entry.clear();
        listing.lines.push_back("updesc: " + file + ": not listed: it would be listed as " +
                                at->first + ", as " + at->second + " is");
        return;
      }
    }
    each.push_back({file, std::move(listing.entry)});
  }
};

// Puts the entries where the request says; false, after saying why, when the listing's entries
// cannot be told apart and it is left as it was.
bool WriteEntries(const ListingRequest& request, const Entries& entries) {
  const std::string& all = entries.all;
  if (request.list_file == kStandardOutput) {
    support::WriteOutput(all);
  } else if (!request.update) {
    // Under the description file's lock: the listing gains all the entries or none.
    if (!all.empty()) {
      support::ReplaceFile(request.list_file, all, support::Replacement::kAppend,
                           DescriptionLockWait());
    }
  } else if (!entries.each.empty()) {
    std::string why;
    support::ReviseFile(
        request.list_file,
        [&](std::string_view old) {
          std::optional<std::string> updated = UpdatedListing(old, entries.each, why);
          return updated ? std::move(*updated) : std::string(old);
        },
        DescriptionLockWait());
    if (!why.empty()) {
      support::WarningLine("updesc: " + request.list_file + " not updated: " + why);
      return false;
    }
  }
  return true;
}

int ListArea(const ListingRequest& request) {
  if (IsArchiveName(request.list_file)) {
    support::WarningLine("updesc: " + request.list_file +
                         " is named as an archive, not a listing: nothing written");
    return 2;
  }
  const FileRequest each = FileRequestOf(request);
  const int jobs = request.jobs > 0 ? request.jobs : support::ProcessorCount();
  Report report(request.files.size());
  Entries entries;
  entries.update = request.update;
  support::RunInWorkers(
      request.files.size(), jobs,
      [&](std::size_t index) { return Encoded(ListFile(each, request.files[index])); },
      [&](std::size_t index, std::string&& result) {
        FileListing listing = Decoded(result);
        if (listing.outcome == FileOutcome::kLost) listing = LostFile(request.files[index]);
        if (listing.outcome == FileOutcome::kRunEnded) throw ErrorOf(listing);
        entries.Take(request.files[index], listing);
        report.Took(listing);
      },
      Encoded(FileListing{}));
  if (!WriteEntries(request, entries)) return 2;
  report.Finish();
  return report.Status();
}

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
  if (request.update && request.list_file == kStandardOutput) {
    error = "--update needs a LISTFILE to update, not standard output";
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
    return 2;
  }
  try {
    return ListArea(*request);
  } catch (const support::RunTimeError& error) {
    // What ends the listing ends it here, not at the end of the program, so that its status
    // says that nothing was written.
    support::ReportRunTimeError(error);
    return 2;
  }
}

}  // namespace driver
