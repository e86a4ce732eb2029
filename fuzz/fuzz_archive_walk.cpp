// The archive walk over arbitrary file bytes, through ForEachMember as the survey walks. The
// first input byte picks the type (by the file's extension); the rest is the file. Checks what
// the survey relies on: statuses 0, 9999 or -1 only, a walk that goes from a ZIP's local headers
// into its central directory at most once and never back, each walk moving forward by at least
// a fixed header at each step, header bytes held as read (128, or a long header's whole length),
// for every member a name within them, the view's facts as the session's accessors give them and
// a 10-character date, and no file left open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/walk.h"
#include "archive/zip_records.h"
#include "fuzz/scratch.h"
#include "fuzz/walk_kinds.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

using fuzz::Require;

using ArchiveKind = fuzz::WalkKind;

const std::vector<ArchiveKind> kKinds = fuzz::WalkKinds();

// Header positions grow by at least `shortest_step` and every one but the last lies within
// the file; one more read may stand at the first position, where the signature is read. A ZIP's
// walk may go on through its central directory, whose headers are at least 46 bytes apart.
std::int64_t ReadLimit(const ArchiveKind& kind, std::size_t file_size) {
  const auto size = static_cast<std::int64_t>(file_size);
  const std::int64_t directory =
      kind.type == archive::kZipType
          ? size / static_cast<std::int64_t>(archive::ZipCentralLayout::kFixedLength) + 1
          : 0;
  return size / kind.shortest_step + directory + 3;
}

void RequireStatus(std::int16_t status) {
  Require(status == archive::kOnMember || status == archive::kNoMoreMembers ||
              status == archive::kNoArchiveOpen,
          "status other than 0, 9999 or -1");
}

// A header is held as the 128 bytes of the first read, or as exactly the whole length it
// states when that runs past them.
void CheckHeaderBytes(const archive::ArchiveSession& session) {
  const std::size_t held = session.HeaderBuffer.size();
  const std::size_t whole = archive::EntryWholeLength(session);
  Require(held <= std::size_t{archive::kHeaderBytes} || held == whole,
          "more than 128 header bytes held, and not the header's whole length");
}

void CheckMember(const archive::Member& member) {
  const archive::ArchiveSession& session = member.session;
  Require(session.ArchiveFile != 0, "standing on a member with no file open");
  CheckHeaderBytes(session);
  const std::string_view held = session.HeaderBuffer;
  Require(!member.name.empty(), "a member reported without a name");
  Require(member.name.data() >= held.data() &&
              member.name.data() + member.name.size() <= held.data() + held.size(),
          "a name outside the header bytes held");
  Require(member.name == archive::EntryNameView(session), "a name other than EntryNameView's");
  std::uint64_t original = 0x5A5A5A5A;
  std::uint64_t compressed = 0x5A5A5A5A;
  archive::EntrySizes(session, original, compressed);
  Require(member.original_size == original, "an unpacked size other than EntrySizes's");
  Require(member.date_key == archive::EntryDateKey(session),
          "a date key other than EntryDateKey's");
  Require(archive::FormatStampDate(session).size() == 10, "a date that is not 10 characters");
  const support::CalendarDate date = member.Date();
  Require(date.month >= 0 && date.month < 100 && date.day >= 0 && date.day < 100,
          "a month or day of more than two digits");
  // The rare facts are read from the header held too (the sanitizers watch those reads).
  static_cast<void>(member.InDirectory() || member.Encrypted() || member.NotRegular());
}

void Walk(const ArchiveKind& kind, const std::string& path, std::size_t file_size) {
  archive::ArchiveSession session;
  std::int16_t status = archive::kNoArchiveOpen;
  archive::ArchiveOpen(session, path, "*.*", status);
  RequireStatus(status);
  Require(session.ArchiveFile == 0 || session.ArchiveType == kind.type,
          "type not taken from the extension");
  const std::int64_t limit = ReadLimit(kind, file_size);
  bool from_directory = session.FromCentralDirectory;
  auto check = [&](const archive::Member& member) {
    CheckMember(member);
    Require(session.HeaderReads <= limit, "more header reads than the file has room for");
    Require(!from_directory || session.FromCentralDirectory,
            "a walk back from the central directory");
    Require(kind.type == archive::kZipType || !session.FromCentralDirectory,
            "a central directory read for a type other than ZIP");
    from_directory = session.FromCentralDirectory;
  };
  archive::ForEachMember(session, status, check);
  RequireStatus(status);
  Require(session.HeaderReads <= limit, "more header reads than the file has room for");
  Require(status == archive::kNoMoreMembers, "a walk that did not end with 9999");
  archive::ForEachMember(session, status, check);
  Require(status == archive::kNoMoreMembers, "9999 not left alone by ForEachMember");
  archive::ArchiveNext(session, status);
  Require(status == archive::kNoMoreMembers, "9999 not left alone by ArchiveNext");
  archive::ArchiveClose(session);
  Require(session.ArchiveFile == 0, "a file number kept after ArchiveClose");
  Require(support::OpenFileCount() == 0, "a file left open after ArchiveClose");
  status = archive::kOnMember;
  archive::ForEachMember(session, status, check);
  Require(status == archive::kNoArchiveOpen, "ForEachMember with nothing open did not give -1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ArchiveKind& kind = kKinds[data[0] % kKinds.size()];
  const std::string path = fuzz::WriteInput(kind.file_name, data + 1, size - 1);
  try {
    Walk(kind, path, size - 1);
  } catch (const support::RunTimeError& error) {
    fuzz::Unexpected(error);
  }
  return 0;
}
