// One walk over the archive's members for the date line and the size line.
#include "driver/survey.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "archive/archive.h"
#include "archive/formats.h"
#include "driver/archive_types.h"
#include "driver/library_survey.h"
#include "driver/listing.h"
#include "support/os.h"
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

}  // namespace

void TakeDate(const std::string& stamp, RunState& state) {
  std::string key = DateKey(stamp);
  if (state.OldestDate.empty()) state.OldestDate = key;
  if (support::CompareText(key, state.OldestDate) < 0) state.OldestDate = key;
  if (support::CompareText(key, state.NewestDate) > 0) state.NewestDate = key;
}

namespace {

// Once a date has been taken, the same stored date field again changes neither the newest nor
// the oldest: the member before's key is kept.
template <typename Format>
void TakeDateOnce(const archive::ArchiveSession& session, RunState& state,
                  std::optional<std::uint64_t>& previous_key) {
  const std::uint64_t key = archive::EntryDateKeyIn<Format>(session);
  if (previous_key == key) return;
  previous_key = key;
  TakeDate(archive::FormatStampDate(session), state);
}

int CrcBits(archive::StoredCheck::Kind kind) {
  switch (kind) {
    case archive::StoredCheck::Kind::kCrc16:
      return 16;
    case archive::StoredCheck::Kind::kCrc32:
      return 32;
    case archive::StoredCheck::Kind::kNone:
      break;
  }
  return 0;
}

// What the member's header states its unpacked data to be. Some ZIP writers leave a local
// header's CRC zero for a record after the data: such a CRC is no check. (A ZIP written as a
// stream, whose local sizes are zero too, is read from its central directory.)
template <typename Format>
void NoteStatedData(const archive::ArchiveSession& session, RunState& state) {
  const archive::Sizes sizes = archive::EntrySizesIn<Format>(session);
  const archive::StoredCheck check = archive::EntryCheckIn<Format>(session);
  state.DizMemberSize = sizes.original;
  state.DizMemberCrc = check.value;
  state.DizMemberCrcBits = CrcBits(check.kind);
  if (std::is_same_v<Format, archive::ZipFormat> && check.value == 0) state.DizMemberCrcBits = 0;
  state.DizMemberEncrypted = archive::EntryEncryptedIn<Format>(session);
}

// Archives made on Unix and Windows often store the description as file_id.diz. The chosen
// member's header says what the archiver is to extract.
template <typename Format>
void NoteDescriptionMember(const archive::ArchiveSession& session, RunState& state) {
  const std::string_view name = archive::EntryNameIn<Format>(session);
  // Most names differ in length: that test alone is made for every member.
  if (name.size() != kDizName.size() || !support::SameIgnoringCase(name, kDizName)) return;
  // A description in a directory of the upload is not the upload's, and the archiver would not
  // find it under the name alone.
  if (archive::EntryInDirectoryIn<Format>(session)) return;
  if (!state.DizFound || name == kDizName) {
    state.DizMemberName = name;
    NoteStatedData<Format>(session, state);
  }
  state.DizFound = true;
}

template <typename Format>
void CountMember(const archive::ArchiveSession& session, RunState& state,
                 std::optional<std::uint64_t>& previous_key) {
  ++state.MemberCount;
  NoteDescriptionMember<Format>(session, state);
  const std::uint64_t original = archive::EntrySizesIn<Format>(session).original;
  // A hostile archive's sizes must not wrap the total round to a small number.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  state.UnpackedTotal =
      original > kLargest - state.UnpackedTotal ? kLargest : state.UnpackedTotal + original;
  TakeDateOnce<Format>(session, state, previous_key);
}

// Runs once per archive, with its format a constant: the reads of each member and the step to
// the next are inlined into one loop.
template <typename Format>
[[gnu::flatten]] void CountMembers(archive::ArchiveSession& session, RunState& state,
                                   std::int16_t& status) {
  std::optional<std::uint64_t> previous_key;
  while (status == archive::kOnMember) {
    CountMember<Format>(session, state, previous_key);
    archive::ArchiveNextIn<Format>(session, status);
  }
}

// Totals too wide for the mask are grouped the same way, without the overflow mark, which
// readers and board importers would take for part of the number.
std::string TotalText(std::uint64_t total) {
  constexpr std::uint64_t kFitsTheMask = 100'000'000;
  if (total < kFitsTheMask) {
    return support::TrimLeft(support::FormatMasked("##,###,###", static_cast<std::int64_t>(total)));
  }
  std::string digits = std::to_string(total);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

void BuildLines(RunState& state) {
  state.DateLine = DescriptionText(std::to_string(state.MemberCount) +
                                   (state.MemberCount == 1 ? " File" : " Files") +
                                   " - New:" + state.NewestDate + "  Old:" + state.OldestDate);
  state.SizeLine =
      DescriptionText("Uncompressed Size: " + TotalText(state.UnpackedTotal) + " bytes");
  if (state.DizFound) state.DateLine += " \xFE DIZ";
}

}  // namespace

std::string DisplayDate(const std::string& key) {
  std::string shown = support::RightPart(key, 5) + "/" + support::MidPart(key, 3, 2);
  support::Overwrite(shown, 3, 1, "/");
  return shown;
}

// Counts from the member the session stands on, with the format of the headers it holds.
void CountWalk(archive::ArchiveSession& session, RunState& state, std::int16_t& status) {
  if (status != archive::kOnMember) return;
  archive::ForFormat(session,
                     [&](auto format) { CountMembers<decltype(format)>(session, state, status); });
}

bool SurveyPass(RunState& state) {
  std::int16_t status = archive::kOnMember;
  if (const ArchiveType* type = ArchiveTypeOf(state.ExtensionText); type && type->library) {
    if (!SurveyThroughLibrary(state, *type->library)) return false;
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
  BuildLines(state);
  return true;
}

}  // namespace driver
