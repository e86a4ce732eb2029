// One file of a listing through the steps of a single run, and what its run said on standard
// error made into lines that name the file.
#include "driver/area_listing_file.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>

#include "driver/child_programs.h"
#include "driver/description.h"
#include "driver/library_survey.h"
#include "driver/run_state.h"
#include "driver/run_steps.h"
#include "support/terminal_text.h"
#include "support/console.h"
#include "support/files.h"
#include "support/names.h"
#include "support/text.h"

namespace driver {

namespace {

constexpr std::string_view kPrefix = "updesc: ";

FileListing WithLine(FileOutcome outcome, const std::string& label, std::string_view text) {
  FileListing listing;
  listing.outcome = outcome;
  listing.lines.push_back(std::string(kPrefix) + label + ": " + std::string(text));
  return listing;
}

// Errors that no file causes: every file after would fail the same way.
bool EndsTheListing(const support::RunTimeError& error) {
  return error.number() == support::kOutOfMemory || error.number() == support::kTooManyFiles;
}

FileListing RunEnded(const support::RunTimeError& error) {
  FileListing listing;
  listing.outcome = FileOutcome::kRunEnded;
  listing.error_number = error.number();
  listing.error_place = error.place();
  listing.lines.push_back(error.detail());
  return listing;
}

// Why `file` cannot be read, in the system's words; nothing when it can.
std::optional<std::string> UnreadableReason(const std::string& file) {
  try {
    support::FileSize(file);
    return std::nullopt;
  } catch (const support::RunTimeError& error) {
    if (error.number() == support::kInterrupted || EndsTheListing(error)) throw;
    // A service's detail says what failed, then ": " and the system's reason.
    const std::string detail = error.detail();
    const std::size_t reason = detail.rfind(": ");
    return reason == std::string::npos ? detail : detail.substr(reason + 2);
  }
}

// The run's own lines on standard error, each naming the file once: "updesc: LABEL: ...". The
// archivers' lines, which the run passes on without "updesc: ", are held back.
std::vector<std::string> ReasonLines(std::string_view errors, const std::string& label) {
  std::vector<std::string> lines;
  // A name in the line as the rule for standard error has shown it.
  const std::string shown = support::ErrorLineText(label);
  for (std::size_t at = 0; at < errors.size();) {
    const std::size_t end = std::min(errors.find('\n', at), errors.size());
    std::string_view text = errors.substr(at, end - at);
    at = end + 1;
    if (!text.starts_with(kPrefix)) continue;
    text.remove_prefix(kPrefix.size());
    for (const std::string& named : {shown + ": ", shown + " "}) {
      if (text.starts_with(named)) {
        text.remove_prefix(named.size());
        break;
      }
    }
    lines.push_back(std::string(kPrefix) + label + ": " + std::string(text));
  }
  return lines;
}

// The header line alone: a file that is no archive of an accepted type, or not one of the type
// its name gives, has no option lines.
std::string HeaderOnly(RunState state, std::string_view date) {
  state.WantAvLine = state.WantDateLine = state.WantSizeLine = state.WantAddText = false;
  state.LineCount = 0;
  return EntryText(state, date);
}

std::string RefusedTypeText(const RunState& state) {
  if (state.ExtensionText.empty()) return "its name gives no archive type";
  return "the type " + state.ExtensionText + " is not taken";
}

std::string VerboseLine(const RunState& state, const std::string& label,
                        std::chrono::steady_clock::duration spent) {
  const std::string type = state.ExtensionText.empty() ? "no type" : state.ExtensionText.substr(1);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
  return std::string(kPrefix) + label + ": " + type + ", " +
         std::to_string(state.MemberCount) + (state.MemberCount == 1 ? " member" : " members") +
         ", FILE_ID.DIZ " + (state.DizFound ? "yes" : "no") + ", " +
         (state.DizExtractor.empty() ? "no archiver" : state.DizExtractor) + ", " +
         std::to_string(ms) + " ms";
}

// What the steps' end makes of the file: its entry, its outcome and why it is incomplete.
void Conclude(UploadEnd end, RunState& state, std::string_view date, FileListing& listing,
              std::vector<std::string>& reasons, const std::string& label) {
  const auto problem = [&](std::string_view text) {
    listing.outcome = FileOutcome::kIncomplete;
    if (reasons.empty()) reasons.push_back(std::string(kPrefix) + label + ": " + std::string(text));
  };
  switch (end) {
    case UploadEnd::kRefused:
      listing.entry = HeaderOnly(state, date);
      problem(RefusedTypeText(state));
      return;
    case UploadEnd::kNotOfItsType:
      listing.entry = HeaderOnly(state, date);
      problem("is not " + ArchiveOfItsType(state));
      return;
    case UploadEnd::kNotExtracted:
      state.LineCount = 0;
      listing.entry = EntryText(state, date);
      problem("its FILE_ID.DIZ could not be extracted");
      return;
    case UploadEnd::kDescribed:
      listing.entry = EntryText(state, date);
      listing.outcome = state.DizFound ? FileOutcome::kDescribed : FileOutcome::kWithoutDiz;
      return;
  }
}

FileListing ListArchive(const FileRequest& request, const std::string& file,
                        const std::string& label) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> arguments = {file, "ENTRY.TXT"};
  arguments.insert(arguments.end(), request.option_words.begin(), request.option_words.end());
  RunState state;
  std::string errors;
  UploadEnd end;
  {
    std::string console;
    const support::ConsoleCapture capture(console);
    // Where no file can keep the lines, they go nowhere.
    const support::ErrorsHeldBack quiet;
    WorkDirectory work;
    std::optional<support::ErrorsKept> kept;
    try {
      kept.emplace(errors, work.Path());
    } catch (const support::RunTimeError& error) {
      // A file without FILE_ID.DIZ is listed without a private directory, as a single run is;
      // one with it fails on that error in its extraction.
      if (error.number() == support::kInterrupted || EndsTheListing(error)) throw;
    }
    end = UploadSteps(arguments, DescriptionFile::kNone, state, work);
  }
  const std::string date =
      request.file_dates ? support::ModificationDateText(file) : support::TodayText();
  FileListing listing;
  std::vector<std::string> reasons = ReasonLines(errors, label);
  Conclude(end, state, date, listing, reasons, label);
  if (request.verbose) {
    listing.lines.push_back(VerboseLine(state, label, std::chrono::steady_clock::now() - start));
  }
  listing.lines.insert(listing.lines.end(), reasons.begin(), reasons.end());
  if (auto notice = ListedNameNotice(state)) listing.lines.push_back(*notice);
  return listing;
}

// Fields on the wire: each its length in decimal, ":" and its bytes.
void PutField(std::string& bytes, std::string_view field) {
  bytes += std::to_string(field.size());
  bytes += ':';
  bytes += field;
}

std::optional<std::string_view> TakeField(std::string_view& bytes) {
  const std::size_t colon = bytes.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 19) return std::nullopt;
  std::size_t length = 0;
  for (char digit : bytes.substr(0, colon)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(digit - '0');
  }
  if (bytes.size() - colon - 1 < length) return std::nullopt;
  const std::string_view field = bytes.substr(colon + 1, length);
  bytes.remove_prefix(colon + 1 + length);
  return field;
}

}  // namespace

FileListing ListFile(const FileRequest& request, const std::string& file) {
  // The lines are shown through the rule for standard error where they are written.
  const std::string& label = file;
  switch (support::TargetKindOf(file)) {
    case support::EntryKind::kMissing:
      return WithLine(FileOutcome::kNoEntry, label, "not found");
    case support::EntryKind::kDirectory:
      return WithLine(FileOutcome::kSkipped, label, "is a directory: skipped");
    case support::EntryKind::kRegular:
      break;
    default:
      // A device or FIFO has no size for its header line.
      return WithLine(FileOutcome::kNoEntry, label, "is not a regular file");
  }
  try {
    // `updesc --listing FILES.BBS *` run in the area itself.
    if (request.list_file && support::SameFile(file, *request.list_file)) {
      return WithLine(FileOutcome::kSkipped, label, "is the listing itself: skipped");
    }
    if (const auto reason = UnreadableReason(file)) {
      return WithLine(FileOutcome::kNoEntry, label, "cannot open: " + *reason);
    }
    return ListArchive(request, file, label);
  } catch (const support::RunTimeError& error) {
    if (error.number() == support::kInterrupted) throw;
    if (EndsTheListing(error)) return RunEnded(error);
    return WithLine(FileOutcome::kNoEntry, label, error.detail());
  }
}

FileListing LostFile(const std::string& file) {
  return WithLine(FileOutcome::kNoEntry, file, "its run ended without a result");
}

std::string Encoded(const FileListing& listing) {
  std::string bytes(1, static_cast<char>(listing.outcome));
  PutField(bytes, listing.entry);
  PutField(bytes, std::to_string(listing.error_number));
  PutField(bytes, std::to_string(listing.error_place));
  for (const std::string& line : listing.lines) PutField(bytes, line);
  return bytes;
}

FileListing Decoded(std::string_view bytes) {
  FileListing listing;
  constexpr std::string_view kOutcomes = "DWIXSE";
  if (bytes.empty() || kOutcomes.find(bytes[0]) == std::string_view::npos) return listing;
  const char outcome = bytes[0];
  bytes.remove_prefix(1);
  const auto entry = TakeField(bytes);
  const auto number = TakeField(bytes);
  const auto place = TakeField(bytes);
  if (!entry || !number || !place) return {};
  listing.entry = *entry;
  listing.error_number = std::atoi(std::string(*number).c_str());
  listing.error_place = std::atoi(std::string(*place).c_str());
  while (!bytes.empty()) {
    const auto line = TakeField(bytes);
    if (!line) return {};
    listing.lines.emplace_back(*line);
  }
  listing.outcome = static_cast<FileOutcome>(outcome);
  return listing;
}

support::RunTimeError ErrorOf(const FileListing& listing) {
  return support::RunTimeError(listing.error_number,
                               static_cast<support::Place>(listing.error_place),
                               listing.lines.empty() ? std::string() : listing.lines.front());
}

}  // namespace driver
