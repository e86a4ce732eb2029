// ZIPs whose local headers cannot be walked from the start of the file (sizes in data
// descriptors, a stub in front, a local header missing, ZIP64 end records): their members come
// from the central directory, each from the first the local headers cannot report; every cut
// and every damage of that path ends the walk cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testing/archive_images.h"
#include "testing/files.h"
#include "testing/walk_helpers.h"
#include "testing/zip_image.h"

namespace archive_testing {
namespace {

using testing_support::DirectoryOnlyZips;
using testing_support::TempDir;
using testing_support::UploadMembers;
using testing_support::WriteFile;
using testing_support::ZipCrc32;
using testing_support::ZipMember;
using testing_support::ZipOf;
using testing_support::ZipShape;

// What the central directory of DirectoryOnlyZips() lists.
std::vector<Reported> UploadListing() {
  return {{"A.TXT", 6, 6, "03-15-1994"},
          {"FILE_ID.DIZ", 14, 14, "07-04-1995"},
          {"B.TXT", 11, 11, "12-31-2001"}};
}

std::vector<std::uint32_t> UploadCrcs() {
  std::vector<std::uint32_t> crcs;
  for (const ZipMember& m : UploadMembers()) crcs.push_back(ZipCrc32(m.data));
  return crcs;
}

TEST(ZipDirectory, MembersComeFromTheCentralDirectoryWhereTheLocalWalkCannotGoOn) {
  // The members before a missing local header come from theirs; the directory's headers before
  // the one that takes over are read and passed over.
  const std::vector<std::size_t> from_local_headers = {0, 0, 0, 0, 0, 2, 0, 0};
  const std::vector<std::int32_t> reads = {5, 5, 5, 5, 5, 7, 5, 5};
  const std::vector<testing_support::LabelledZip> zips = DirectoryOnlyZips();
  ASSERT_EQ(zips.size(), from_local_headers.size());
  TempDir dir(true);
  for (std::size_t k = 0; k < zips.size(); ++k) {
    SCOPED_TRACE(zips[k].label);
    WriteFile("UPLOAD.ZIP", zips[k].bytes);
    Walk walk = WalkArchive("UPLOAD.ZIP");
    EXPECT_TRUE(walk.signature);
    EXPECT_TRUE(walk.from_directory);
    EXPECT_EQ(walk.from_local_headers, from_local_headers[k]);
    EXPECT_EQ(walk.members, UploadListing());
    EXPECT_EQ(walk.crcs, UploadCrcs());
    EXPECT_EQ(walk.end_status, 9999);
    EXPECT_EQ(walk.reads, reads[k]);
  }
}

TEST(ZipDirectory, CentralHeadersGiveZip64SizesTheMaskAndLongNames) {
  ZipMember big{.name = "BIG.DAT", .data = "packed", .method = 8, .unpacked_size = 0xFFFFFFFF};
  big.extra = testing_support::ZipExtraBlock(1, ByteBuilder().U32(1).U32(5).str());
  ZipMember long_name{.name = std::string(200, 'N') + ".TXT", .data = "n"};
  ZipMember desc{.name = "FILE_ID.DIZ", .data = "text"};
  ZipMember streamed{.name = "PIPED.TXT", .data = "piped", .streamed = true};
  const std::string bytes = ZipOf({streamed, big, long_name, desc});
  const Reported piped{"PIPED.TXT", 5, 5, "03-15-1994"};
  const Reported big_member{"BIG.DAT", (5ll << 32) + 1, 6, "03-15-1994"};
  const Reported diz{"FILE_ID.DIZ", 4, 4, "03-15-1994"};
  struct Case {
    std::string mask;
    std::vector<Reported> members;
  } cases[] = {
      // The name is cut where the first read of its header ends, as in the local walk.
      {"*.*", {piped, big_member, {std::string(82, 'N'), 1, 1, "03-15-1994"}, diz}},
      {"*.DIZ", {diz}},
      {"*.DAT", {big_member}},
      {"*.EXE", {}},
  };
  TempDir dir(true);
  WriteFile("BIG.ZIP", bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Walk walk = WalkArchive("BIG.ZIP", c.mask);
    EXPECT_EQ(walk.from_local_headers, 0u);
    EXPECT_EQ(walk.members, c.members);
    EXPECT_EQ(walk.end_status, 9999);
  }
}

// Where no central directory can be found the walk of the local headers stands as it is.
TEST(ZipDirectory, WithoutAnEndRecordOrItsDirectoryTheLocalWalkStands) {
  std::vector<ZipMember> members = UploadMembers();
  members[0].streamed = true;
  const std::string whole = ZipOf(members);
  const std::size_t end_at = whole.size() - 22;
  std::string misplaced = whole;
  misplaced[end_at + 16] = '\x7F';  // the directory offset
  misplaced[end_at + 12] = '\x01';  // and its size
  const std::string local_only = whole.substr(0, whole.find("PK\x01\x02"));
  struct Case {
    std::string label;
    std::string bytes;
    std::int32_t reads;
  } cases[] = {
      {"cut before its end record", whole.substr(0, end_at + 21), 2},
      {"no central directory at all", local_only, 2},
      {"the end record names no central header", misplaced, 2},
  };
  // The first member's local header holds its unpacked size, but not its packed size.
  const std::vector<Reported> first = {{"A.TXT", 6, 0, "03-15-1994"}};
  TempDir dir(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("CUT.ZIP", c.bytes);
    Walk walk = WalkArchive("CUT.ZIP");
    EXPECT_TRUE(walk.signature);
    EXPECT_FALSE(walk.from_directory);
    EXPECT_EQ(walk.members, first);
    EXPECT_EQ(walk.reads, c.reads);
  }
}

// ArchiveNext goes on in the directory at the member whose local header states no sizes: the
// members before come from their local headers, that one and those after from the directory,
// each once, with status 0 throughout.
TEST(ZipDirectory, TheDirectoryTakesOverAtTheMemberTheLocalHeadersCannotReport) {
  std::vector<ZipMember> members = UploadMembers();
  members[1].streamed = true;
  TempDir dir(true);
  WriteFile("DD.ZIP", ZipOf(members));
  archive::ArchiveSession session;
  std::int16_t status = 0;
  archive::ArchiveOpen(session, "DD.ZIP", "*.*", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(archive::EntryName(session), "A.TXT");
  EXPECT_FALSE(session.FromCentralDirectory);
  const struct {
    std::string name;
    std::uint64_t packed;
    unsigned date;
  } after[] = {{"FILE_ID.DIZ", 14, testing_support::DosDate(1995, 7, 4)},
               {"B.TXT", 11, testing_support::DosDate(2001, 12, 31)}};
  for (const auto& expected : after) {
    SCOPED_TRACE(expected.name);
    archive::ArchiveNext(session, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(session.FromCentralDirectory);
    EXPECT_EQ(archive::EntryName(session), expected.name);
    std::uint64_t original = 0, compressed = 0;
    archive::EntrySizes(session, original, compressed);
    EXPECT_EQ(original, expected.packed);
    EXPECT_EQ(compressed, expected.packed);
    EXPECT_EQ(archive::EntryDateKey(session), expected.date);
  }
  archive::ArchiveNext(session, status);
  EXPECT_EQ(status, 9999);
  archive::ArchiveClose(session);
}

// Every prefix of each file: without its end record none is read from the central directory,
// and every walk ends within its reads.
TEST(ZipDirectory, EveryTruncationEndsCleanly) {
  TempDir dir(true);
  for (const auto& zip : DirectoryOnlyZips()) {
    for (std::size_t length = 0; length < zip.bytes.size(); ++length) {
      SCOPED_TRACE(zip.label + ", first " + std::to_string(length) + " bytes");
      WriteFile("CUT.ZIP", zip.bytes.substr(0, length));
      Walk walk = WalkArchive("CUT.ZIP");
      EXPECT_FALSE(walk.from_directory);
      EXPECT_EQ(walk.end_status, 9999);
      EXPECT_LE(walk.reads, static_cast<std::int32_t>(length) / 30 + 3);
      ASSERT_LE(walk.members.size(), 3u);
      for (const Reported& member : walk.members) EXPECT_FALSE(member.name.empty());
    }
  }
}

// Every byte of the central directory and the end records overwritten, one at a time, with
// three values: each walk ends, reports no member twice, and reads within the file's room.
TEST(ZipDirectory, DamageToTheDirectoryEndsWithinTheFile) {
  TempDir dir(true);
  for (const auto& zip : DirectoryOnlyZips()) {
    const std::size_t first = zip.bytes.find("PK\x01\x02");
    ASSERT_NE(first, std::string::npos);
    // Each walk's headers lie at least a fixed part apart.
    const auto room = static_cast<std::int32_t>(zip.bytes.size() / 30 + zip.bytes.size() / 46 + 6);
    for (std::size_t at = first; at < zip.bytes.size(); ++at) {
      for (unsigned value : {0x00u, 0xFFu, (static_cast<unsigned char>(zip.bytes[at]) ^ 0x55u)}) {
        SCOPED_TRACE(zip.label + ", byte " + std::to_string(at) + " = " + std::to_string(value));
        std::string bytes = zip.bytes;
        bytes[at] = static_cast<char>(value);
        WriteFile("HIT.ZIP", bytes);
        Walk walk = WalkArchive("HIT.ZIP");
        EXPECT_EQ(walk.end_status, 9999);
        EXPECT_LE(walk.reads, room);
        EXPECT_LE(walk.members.size(), 3u);
      }
    }
  }
}

}  // namespace
}  // namespace archive_testing
