// The central-directory probe on files built byte by byte: the first extra block's ID, the
// backward window search with its blind spots, odd stored offsets and damaged files.
#include "zipav/authenticity_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/files.h"
#include "testing/byte_builder.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/sparse_file.h"
#include "testing/zip_image.h"

namespace zipav {
namespace {

namespace fs = std::filesystem;
using testing_support::ByteBuilder;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Tag(unsigned id) { return ByteBuilder().U16(id).str(); }

const std::string kAv = Tag(7);
const std::string kNone = Tag(0);
const std::string kUt = Tag(0x5455);  // Info-ZIP's extended timestamp block, "UT"

std::string Block(unsigned id, std::string_view data = {}) {
  return testing_support::ZipExtraBlock(id, data);
}

std::string CentralHeader(std::string_view name, std::string_view extra) {
  return testing_support::ZipCentralHeader(
      {.name = std::string(name), .extra = std::string(extra)});
}

// A central header reduced to the two lengths the probe reads: +28 name, +30 extra.
std::string Lengths(std::int16_t name_length, std::int16_t extra_length) {
  return ByteBuilder()
      .Bytes("PK\x01\x02")
      .Zeros(24)
      .U16(static_cast<std::uint16_t>(name_length))
      .U16(static_cast<std::uint16_t>(extra_length))
      .Zeros(14)
      .str();
}

// The probe reads only the directory's offset.
std::string EndRecord(std::uint32_t directory_offset, std::string_view comment = {}) {
  return testing_support::ZipEndRecord(1, 0, directory_offset, comment);
}

struct Entry {
  std::string name;
  std::string extra;
};

// A well-formed ZIP: local headers, central directory, end record.
std::string Zip(const std::vector<Entry>& entries, std::string_view comment = {}) {
  std::vector<testing_support::ZipMember> members;
  for (const Entry& entry : entries) {
    members.push_back({.name = entry.name, .data = "data", .extra = entry.extra});
  }
  return testing_support::ZipOf(members, comment);
}

// `length` filler bytes with each piece laid over them at its offset; cut at `length`.
std::string Layout(std::size_t length,
                   const std::vector<std::pair<std::size_t, std::string>>& pieces) {
  std::string file(length, '.');
  for (const auto& [at, bytes] : pieces) file.replace(at, bytes.size(), bytes);
  file.resize(length);
  return file;
}

const std::string kAvHeader = CentralHeader("A", Block(7));
const std::string kUtHeader = CentralHeader("U", Block(0x5455, "12345"));

struct Case {
  std::string label;
  std::string bytes;
  std::string expected;
};

class ZipAvTagTest : public ::testing::Test {
 protected:
  ZipAvTagTest() : dir_(true) {}
  ~ZipAvTagTest() override { support::CloseAllFiles(); }

  // Probes `bytes` as a file and checks that nothing stays open.
  std::string Probe(std::string_view bytes) {
    WriteFile("TEST.ZIP", bytes);
    std::string tag = ZipAvTag("TEST.ZIP");
    EXPECT_EQ(support::OpenFileCount(), 0);
    return tag;
  }

  void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      EXPECT_EQ(Probe(c.bytes), c.expected);
    }
  }

  TempDir dir_;
};

TEST_F(ZipAvTagTest, FirstBlockOfTheFirstCentralEntryIsTheTag) {
  ExpectAll({
      {"AV Info first", Zip({{"FILE.EXE", Block(7, "serial")}}), kAv},
      {"no extra field", Zip({{"FILE.EXE", ""}}), kNone},
      {"other block first, AV Info second", Zip({{"FILE.EXE", Block(0x5455, "1234") + Block(7)}}),
       kUt},
      {"only a later entry has AV Info", Zip({{"A.TXT", ""}, {"B.TXT", Block(7)}}), kNone},
      {"other block first, a later entry has AV Info",
       Zip({{"A.TXT", Block(0x000A, "xy")}, {"B.TXT", Block(7)}}), Tag(0x000A)},
      {"bytes as stored", Zip({{"A.TXT", Block(0x0107)}}), Tag(0x0107)},
      // Two bytes are read whatever the length says: here the end record's "P" follows.
      {"one-byte extra field", Zip({{"A.TXT", "\x07"}}), "\x07P"},
  });
}

TEST_F(ZipAvTagTest, WindowsOfTheBackwardSearch) {
  ExpectAll({
      {"500 bytes, record at the first byte", Layout(500, {{0, EndRecord(100)}, {100, kAvHeader}}),
       kAv},
      {"500 bytes, record in the middle", Layout(500, {{0, kAvHeader}, {250, EndRecord(0)}}), kAv},
      {"500 bytes, record ends the file", Layout(500, {{0, kAvHeader}, {478, EndRecord(0)}}), kAv},
      {"1024 bytes are one window", Layout(1024, {{0, kAvHeader}, {1002, EndRecord(0)}}), kAv},
      // 2048 bytes: windows at offsets 1023-2046 and 0-1023.
      {"2048, at 1020: second window", Layout(2048, {{0, kAvHeader}, {1020, EndRecord(0)}}), kAv},
      {"2048, at 1021: straddles", Layout(2048, {{0, kAvHeader}, {1021, EndRecord(0)}}), ""},
      {"2048, at 1022: straddles", Layout(2048, {{0, kAvHeader}, {1022, EndRecord(0)}}), ""},
      {"2048, at 1023: first window", Layout(2048, {{0, kAvHeader}, {1023, EndRecord(0)}}), kAv},
      {"2048, at 0: second window", Layout(2048, {{0, EndRecord(100)}, {100, kAvHeader}}), kAv},
      // 3000 bytes: windows at offsets 1975-2998 and 951-1974; 0-950 are never searched.
      {"3000, at 900: unsearched", Layout(3000, {{0, kAvHeader}, {900, EndRecord(0)}}), ""},
      {"3000, at 947: unsearched", Layout(3000, {{0, kAvHeader}, {947, EndRecord(0)}}), ""},
      {"3000, at 951: searched", Layout(3000, {{0, kAvHeader}, {951, EndRecord(0)}}), kAv},
      {"3000, at 1971: second window", Layout(3000, {{0, kAvHeader}, {1971, EndRecord(0)}}), kAv},
      {"3000, at 1972: straddles", Layout(3000, {{0, kAvHeader}, {1972, EndRecord(0)}}), ""},
      {"3000, at 1975: first window", Layout(3000, {{0, kAvHeader}, {1975, EndRecord(0)}}), kAv},
      // 5000 bytes: four windows back to offset 903.
      {"5000, at 903: fourth window", Layout(5000, {{903, EndRecord(4000)}, {4000, kAvHeader}}),
       kAv},
      {"5000, at 902: unsearched", Layout(5000, {{902, EndRecord(4000)}, {4000, kAvHeader}}), ""},
  });
}

TEST_F(ZipAvTagTest, WhichOfSeveralSignaturesIsTaken) {
  ExpectAll({
      {"leftmost of two in one window",
       Layout(3000,
              {{0, kAvHeader}, {1000, kUtHeader}, {2100, EndRecord(0)}, {2500, EndRecord(1000)}}),
       kAv},
      {"a later window before an earlier one",
       Layout(3000,
              {{0, kAvHeader}, {1500, kUtHeader}, {1000, EndRecord(0)}, {2200, EndRecord(1500)}}),
       kUt},
      // The copy would lead nowhere (offset FFFFFFFEh); the real record comes first.
      {"archive comment holding a copy of the record",
       Zip({{"FILE.EXE", Block(7)}}, EndRecord(0xFFFFFFFE)), kAv},
      // Were the last byte searched, the signature in the last four bytes would be taken.
      {"the last byte is never searched",
       Layout(2048, {{0, kAvHeader}, {500, EndRecord(0)}, {2044, "PK\x05\x06"}}), kAv},
  });
}

TEST_F(ZipAvTagTest, StoredDirectoryOffsets) {
  // FFFFFFFFh leads to position 0: the lengths are read at offsets 27 and 29, the tag at 45 + N.
  const std::string before_start = Layout(
      200, {{27, ByteBuilder().U16(3).U16(4).str()}, {48, kAv}, {150, EndRecord(0xFFFFFFFF)}});
  ExpectAll({
      {"FFFFFFFFh", before_start, kAv},
      {"FFFFFFFEh", Layout(200, {{0, kAvHeader}, {150, EndRecord(0xFFFFFFFE)}}), ""},
      {"80000000h", Layout(200, {{0, kAvHeader}, {150, EndRecord(0x80000000)}}), ""},
      {"7FFFFFFFh", Layout(200, {{0, kAvHeader}, {150, EndRecord(0x7FFFFFFF)}}), ""},
  });
}

TEST_F(ZipAvTagTest, DamagedFilesGiveTheEmptyText) {
  ExpectAll({
      {"empty file", "", ""},
      {"no end record", Zip({{"A.TXT", Block(7)}}).substr(0, 60), ""},
      {"record's offset field just fits", Layout(100, {{0, kAvHeader}, {80, EndRecord(0)}}), kAv},
      {"record among the last 19 bytes", Layout(100, {{0, kAvHeader}, {81, EndRecord(0)}}), ""},
      {"record in the last 4 bytes", Layout(100, {{0, kAvHeader}, {96, EndRecord(0)}}), ""},
      {"offset at the end of the file", Layout(200, {{0, kAvHeader}, {150, EndRecord(200)}}), ""},
      {"offset past the end", Layout(200, {{0, kAvHeader}, {150, EndRecord(5000)}}), ""},
      {"file ends between the two lengths", Layout(200, {{0, EndRecord(170)}}), ""},
      {"name length leads past the end", Layout(200, {{0, Lengths(1000, 4)}, {100, EndRecord(0)}}),
       ""},
      {"tag's last byte is the file's",
       Layout(100, {{0, Lengths(52, 4)}, {50, EndRecord(0)}, {98, "AB"}}), "AB"},
      {"tag's second byte missing", Layout(100, {{0, Lengths(53, 4)}, {50, EndRecord(0)}}), ""},
      {"negative name length back to the first byte",
       Layout(100, {{0, Lengths(-46, 4)}, {50, EndRecord(0)}}), "PK"},
      {"negative name length before the first byte",
       Layout(100, {{0, Lengths(-47, 4)}, {50, EndRecord(0)}}), ""},
      {"most negative name length", Layout(100, {{0, Lengths(-32768, 4)}, {50, EndRecord(0)}}), ""},
      {"extra length 0, name length past the end",
       Layout(100, {{0, Lengths(5000, 0)}, {50, EndRecord(0)}}), kNone},
      {"negative extra length", Layout(100, {{0, Lengths(3, -1)}, {50, EndRecord(0)}}), kNone},
  });
}

// The windows are placed from the file's whole length: the end record of a file past 4 GiB is
// found, and a directory offset just below 2 GiB is followed.
TEST_F(ZipAvTagTest, FilesPastFourGib) {
  constexpr std::uint64_t kRecordAt = (5ull << 30) - 100;
  constexpr std::uint32_t kDirectory = 0x7FFFFF00;
  if (!testing_support::WriteSparseFile(
          "HUGE.ZIP", {{0, testing_support::ZipLocalHeader({.name = "A", .data = "data"})},
                       {kDirectory, kAvHeader},
                       {kRecordAt, EndRecord(kDirectory)}})) {
    GTEST_SKIP() << "the file system here cannot make sparse files";
  }
  EXPECT_EQ(ZipAvTag("HUGE.ZIP"), kAv);
  EXPECT_EQ(support::OpenFileCount(), 0);
}

TEST_F(ZipAvTagTest, MissingFileIsNotCreated) {
  EXPECT_EQ(ZipAvTag("MISSING.ZIP"), "");
  EXPECT_FALSE(fs::exists("MISSING.ZIP"));
  EXPECT_EQ(support::OpenFileCount(), 0);
}

TEST_F(ZipAvTagTest, TakesTheLowestFreeNumberAndLeavesOtherFilesOpen) {
  WriteFile("TEST.ZIP", Zip({{"A.TXT", Block(7)}}));
  support::OpenFile(1, "OTHER.TXT", support::FileMode::kOutput);
  EXPECT_EQ(ZipAvTag("TEST.ZIP"), kAv);
  EXPECT_EQ(support::OpenFileCount(), 1);
  support::WriteText(1, "still ours");
  support::CloseFile(1);
  EXPECT_EQ(testing_support::ReadFile("OTHER.TXT"), "still ours");
}

// A name that exists but cannot be opened for binary access is the open's error, as for any
// other file of the run.
TEST_F(ZipAvTagTest, DirectoryIsRefusedByTheOpenWithNothingLeftOpen) {
  fs::create_directory("DIR.ZIP");
  testing_support::ExpectRunTimeError(support::kPathFileAccessError, [] { ZipAvTag("DIR.ZIP"); });
  EXPECT_EQ(support::OpenFileCount(), 0);
}

TEST_F(ZipAvTagTest, ReadAtStartsOneBeforeItsPosition) {
  WriteFile("DATA.BIN", "ABCDEFGH");
  support::OpenFile(1, "DATA.BIN", support::FileMode::kBinary);
  EXPECT_EQ(ReadAt(1, 2, 3), "ABC");
  EXPECT_EQ(ReadAt(1, 8, 4), "GH");
  EXPECT_EQ(ReadAt(1, 10, 4), "");
  // Position 1 would read before the first byte.
  testing_support::ExpectRunTimeError(support::kBadRecordNumber, [] { ReadAt(1, 1, 1); });
  support::CloseFile(1);
}

}  // namespace
}  // namespace zipav
