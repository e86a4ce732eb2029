// The entry walk over archives built header by header: what each format reports and passes
// over, that every truncation and every damage ends it cleanly, and how it steps header by header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "support/files.h"
#include "testing/archive_images.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/walk_helpers.h"

namespace archive_testing {
namespace {

using testing_support::LzhLevel2Member;
using testing_support::TempDir;
using testing_support::WriteFile;

// Level-2 LZH headers hold Unix times, shown as local dates: all tests here run in UTC.
class UtcEnvironment : public ::testing::Environment {
 public:
  // The variable is set here and not when the object is built, because the object is already
  // created during static initialization, before any test runs.
  void SetUp() override { utc_.emplace("TZ", "UTC"); }
  // Emptying the optional destroys the scoped variable at a fixed point, after the last test.
  void TearDown() override { utc_.reset(); }

 private:
  std::optional<testing_support::ScopedEnvironmentVariable> utc_;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. The constant
// exists to make the registration happen before main runs the tests.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// An archive and the walk it must give. The image carries both the bytes and the members expected
// from them, so the two are built together and cannot drift apart.
struct Case {
  std::string label;
  std::string file_name;
  ArchiveImage image;
  std::string mask = "*.*";
};

ArchiveImage ThreeMemberZip() {
  ArchiveImage image;
  AddZip(image, "FILE_ID.DIZ", "Best upload ever", 16, kDay1);
  // An extra field, holding 00h bytes, between the name and the data.
  AddZip(image, "DOCS/README.TXT", "packed", 2000, kDay2,
         std::string_view("UT\x05\x00\x01\x02\x03\x04\x05", 9));
  // With no packed data the next header starts right behind the name, so a step of zero data bytes
  // must still move on.
  AddZip(image, "file.exe", "", 0, kDay3);
  return image.Add(ZipCentralDirectory());
}

ArchiveImage ArcMembers() {
  ArchiveImage image;
  // Method 1 headers lack the four-byte unpacked size that later ARC methods have. The walk has to
  // choose the header length by method, or it would miss the start of CRUNCHED.DAT.
  AddArc(image, 1, "OLD.TXT", "stored, short header", 0xFFFFFFFF, kDay1);
  AddArc(image, 8, "CRUNCHED.DAT", "crunched", 500, kDay2);
  AddArc(image, 2, "PLAIN.TXT", "plain", 5, kDay3);
  return image.Add(ArcEnd());
}

// Add puts in bytes that must not be reported, while AddReported and the format helpers (AddZip,
// AddLzh and so on) also record an expected member. To make a header one that is passed over, add
// it with Add.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"zip: three members, then PK 01 02", "THREE.ZIP", ThreeMemberZip()});
  {
    ArchiveImage image;
    AddZip(image, "A.TXT", "aaa", 3, kDay1);
    // A member without a name still has 3 packed bytes, which must be stepped over to reach B.TXT.
    image.Add(ZipHeader("", 3, 3, kDay2).Bytes("xyz"));
    AddZip(image, "B.TXT", "bb", 2, kDay3);
    cases.push_back(
        {"zip: name length 0 passed over", "NONAME.ZIP", image.Add(ZipCentralDirectory())});
  }
  {
    // Sizes stated after the data: the next header cannot be found.
    ArchiveImage image;
    // 30 is where the fixed fields end and 39 where the 9-letter name ends, both counted from the
    // header's start. The truncation test relies on these two marks.
    image.AddReported(ZipHeader("FIRST.TXT", 0, 0, kDay1, 0x08).Bytes("stored text"),
                      {"FIRST.TXT", 0, 0, kDay1.Text()}, 30, 39);
    // The descriptor gives the true size, 11, the length of "stored text". The header said 0, so
    // the walk looks for the next header where that text begins and finds none.
    image.Add(ByteBuilder().Bytes("PK\x07\x08").U32(0).U32(11).U32(11));
    image.Add(ZipHeader("SECOND.TXT", 4, 4, kDay2).Bytes("more"));
    cases.push_back({"zip: data descriptor ends after the first member", "DESC.ZIP",
                     image.Add(ZipCentralDirectory())});
  }
  {
    ArchiveImage image;
    AddZip(image, "A.TXT", "a", 1, kDay1);
    // Unselected members stand between and after the selected ones, so the walk must step over
    // them both on the way to a match and on the way to the end.
    image.Add(ZipHeader("B.DOC", 1, 1, kDay1).Bytes("b"));
    AddZip(image, "C.TXT", "c", 1, kDay2);
    image.Add(ZipHeader("D.DOC", 1, 1, kDay1).Bytes("d"));
    cases.push_back(
        {"zip: mask with one extension", "MASK.ZIP", image.Add(ZipCentralDirectory()), "*.TXT"});
  }
  {
    ArchiveImage image;
    // Opening alone has to get past README, since it must already stand on the first selected
    // member.
    image.Add(ZipHeader("README", 1, 1, kDay1).Bytes("r"));
    AddZip(image, "FILE_ID.DIZ", "d", 1, kDay2);
    cases.push_back({"zip: first member not selected", "SKIP.ZIP", image.Add(ZipCentralDirectory()),
                     "FILE_ID.DIZ"});
  }
  {
    ArchiveImage image;
    image.Add(ZipHeader("README", 1, 1, kDay1).Bytes("r"));
    // No member is expected here, so the opening itself must report the end.
    cases.push_back(
        {"zip: mask selects nothing", "NONE.ZIP", image.Add(ZipCentralDirectory()), "*.DIZ"});
  }
  {
    ArchiveImage image;
    AddLzh(image, "FILE_ID.DIZ", "description", 11, kDay1);
    AddLzh(image, "SRC\\MAIN.C", "lh5 bytes", 4000, kDay2);
    cases.push_back({"lzh: ends with a single 00h", "TWO.LZH", image.Add(ByteBuilder().U8(0))});
  }
  {
    ArchiveImage image;
    // The second argument is the name expected back. Extended header 1 holds the file name and 2
    // the directory, which is not reported: docs and README.TXT come out as README.TXT.
    AddLzhLevel2(image, "FILE_ID.DIZ", {{1, "FILE_ID.DIZ"}}, "description", kDay1);
    AddLzhLevel2(image, "README.TXT", {{2, "docs\xFF"}, {1, "README.TXT"}}, "text", kDay2);
    // A directory entry: no file name.
    image.Add(ByteBuilder().Bytes(LzhLevel2Member({{2, "docs\xFF"}}, "", kDay2.UnixNoon())));
    // 256 bytes: the low byte of the length is 00h.
    AddLzhLevel2(image, "BIG.DAT", {{1, "BIG.DAT"}}, "data", kDay3, 256);
    // The name lies past the first 128 bytes.
    AddLzhLevel2(image, "DEEP.TXT", {{2, std::string(150, 'd') + "\xFF"}, {1, "DEEP.TXT"}}, "d",
                 kDay1);
    // A length of 256 is stored as 00h 01h, so a walk that took any leading 00h for the end mark
    // would stop at BIG.DAT.
    cases.push_back({"lzh level 2: names in extended headers, a 256-byte header", "L2.LZH",
                     image.Add(ByteBuilder().U8(0))});
  }
  {
    ArchiveImage image;
    AddLzhLevel3(image, "FILE_ID.DIZ", "description", kDay1);
    AddLzhLevel3(image, "README.TXT", "text", kDay2);
    cases.push_back({"lzh level 3: 32-bit lengths", "L3.LZH", image.Add(ByteBuilder().U8(0))});
  }
  {
    // Amiga archivers keep the file's comment in the name field, after a NUL.
    ArchiveImage image;
    // The view is given its length, 21 (11 for the name, 1 for the NUL, 9 for the comment),
    // because a plain literal would end at the NUL.
    AddLzhMember(image, 0, std::string_view("file_id.diz\0a comment", 21), "description", kDay1);
    AddLzhMember(image, 1, std::string_view("FILE_ID.DIZ\0a comment", 21), "text", kDay2);
    AddLzhMember(image, 1, "PLAIN.TXT", "plain", kDay3);
    cases.push_back({"lzh levels 0 and 1: a comment after the name", "NOTE.LZH",
                     image.Add(ByteBuilder().U8(0))});
  }
  {
    ArchiveImage image;
    // 5 GiB does not fit in 32 bits, so the right size can only come from the record. In the next
    // member the record follows a block of 4 + 5 bytes, which must be stepped over first.
    AddZip64(image, "BIG.DAT", "packed", 5ull << 30, kDay1);
    // Another block first and a long name: the record lies past the first 128 bytes.
    AddZip64(image, std::string(120, 'N'), "more", 3ull << 30, kDay2,
             ByteBuilder().U16(0x5455).U16(5).U8(1).U32(0x12345678).str());
    // No record: the 32-bit fields are the sizes.
    image.AddReported(ZipHeader("PLAIN.TXT", 5, 0xFFFFFFFF, kDay3).Bytes("plain"),
                      {"PLAIN.TXT", 0xFFFFFFFF, 5, kDay3.Text()}, 39, 39);
    AddZip(image, "LAST.TXT", "last", 4, kDay1);
    cases.push_back({"zip64: sizes from the record", "Z64.ZIP", image.Add(ZipCentralDirectory())});
  }
  cases.push_back({"arc: method 01h short header, others full", "MIXED.ARC", ArcMembers()});
  // The same bytes under another extension must give the same members.
  cases.push_back({"pak: read as arc", "MIXED.PAK", ArcMembers()});
  {
    ArchiveImage image;
    // The own header's packed-size field holds a time in ARJ 2.50 on.
    image.Add(ArjHeader(34, 2, "UPLOAD.ARJ", 0x5B6D1A2B, 0, kDay3));
    // Reached only if the step from the own header ignores its packed-size field: 5B6D1A2Bh taken
    // as a size would lead more than a thousand million bytes past this small file.
    AddArj(image, kArjFixedPart, 0, "FILE_ID.DIZ", "text", 4, kDay1);
    image.Add(ArjHeader(kArjFixedPart, 3, "DOCS", 0, 0, kDay2));
    AddArj(image, kArjFixedPart, 1, "DOCS/README.TXT", "packed bytes", 3000, kDay2);
    cases.push_back({"arj 2.50 on: own header, directory and end header not reported", "NEW.ARJ",
                     image.Add(ArjEnd())});
  }
  {
    ArchiveImage image;
    image.Add(ArjHeader(kArjEarlyFixedPart, 2, "OLD.ARJ", 0, 0, kDay1));
    AddArj(image, kArjEarlyFixedPart, 0, "ONE.TXT", "1", 1, kDay1);
    AddArj(image, kArjEarlyFixedPart, 0, "TWO.TXT", "22", 2, kDay3);
    cases.push_back({"arj early: name at 34", "OLD.ARJ", image.Add(ArjEnd())});
  }
  // The deleted entry is not reported, but its link must still be followed, or t2.txt would be
  // lost.
  cases.push_back({"zoo: deleted member passed over, chain ends at 0", "LIST.ZOO",
                   ZooArchive({{"t.txt", 2, 2, kDay1},
                               {"gone.txt", 9, 9, kDay2, true},
                               {"t2.txt", 700, 300, kDay3}})});
  // The reference is not const so that each image can be moved out instead of copied.
  for (RarSample& rar : RarSamples()) {
    cases.push_back({rar.label, rar.seed + ".RAR", std::move(rar.image)});
  }
  return cases;
}

TEST(Walk, ReportsTheSelectedMembersOfEachFormat) {
  TempDir dir(true);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    WriteFile(c.file_name, c.image.bytes());
    Walk walk = WalkArchive(c.file_name, c.mask);
    // Opening already looks for the first match, so an archive without one gives the end status
    // here and not at a later step.
    EXPECT_EQ(walk.open_status, c.image.expected().empty() ? 9999 : 0);
    EXPECT_TRUE(walk.left_open);
    EXPECT_EQ(walk.members, c.image.members());
    EXPECT_EQ(walk.end_status, 9999);
  }
}

// Every member whose header is whole is reported; none is reported from fields not held; a name
// cut by the end of the file comes back shortened; and the walk always ends.
TEST(Walk, EveryTruncationEndsCleanly) {
  TempDir dir(true);
  for (const Case& c : Cases()) {
    const std::vector<Expected>& expected = c.image.expected();
    // Runs from the empty file up to and including the whole one, so cuts inside each header, name
    // and data block are all tried.
    for (std::size_t length = 0; length <= c.image.size(); ++length) {
      SCOPED_TRACE(c.label + ", first " + std::to_string(length) + " bytes");
      WriteFile(c.file_name, c.image.bytes().substr(0, length));
      Walk walk = WalkArchive(c.file_name, c.mask);
      ASSERT_TRUE(walk.open_status == 0 || walk.open_status == 9999) << walk.open_status;
      EXPECT_EQ(walk.end_status, 9999);
      // Allows about one read per byte, which a walk that kept rereading the same place would
      // exceed. The 3 leaves room for very short files, down to length 0.
      EXPECT_LE(walk.reads, static_cast<std::int32_t>(length) + 3);
      ASSERT_LE(walk.members.size(), expected.size());
      for (std::size_t k = 0; k < walk.members.size(); ++k) {
        const Reported& got = walk.members[k];
        const Expected& want = expected[k];
        // Sizes and date must lie wholly inside the cut file, but the name need not. FIRST.TXT in
        // DESC.ZIP has its fields up to 30 and its name up to 39, so a cut at 34 may report it as
        // "FIRS".
        EXPECT_LE(want.start + want.fields_end, length) << got;
        // Checked on its own because an empty name would pass the prefix comparison that follows.
        EXPECT_FALSE(got.name.empty());
        EXPECT_EQ(got.name, want.member.name.substr(0, got.name.size()));
        EXPECT_EQ(got.original, want.member.original);
        EXPECT_EQ(got.compressed, want.member.compressed);
        EXPECT_EQ(got.date, want.member.date);
      }
      // The other direction: a member may be missing only if its name was cut. Between the two
      // marks either result is accepted.
      for (std::size_t k = walk.members.size(); k < expected.size(); ++k) {
        EXPECT_GT(expected[k].start + expected[k].name_end, length) << expected[k].member;
      }
    }
  }
}

// Deterministic damage: bytes overwritten at pseudo-random places in every case.
TEST(Walk, DamagedArchivesEndWithinTheirSize) {
  TempDir dir(true);
  // A fixed start makes each run damage the same bytes. The sequence carries on from case to case,
  // so adding or moving a case changes the damage done to those after it.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps modulo 2^32 by definition. The shift drops the low bits, which
    // repeat after very short periods in such a generator.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const Case& c : Cases()) {
    for (int round = 0; round < 200; ++round) {
      std::string bytes = c.image.bytes();
      // Makes 1 to 4 hits, drawn once per round. The first draw is 13884438, whose remainder by 4
      // is 2, so the first round makes 3.
      for (int hits = 1 + next() % 4; hits > 0; --hits) {
        bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
      }
      SCOPED_TRACE(c.label + ", round " + std::to_string(round));
      WriteFile(c.file_name, bytes);
      Walk walk = WalkArchive(c.file_name, c.mask);
      EXPECT_EQ(walk.end_status, 9999);
      EXPECT_LE(walk.reads, static_cast<std::int32_t>(bytes.size()) + 3);
      for (const Reported& member : walk.members) {
        // Damage can change names, sizes and dates, so they are not compared with the image. What
        // still holds is that each reported name fits the mask.
        EXPECT_TRUE(archive::MaskMatch(c.mask, member.name)) << member;
      }
    }
  }
}

// Each step reads one header and stands on it; a header that runs past the first 128 bytes
// (the second of the long ones) is read again whole and still counts as one read.
TEST(Walk, StepsOneHeaderAtATimeAndStandsOnIt) {
  TempDir dir(true);
  struct StepCase {
    std::string label, file_name;
    ArchiveImage image;
    std::string end_bytes;  // what the read after the last member finds
    bool long_header = false;
  };
  std::vector<StepCase> cases;
  cases.push_back({"zip", "THREE.ZIP", ThreeMemberZip(), "PK\x01\x02"});
  {
    ArchiveImage image;
    // The 200 data bytes put the next header beyond the first 128 bytes of the file, so the long
    // header cannot already be in the buffer.
    AddLzhLevel2(image, "A.TXT", {{1, "A.TXT"}}, std::string(200, 'a'), kDay1);
    AddLzhLevel2(image, "LONG.TXT", {{2, std::string(300, 'd') + "\xFF"}, {1, "LONG.TXT"}}, "l",
                 kDay2);
    AddLzhLevel2(image, "Z.TXT", {{1, "Z.TXT"}}, "z", kDay3);
    // The end bytes are built with a count because a "\0" literal would give an empty string, and
    // the prefix check would then prove nothing.
    cases.push_back(
        {"lzh level 2", "LONG.LZH", image.Add(ByteBuilder().U8(0)), std::string(1, '\0'), true});
  }
  {
    ArchiveImage image;
    AddZip64(image, "A.DAT", std::string(200, 'a'), 1ull << 33, kDay1);
    AddZip64(image, std::string(200, 'N'), "n", 1ull << 34, kDay2);
    AddZip(image, "Z.TXT", "z", 1, kDay3);
    cases.push_back({"zip64", "LONG.ZIP", image.Add(ZipCentralDirectory()), "PK\x01\x02", true});
  }
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Expected>& expected = c.image.expected();
    if (c.long_header) {
      // Guards the test's own data: if the second header shrank to 128 bytes or less, the second
      // read would no longer be exercised.
      ASSERT_GT(expected[1].fields_end, 128u);
    }
    WriteFile(c.file_name, c.image.bytes());
    archive::ArchiveSession session;
    // Starts at a value that no check accepts, so the 0 in the first round must come from
    // ArchiveOpen.
    std::int16_t status = 1;
    archive::ArchiveOpen(session, c.file_name, "*.*", status);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(archive::EntryName(session), expected[k].member.name);
      // Positions count from 1 while image offsets count from 0: a member starting at 0 is at
      // position 1.
      EXPECT_EQ(support::Position(session.ArchiveFile),
                static_cast<std::int64_t>(expected[k].start) + 1);
      // The buffer holds at least 128 bytes and more when the fields reach further. substr stops
      // at the end of the file, so a header near the end may have fewer.
      EXPECT_EQ(session.HeaderBuffer,
                c.image.bytes().substr(expected[k].start,
                                       std::max<std::size_t>(128, expected[k].fields_end)));
      EXPECT_EQ(session.HeaderReads, static_cast<std::int32_t>(k) + 1);
      // After the last member this call makes the read that meets the end bytes, which the checks
      // behind the loop look at.
      archive::ArchiveNext(session, status);
    }
    EXPECT_EQ(status, 9999);
    EXPECT_EQ(session.HeaderBuffer.substr(0, c.end_bytes.size()), c.end_bytes);
    const auto reads = static_cast<std::int32_t>(expected.size()) + 1;
    EXPECT_EQ(session.HeaderReads, reads);

    // At the end nothing moves any more.
    const std::int64_t position = support::Position(session.ArchiveFile);
    const std::string header = session.HeaderBuffer;
    // The status goes in as 9999, and a further step must leave buffer, count and position as they
    // were, so calling again after the end does no harm.
    archive::ArchiveNext(session, status);
    EXPECT_EQ(status, 9999);
    EXPECT_EQ(session.HeaderBuffer, header);
    EXPECT_EQ(session.HeaderReads, reads);
    EXPECT_EQ(support::Position(session.ArchiveFile), position);

    archive::ArchiveClose(session);
    EXPECT_EQ(session.ArchiveFile, 0);
    // A closed session answers -1 and not 9999, which lets a caller tell a closed archive from a
    // finished one.
    archive::ArchiveNext(session, status);
    EXPECT_EQ(status, -1);
  }
}

}  // namespace
}  // namespace archive_testing
