// The archive walk over arbitrary file bytes. The first input byte picks the type (by the
// file's extension); the rest is the file. Checks what the survey relies on: statuses 0, 9999,
// -1 or 1 only, at most one restart (a ZIP's, on its central directory), each walk moving
// forward by at least a fixed header at each step, header bytes held as read (128, or a long
// header's whole length), a name within them and a 10-character date for every member, and no
// file left open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/layouts.h"
#include "fuzz/scratch.h"
#include "support/os.h"

namespace {

using fuzz::Require;

struct ArchiveKind {
  const char* file_name;
  std::int16_t type;
  // The least distance from one header to the next: the fixed part every header of the format
  // is stepped over by (ZOO follows absolute offsets, which need only move forward).
  std::int32_t shortest_step;
};

constexpr ArchiveKind kKinds[] = {
    {"WALK.ARC", archive::kArcType, 25}, {"WALK.PAK", archive::kArcType, 25},
    {"WALK.LZH", archive::kLzhType, 2},  {"WALK.ZIP", archive::kZipType, 30},
    {"WALK.ZOO", archive::kZooType, 1},  {"WALK.ARJ", archive::kArjType, 10},
};
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Header positions grow by at least `shortest_step` and every one but the last lies within
// the file; one more read may stand at the first position, where the signature is read.
std::int64_t ReadLimit(const ArchiveKind& kind, std::size_t file_size) {
  return static_cast<std::int64_t>(file_size) / kind.shortest_step + 3;
}

void RequireStatus(std::int16_t status) {
  Require(status == archive::kOnMember || status == archive::kNoMoreMembers ||
              status == archive::kNoArchiveOpen || status == archive::kWalkRestarted,
          "status other than 0, 9999, -1 or 1");
}

// A header is held as the 128 bytes of the first read, or as exactly the whole length it
// states when that runs past them.
void CheckHeaderBytes(const archive::ArchiveSession& session) {
  const std::size_t held = session.HeaderBuffer.size();
  const std::size_t whole = archive::WholeLength(session);
  Require(held <= std::size_t{archive::kHeaderBytes} || held == whole,
          "more than 128 header bytes held, and not the header's whole length");
}

void CheckMember(const archive::ArchiveSession& session) {
  Require(session.ArchiveFile != 0, "standing on a member with no file open");
  CheckHeaderBytes(session);
  const std::string_view name = archive::EntryNameView(session);
  const std::string_view held = session.HeaderBuffer;
  Require(!name.empty(), "a member reported without a name");
  Require(name.data() >= held.data() && name.data() + name.size() <= held.data() + held.size(),
          "a name outside the header bytes held");
  std::uint64_t original = 0x5A5A5A5A;
  std::uint64_t compressed = 0x5A5A5A5A;
  archive::EntrySizes(session, original, compressed);
  Require(archive::FormatStampDate(session).size() == 10, "a date that is not 10 characters");
}

void Walk(const ArchiveKind& kind, const std::string& path, std::size_t file_size) {
  archive::ArchiveSession session;
  std::int16_t status = archive::kNoArchiveOpen;
  archive::ArchiveOpen(session, path, "*.*", status);
  RequireStatus(status);
  Require(session.ArchiveFile == 0 || session.ArchiveType == kind.type,
          "type not taken from the extension");
  const std::int64_t limit = ReadLimit(kind, file_size);
  std::int32_t walk_start = 0;  // the reads before the walk that is on
  bool restarted = false;
  while (status == archive::kOnMember || status == archive::kWalkRestarted) {
    if (status == archive::kWalkRestarted) {
      Require(kind.type == archive::kZipType && !restarted, "a restart other than a ZIP's one");
      Require(session.FromCentralDirectory, "a restart that does not read the central directory");
      restarted = true;
      walk_start = session.HeaderReads;
    } else {
      CheckMember(session);
    }
    archive::ArchiveNext(session, status);
    RequireStatus(status);
    Require(session.HeaderReads - walk_start <= limit,
            "more header reads than the file has room for");
  }
  Require(status == archive::kNoMoreMembers, "a walk that did not end with 9999");
  archive::ArchiveNext(session, status);
  Require(status == archive::kNoMoreMembers, "9999 not left alone by ArchiveNext");
  archive::ArchiveClose(session);
  Require(session.ArchiveFile == 0, "a file number kept after ArchiveClose");
  Require(support::OpenFileCount() == 0, "a file left open after ArchiveClose");
  status = archive::kOnMember;
  archive::ArchiveNext(session, status);
  Require(status == archive::kNoArchiveOpen, "ArchiveNext with nothing open did not give -1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ArchiveKind& kind = kKinds[data[0] % kKindCount];
  const std::string path = fuzz::WriteInput(kind.file_name, data + 1, size - 1);
  try {
    Walk(kind, path, size - 1);
  } catch (const support::RunTimeError& error) {
    fuzz::Unexpected(error);
  }
  return 0;
}
