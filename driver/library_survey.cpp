// Members that libarchive reads, taken into the run's fields as the walk takes its members.
#include "driver/library_survey.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "driver/child_programs.h"
#include "driver/survey.h"
#include "support/console.h"
#include "support/end_signals.h"
#include "support/names.h"
#include "support/text.h"

namespace driver {

namespace {

using archive::LibraryStatus;

// MM-DD-YYYY, as the walk's dates are written; a year past what four digits hold is kept
// within them.
std::string StampOf(std::int64_t unix_seconds) {
  const support::CalendarDate date = support::LocalDateOf(unix_seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                std::clamp(date.year, 0, 9999));
  return text;
}

class MemberTally {
 public:
  explicit MemberTally(RunState& state) : state_(state) {}

  void Take(const archive::LibraryMember& member) {
    ++state_.MemberCount;
    NoteDescription(member);
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    state_.UnpackedTotal = member.unpacked_size > kLargest - state_.UnpackedTotal
                               ? kLargest
                               : state_.UnpackedTotal + member.unpacked_size;
    // Most members of an archive share a few times: each is made a date once.
    if (member.modified && member.modified != previous_time_) {
      previous_time_ = member.modified;
      TakeDate(StampOf(*member.modified), state_);
    }
  }

 private:
  // The name alone, as stored, is the top level: a member under a folder has it in its name.
  // A later member of the chosen spelling is what the archivers leave, so its size is kept. A
  // directory, a link, a FIFO or a device is no description, whatever an archiver makes of it.
  void NoteDescription(const archive::LibraryMember& member) {
    const std::string_view name = member.name;
    if (name.size() != kDizName.size() || !support::SameIgnoringCase(name, kDizName)) return;
    if (member.not_regular) return;
    if (state_.DizFound && name != kDizName && name != state_.DizMemberName) return;
    state_.DizFound = true;
    state_.DizMemberName = name;
    state_.DizMemberSize = member.unpacked_size;
    state_.DizMemberCrc = 0;
    state_.DizMemberCrcBits = 0;
  }

  RunState& state_;
  std::optional<std::int64_t> previous_time_;
};

std::string FailureLine(const RunState& state, const archive::LibraryResult& result) {
  const std::string& name = state.ArchivePath;
  const std::string type = state.ExtensionText.substr(1);
  switch (result.status) {
    case LibraryStatus::kCannotOpen:
      return "updesc: cannot read " + name + ": " + result.reason;
    case LibraryStatus::kNotOfItsType:
      return NotOfItsTypeLine(state, result.reason);
    case LibraryStatus::kEncrypted:
      return "updesc: " + name +
             ": its list of members is encrypted and needs a password: " + result.reason;
    case LibraryStatus::kOutOfTime: {
      const int limit = ArchiverTimeLimit();
      return "updesc: " + name + ": its members were not read within " + std::to_string(limit) +
             (limit == 1 ? " second" : " seconds");
    }
    case LibraryStatus::kDamaged:
    case LibraryStatus::kRead:
      break;
  }
  return "updesc: " + name + " cannot be read as " + ArchiveOfItsType(state) + ": " +
         result.reason;
}

}  // namespace

std::string ArchiveOfItsType(const RunState& state) {
  const std::string type = state.ExtensionText.substr(1);
  // ARJ, ARC and LZH are said letter by letter or begin with a vowel.
  const bool an = type.starts_with('A') || type.starts_with('L');
  return std::string(an ? "an " : "a ") + type + " archive";
}

std::string NotOfItsTypeLine(const RunState& state, std::string_view reason) {
  std::string line = "updesc: " + state.ArchivePath + " is not " + ArchiveOfItsType(state);
  if (!reason.empty()) line += ": " + std::string(reason);
  return line;
}

bool SurveyThroughLibrary(RunState& state, archive::LibraryReading reading) {
  const std::string path = support::HostPath(state.ArchivePath);
  // Opening a FIFO for reading would wait for a writer.
  if (support::KindOf(path) == support::EntryKind::kOther) {
    support::WarningLine(FailureLine(state, {LibraryStatus::kCannotOpen, "not a regular file"}));
    return false;
  }
  MemberTally tally(state);
  const archive::LibraryResult result = archive::VisitLibraryMembers(
      path, reading, ArchiverTimeLimit(),
      [] { return support::EndSignal() == 0; },
      [&](const archive::LibraryMember& member) { tally.Take(member); });
  if (result.status == LibraryStatus::kRead) return true;
  support::EndIfSignalled();
  support::WarningLine(FailureLine(state, result));
  return false;
}

}  // namespace driver
