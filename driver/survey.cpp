// One walk over the archive's members for the date line and the size line.
#include "driver/survey.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "support/text.h"

namespace driver {

namespace {

// Closes the walk's archive on every way out.
class OpenArchive {
 public:
  OpenArchive(const std::string& name, std::int16_t& status) {
    archive::ArchiveOpen(session_, name, "*.*", status);
  }
  ~OpenArchive() { archive::ArchiveClose(session_); }
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  archive::ArchiveSession& session() { return session_; }

 private:
  archive::ArchiveSession session_;
};

// MM-DD-YYYY becomes YYYYMM-DD, which sorts by date.
std::string DateKey(std::string_view stamp) {
  std::string key(support::RightPart(stamp, 4));
  key.append(stamp.substr(0, 5));
  return key;
}

// Dates are always MM-DD-YYYY; a compare of that fixed length is done in place.
bool SameStamp(const std::string& stamp, const std::string& other) {
  constexpr std::size_t kStampLength = 10;
  if (stamp.size() != kStampLength || other.size() != kStampLength) return stamp == other;
  std::uint64_t head = 0;
  std::uint64_t other_head = 0;
  std::memcpy(&head, stamp.data(), sizeof head);
  std::memcpy(&other_head, other.data(), sizeof other_head);
  return head == other_head && stamp[8] == other[8] && stamp[9] == other[9];
}

void TakeDate(const std::string& stamp, RunState& state) {
  std::string key = DateKey(stamp);
  if (state.OldestDate.empty()) state.OldestDate = key;
  if (support::CompareText(key, state.OldestDate) < 0) state.OldestDate = key;
  if (support::CompareText(key, state.NewestDate) > 0) state.NewestDate = key;
}

// What the member before left: once a date has been taken, the same date again changes neither
// the newest nor the oldest, and the same stored field is the same date.
struct PreviousDate {
  bool taken = false;
  std::uint64_t key = 0;
  std::string stamp;
};

void TakeDateOnce(const archive::ArchiveSession& session, RunState& state, PreviousDate& previous) {
  const std::uint64_t key = archive::EntryDateKey(session);
  if (previous.taken && key == previous.key) return;
  previous.taken = true;
  previous.key = key;
  std::string stamp = archive::FormatStampDate(session);
  if (SameStamp(stamp, previous.stamp)) return;
  TakeDate(stamp, state);
  previous.stamp = std::move(stamp);
}

// Runs once per member: the header reads it makes are inlined.
[[gnu::flatten]] void CountMember(const archive::ArchiveSession& session, RunState& state,
                                  PreviousDate& previous) {
  ++state.MemberCount;
  if (archive::EntryNameView(session) == kDizName) state.DizFound = true;
  std::int32_t original = 0;
  std::int32_t compressed = 0;
  archive::EntrySizes(session, original, compressed);
  state.UnpackedTotal += original;
  TakeDateOnce(session, state, previous);
}

void BuildLines(RunState& state) {
  state.DateLine = "|" + support::NumberText(state.MemberCount) +
                   (state.MemberCount == 1 ? " File" : " Files") + " - New:" + state.NewestDate +
                   "  Old:" + state.OldestDate;
  state.SizeLine = "| Uncompressed Size: " +
                   support::TrimLeft(support::FormatMasked("##,###,###", state.UnpackedTotal)) +
                   " bytes";
  if (state.DizFound) state.DateLine += " \xFE DIZ";
}

}  // namespace

std::string DisplayDate(const std::string& key) {
  std::string shown = support::RightPart(key, 5) + "/" + support::MidPart(key, 3, 2);
  support::Overwrite(shown, 3, 1, "/");
  return shown;
}

void SurveyPass(RunState& state) {
  std::int16_t status = archive::kOnMember;
  {
    OpenArchive walk(state.ArchivePath, status);
    PreviousDate previous;
    while (status == archive::kOnMember) {
      CountMember(walk.session(), state, previous);
      archive::ArchiveNext(walk.session(), status);
    }
  }
  state.NewestDate = DisplayDate(state.NewestDate);
  state.OldestDate = DisplayDate(state.OldestDate);
  BuildLines(state);
}

}  // namespace driver
