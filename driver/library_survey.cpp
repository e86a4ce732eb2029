// Members that libarchive reads, taken into the run's fields as the walk takes its members.
#include "driver/library_survey.h"

#include <cstdint>
#include <string>

#include "driver/member_tally.h"
#include "support/console.h"
#include "support/end_signals.h"
#include "support/names.h"
#include "support/text.h"

namespace driver {

namespace {

using archive::LibraryStatus;

// A member under a folder has the folder in its name; a directory, a link, a FIFO or a device
// of the description's name is no description, whatever an archiver makes of it.
void Take(const archive::LibraryMember& member, MemberTally& tally) {
  tally.Count(member.unpacked_size);
  if (!member.not_regular && !member.name.empty() &&
      MemberTally::MayNameDescription(member.name)) {
    tally.NoteDescription({.name = member.name, .unpacked_size = member.unpacked_size});
  }
  if (member.modified && tally.NewDate(static_cast<std::uint64_t>(*member.modified))) {
    tally.TakeDate(support::LocalDateOf(*member.modified));
  }
}

std::string FailureLine(const RunState& state, const archive::LibraryResult& result,
                        int time_limit) {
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
    case LibraryStatus::kOutOfTime:
      return "updesc: " + name + ": its members were not read within " +
             std::to_string(time_limit) + (time_limit == 1 ? " second" : " seconds");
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

bool SurveyThroughLibrary(RunState& state, archive::LibraryReading reading, int time_limit) {
  const std::string path = support::HostPath(state.ArchivePath);
  // Opening a FIFO for reading would wait for a writer.
  if (support::KindOf(path) == support::EntryKind::kOther) {
    support::WarningLine(
        FailureLine(state, {LibraryStatus::kCannotOpen, "not a regular file"}, time_limit));
    return false;
  }
  MemberTally tally(state);
  const archive::LibraryResult result = archive::VisitLibraryMembers(
      path, reading, time_limit, [] { return support::EndSignal() == 0; },
      [&](const archive::LibraryMember& member) { Take(member, tally); });
  if (result.status == LibraryStatus::kRead) {
    state.SurveyedFile = result.file;
    return true;
  }
  support::EndIfSignalled();
  support::WarningLine(FailureLine(state, result, time_limit));
  return false;
}

}  // namespace driver
