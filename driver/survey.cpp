// One walk over the archive's members for the date line and the size line.
#include "driver/survey.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/type_table.h"
#include "archive/walk.h"
#include "driver/library_survey.h"
#include "driver/listing.h"
#include "support/console.h"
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

}  // namespace

void TakeDate(const std::string& stamp, RunState& state) {
  std::string key = DateKey(stamp);
  if (state.OldestDate.empty()) state.OldestDate = key;
  if (support::CompareText(key, state.OldestDate) < 0) state.OldestDate = key;
  if (support::CompareText(key, state.NewestDate) > 0) state.NewestDate = key;
}

namespace {

// What a member's header states its unpacked data to be. Some ZIP writers leave a local
// header's CRC zero for a record after the data: such a CRC is no check. (A ZIP written as a
// stream, whose local sizes are zero too, is read from its central directory.)
void NoteStatedData(const archive::Member& member, RunState& state) {
  const archive::ArchiveSession& session = member.session;
  std::uint32_t crc = 0;
  int bits = 0;
  member.Crc(crc, bits);
  state.DizMemberSize = member.original_size;
  state.DizMemberCrc = crc;
  state.DizMemberCrcBits = bits;
  const bool zip_local_header =
      session.ArchiveType == archive::kZipType && !session.FromCentralDirectory;
  if (zip_local_header && crc == 0) state.DizMemberCrcBits = 0;
  state.DizMemberEncrypted = member.Encrypted();
}

// Archives made on Unix and Windows often store the description as file_id.diz. The chosen
// member's header says what the archiver is to extract.
void NoteDescriptionMember(const archive::Member& member, RunState& state) {
  const std::string_view name = member.name;
  // Most names differ in length: that test alone is made for every member.
  if (name.size() != kDizName.size() || !support::SameIgnoringCase(name, kDizName)) return;
  // A description in a directory of the upload is not the upload's, and the archiver would not
  // find it under the name alone; a name the end of the file cuts may be FILE_ID.DIZ.EXE. A
  // directory, a link, a FIFO or a device is no description, whatever an archiver makes of it.
  if (member.InDirectory() || member.NameCut() || member.NotRegular()) return;
  if (!state.DizFound || name == kDizName) {
    state.DizMemberName = name;
    NoteStatedData(member, state);
  }
  state.DizFound = true;
}

// The counts of one walk; previous_key is the date key of the member before, whose date has
// been taken.
struct MemberCounter {
  RunState& state;
  std::optional<std::uint64_t> previous_key;

  void operator()(const archive::Member& member) {
    ++state.MemberCount;
    NoteDescriptionMember(member, state);
    // A hostile archive's sizes must not wrap the total round to a small number.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t original = member.original_size;
    state.UnpackedTotal =
        original > kLargest - state.UnpackedTotal ? kLargest : state.UnpackedTotal + original;
    // The same stored date field again changes neither the newest nor the oldest date.
    if (previous_key == member.date_key) return;
    previous_key = member.date_key;
    TakeDate(member.Date(), state);
  }
};

// Counts from the member the session stands on.
void CountWalk(archive::ArchiveSession& session, RunState& state, std::int16_t& status) {
  MemberCounter counter{state, std::nullopt};
  archive::ForEachMember(session, status, counter);
}

}  // namespace

bool SurveyStep(RunState& state) {
  std::int16_t status = archive::kOnMember;
  if (const auto reading = archive::LibraryReadingOf(state.ExtensionText)) {
    if (!SurveyThroughLibrary(state, *reading)) return false;
  } else {
    OpenArchive walk(state.ArchivePath, status);
    archive::ArchiveSession& session = walk.session();
    if (session.ArchiveFile != 0 && !session.SignatureFound) {
      support::WarningLine(NotOfItsTypeLine(state, ""));
      return false;
    }
    const RunState before = state;
    CountWalk(session, state, status);
    if (status == archive::kWalkRestarted) {
      // The local headers could not be followed: the central directory lists every member,
      // and nothing counted from the local walk may stay.
      state = before;
      archive::ArchiveNext(session, status);
      CountWalk(session, state, status);
    }
  }
  state.NewestDate = DisplayDate(state.NewestDate);
  state.OldestDate = DisplayDate(state.OldestDate);
  state.DateLine =
      DateLineText(state.MemberCount, state.NewestDate, state.OldestDate, state.DizFound);
  state.SizeLine = SizeLineText(state.UnpackedTotal);
  return true;
}

}  // namespace driver
