// Where the entry walk ends: headers that cannot be followed (sizes past the file, chains that
// loop or point back, lengths too short or too long, a ZIP's central directory that cannot be
// found or followed) and end marks with bytes after them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testing/archive_images.h"
#include "testing/files.h"
#include "testing/walk_helpers.h"
#include "testing/zip_image.h"

namespace archive_testing {
namespace {

using testing_support::LzhLevel2Member;
using testing_support::TempDir;
using testing_support::WriteFile;

// A good level-2 member A.TXT, then B.TXT with `patch` written over its header at `at`.
std::string Level2Damaged(std::size_t at, const ByteBuilder& patch) {
  // The second member is built whole before it is patched, so its header is right everywhere
  // except in the field a case overwrites.
  std::string second = LzhLevel2Member({{1, "B.TXT"}}, "b", kDay1.UnixNoon());
  // Replaces exactly as many bytes as the patch holds, so nothing behind it shifts. At 0 the patch
  // hits the header's own length, at 24 the length of the first extended header: U16(40) at 24
  // claims more bytes than the header has left.
  second.replace(at, patch.size(), patch.str());
  // The undamaged A.TXT in front shows that the walk reaches the bad header by a normal step, and
  // the closing 00h is the usual end mark, so the file is well formed apart from the patch.
  return LzhLevel2Member({{1, "A.TXT"}}, "a", kDay1.UnixNoon()) + second + std::string(1, '\0');
}

// UploadMembers() with a data descriptor on the first member, so that they come from the
// central directory, `patch` written over the file at `at` bytes before its end.
std::string DirectoryDamaged(bool zip64, std::size_t at, const ByteBuilder& patch) {
  // Both callers count `at` backwards over records of known size. 22 + 20 + 56 spans the end
  // record, the ZIP64 locator and the ZIP64 end record, so the patch replaces that last record's
  // signature. 22 + 46 + 5 - 32 = 41 starts from the last central header (46 fixed bytes and the 5
  // of B.TXT) and moves 32 bytes into it, to the comment length.
  std::vector<testing_support::ZipMember> members = testing_support::UploadMembers();
  members[0].streamed = true;
  std::string bytes =
      testing_support::ZipOf(members, testing_support::ZipShape{.zip64_end = zip64});
  // `at` may not exceed the file's size, or the unsigned subtraction wraps and replace throws. The
  // patch has to fit in those last `at` bytes to keep the length unchanged.
  bytes.replace(bytes.size() - at, patch.size(), patch.str());
  return bytes;
}

// Each case names the members that must still come out before the walk gives up, so a bad header
// may cost what lies behind it but not what was already found.
TEST(Walk, EndsAtHeadersThatCannotBeFollowed) {
  // One archive with the walk expected from it. Where a case places a whole AFTER.TXT header
  // behind the end mark, that name is left out of `names`, so a walk that reads on past the mark
  // fails.
  struct Damage {
    const char* label;
    const char* file_name;
    std::string bytes;
    std::vector<std::string> names;
    // Header reads, counting the one that finds nothing to follow. ARJ and ZOO also spend one on
    // the archive's own header: BACK.ZOO takes 3, for that header, a.txt at 42 and b.txt at 98,
    // and the link back to 42 is not read again.
    std::int32_t reads;
  } cases[] = {
      {"zip packed size FFFFFFFFh without a ZIP64 record, past the end of the file",
       "HUGE.ZIP",
       ZipHeader("BIG.DAT", 0xFFFFFFFF, 0x7FFFFFFF, kDay1).Bytes("data").str(),
       {"BIG.DAT"},
       2},
      {"zip64 packed size further than any file",
       "FAR.ZIP",
       ZipHeader("BIG.DAT", 0xFFFFFFFF, 1, kDay1, 0, Zip64Record({0xFFFFFFFFFFFFFFFF})).str(),
       {"BIG.DAT"},
       1},
      {"arj packed size past the end of the file",
       "HUGE.ARJ",
       ArjHeader(kArjFixedPart, 2, "A.ARJ", 0, 0, kDay1)
           .Append(ArjHeader(kArjFixedPart, 0, "BIG.DAT", 0xFFFFFFF0, 1, kDay1))
           .str(),
       {"BIG.DAT"},
       3},
      {"zoo archive header too short for the first entry",
       "SHORT.ZOO",
       ZooArchiveHeader(42).str().substr(0, 27),
       {},
       1},
      {"zoo first entry offset past the end of the file",
       "FAR.ZOO",
       ZooArchiveHeader(0xFFFFFFFF).str(),
       {},
       2},
      {"zoo entry pointing to itself",
       "SELF.ZOO",
       ZooArchiveHeader(42).Append(ZooEntry("a.txt", 42, 1, 1, kDay1.Word(), false)).str(),
       {"a.txt"},
       2},
      {"zoo chain pointing backwards",
       "BACK.ZOO",
       ZooArchiveHeader(42)
           .Append(ZooEntry("a.txt", 98, 1, 1, kDay1.Word(), false))
           .Append(ZooEntry("b.txt", 42, 1, 1, kDay1.Word(), false))
           .str(),
       {"a.txt", "b.txt"},
       3},
      {"zoo chain past the end of the file",
       "CUT.ZOO",
       ZooArchiveHeader(42).Append(ZooEntry("a.txt", 5000, 1, 1, kDay1.Word(), false)).str(),
       {"a.txt"},
       3},
      {"arj header identifier and nothing else",
       "STUB.ARJ",
       ArjHeader(kArjFixedPart, 2, "A.ARJ", 0, 0, kDay1).Bytes("\x60\xEA\x10").str(),
       {},
       2},
      {"arj end header ends the walk whatever follows",
       "TAIL.ARJ",
       ArjHeader(kArjFixedPart, 2, "A.ARJ", 0, 0, kDay1)
           .Append(ArjHeader(kArjFixedPart, 0, "A.TXT", 1, 1, kDay1).Bytes("a"))
           .Append(ArjEnd())
           .Bytes(ArjHeader(kArjFixedPart, 0, "AFTER.TXT", 0, 1, kDay1).str().substr(4))
           .str(),
       {"A.TXT"},
       3},
      {"lzh header length 00h ends the walk whatever follows",
       "TAIL.LZH",
       LzhHeader("A.TXT", 1, 1, kDay1)
           .Bytes("a")
           .U8(0)
           .Bytes(LzhHeader("AFTER.TXT", 0, 0, kDay1).str().substr(1))
           .str(),
       {"A.TXT"},
       2},
      {"arc end marker ends the walk whatever follows",
       "TAIL.ARC",
       ArcHeader(2, "A.TXT", 1, 1, kDay1)
           .Bytes("a")
           .U8(0x1A)
           .U8(0)
           .Bytes(ArcHeader(2, "AFTER.TXT", 0, 0, kDay1).str().substr(2))
           .str(),
       {"A.TXT"},
       2},
      {"lzh level 2 header length 0 ends the walk",
       "L2END.LZH",
       Level2Damaged(0, ByteBuilder().U16(0)),
       {"A.TXT"},
       2},
      {"lzh level 2 header shorter than its fixed part",
       "L2SHORT.LZH",
       Level2Damaged(0, ByteBuilder().U16(25)),
       {"A.TXT"},
       2},
      {"lzh level 2 header running past the file",
       "L2PAST.LZH",
       Level2Damaged(0, ByteBuilder().U16(300)),
       {"A.TXT"},
       2},
      {"lzh level 2 extended header running past the header",
       "L2EXT.LZH",
       Level2Damaged(24, ByteBuilder().U16(40)),
       {"A.TXT"},
       2},
      {"lzh level 2 extended-header length 1",
       "L2EXT1.LZH",
       Level2Damaged(24, ByteBuilder().U16(1)),
       {"A.TXT"},
       2},
      {"lzh level 2 extended-header length 2",
       "L2EXT2.LZH",
       Level2Damaged(24, ByteBuilder().U16(2)),
       {"A.TXT"},
       2},
      {"lzh level 3 header longer than 65,535 bytes",
       "L3LONG.LZH",
       LzhLevel2Member({{1, "A.TXT"}}, "a", kDay1.UnixNoon()) +
           testing_support::LzhLevel3Header(0, 0, 0, 0, std::string(65536, '\0'), 65536),
       {"A.TXT"},
       2},
      // The ZIP64 end record lies just in front of its locator and the end record.
      {"zip64 end record missing where its locator names it: the local walk stands",
       "NOZ64.ZIP",
       DirectoryDamaged(true, 22 + 20 + 56, ByteBuilder().Bytes("PK\x06\x05")),
       {"A.TXT"},
       2},
      {"zip central header whose comment runs past the file",
       "COMMENT.ZIP",
       DirectoryDamaged(false, 22 + 46 + 5 - 32, ByteBuilder().U16(0xFFFF)),
       {"A.TXT", "FILE_ID.DIZ", "B.TXT"},
       5},
      {"lzh header length 0 with a dash",
       "ZERO.LZH",
       ByteBuilder().U8(0).U8(0).Bytes("-lh0-").Zeros(14).U8(1).Bytes("A").str(),
       {"A"},
       2},
  };
  // Files are written and opened by bare name, so both calls depend on the same current directory
  // throughout the loop.
  TempDir dir(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(c.file_name, c.bytes);
    Walk walk = WalkArchive(c.file_name);
    std::vector<std::string> names;
    for (const auto& member : walk.members) names.push_back(member.name);
    // Compares order as well as content. An empty list, as for SHORT.ZOO, means that no member may
    // be reported at all.
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(walk.left_open);
    // A header that cannot be followed gives the same status as a proper end mark, so callers see
    // an ordinary end and no separate error.
    EXPECT_EQ(walk.end_status, 9999);
    // The exact count tells a next header that was tried from one that was ruled out beforehand.
    // HUGE.ZIP, with packed size FFFFFFFFh, takes 2 reads for its one member, while FAR.ZIP, whose
    // 64-bit size is all ones, stops after 1.
    EXPECT_EQ(walk.reads, c.reads);
  }
}

}  // namespace
}  // namespace archive_testing
