// Numbered binary files on real files: reads short near the end, through the read-ahead buffer
// across seeks, and lengths and positions past 4 GiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/files.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/numbered_files_fixture.h"
#include "testing/sparse_file.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectRunTimeError;
using testing_support::WriteFile;

using FilesTest = testing_support::NumberedFilesTest;

// A new file has length 0, yet AtEnd is false until a read has been tried: the end flag is set by
// a read that returns fewer bytes than asked for, not by the position.
TEST_F(FilesTest, BinaryOfAMissingNameCreatesAnEmptyFile) {
  OpenFile(1, "NEW.DAT", FileMode::kBinary);
  EXPECT_TRUE(fs::is_regular_file("NEW.DAT"));
  EXPECT_EQ(FileLength(1), 0);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadBytes(1, 128), "");
  EXPECT_TRUE(AtEnd(1));
}

// Positions count from 1, so reading four bytes from position 1 leaves 5, and reading the last of
// ten bytes leaves 11, one past the length.
TEST_F(FilesTest, BinaryReadsAreShortNearTheEnd) {
  WriteFile("ARC.DAT", "0123456789");
  OpenFile(1, "ARC.DAT", FileMode::kBinary);
  EXPECT_EQ(FileLength(1), 10);
  SeekTo(1, 1);
  EXPECT_EQ(ReadBytes(1, 4), "0123");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(Position(1), 5);
  SeekTo(1, 10);
  EXPECT_EQ(ReadBytes(1, 128), "9");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(Position(1), 11);
  SeekTo(1, 3);
  EXPECT_FALSE(AtEnd(1));  // a seek clears the end flag
  EXPECT_EQ(ReadBytes(1, 2), "23");
  // A read of no bytes is not short, so the end flag stays clear.
  EXPECT_EQ(ReadBytes(1, 0), "");
  EXPECT_FALSE(AtEnd(1));
  SeekTo(1, 20);  // past the end is allowed; nothing is read there
  EXPECT_EQ(ReadBytes(1, 4), "");
  EXPECT_TRUE(AtEnd(1));
  // A read that gets nothing leaves the position where the seek put it, not at the file's end.
  EXPECT_EQ(Position(1), 20);
  ExpectRunTimeError(kBadRecordNumber, [] { SeekTo(1, 0); });
  ExpectRunTimeError(kBadRecordNumber, [] { SeekTo(1, -5); });
  // Neither the seek past the end nor the refused ones changed the file's length.
  EXPECT_EQ(FileLength(1), 10);
}

// Lengths and positions past 2 and 4 GiB, in a sparse file; far positions read nothing.
TEST_F(FilesTest, PositionsAndLengthsPastFourGib) {
  // The 64-bit type matters: 5 * kGib does not fit in 32 bits.
  constexpr std::int64_t kGib = std::int64_t{1} << 30;
  if (!testing_support::WriteSparseFile("HUGE.DAT", {{2 * kGib, "two"}, {5 * kGib, "five"}})) {
    GTEST_SKIP() << "the file system here cannot make sparse files";
  }
  OpenFile(1, "HUGE.DAT", FileMode::kBinary);
  EXPECT_EQ(FileLength(1), 5 * kGib + 4);
  SeekTo(1, 2 * kGib + 1);
  EXPECT_EQ(ReadBytes(1, 3), "two");
  EXPECT_EQ(Position(1), 2 * kGib + 4);
  // Position 5 GiB - 1 is offset 5 GiB - 2, so two zero bytes of the hole come before "five": six
  // bytes in all, ending at position 5 GiB + 5.
  SeekTo(1, 5 * kGib - 1);
  // The explicit length keeps the leading NULs, which would otherwise end the literal at once.
  EXPECT_EQ(ReadBytes(1, 128), std::string("\0\0five", 6));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(Position(1), 5 * kGib + 5);
  // For the last two, position plus count would exceed INT64_MAX, so the read must cope without
  // that sum overflowing.
  for (std::int64_t far : {std::int64_t{1} << 62, INT64_MAX - 10, INT64_MAX}) {
    SCOPED_TRACE(far);
    SeekTo(1, far);
    EXPECT_EQ(Position(1), far);
    EXPECT_EQ(ReadBytes(1, 128), "");
    EXPECT_TRUE(AtEnd(1));
  }
}

TEST_F(FilesTest, ReadAheadGivesTheFileBytesAcrossSeeks) {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The i / 251 term keeps the pattern from repeating every 256 bytes: offsets 0, 256 and 65536
    // hold 0, 1 and 5. Bytes taken from the wrong block therefore show.
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  WriteFile("BIG.DAT", bytes);
  OpenFile(1, "BIG.DAT", FileMode::kBinary);
  struct Step {
    std::int32_t seek;  // 0: go on from the position
    int count;
  } steps[] = {
      {1, 4},        {0, 128},     {129, 128}, {65530, 20},   {0, 65536},  {5, 10},
      {150000, 128}, {149000, 30}, {0, 2000},  {199998, 128}, {1, 200000}, {65537, 1},
  };
  // The expected offset, counted from 0, while SeekTo and Position count from 1.
  std::size_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "seek " << step.seek << " count " << step.count);
    if (step.seek > 0) {
      SeekTo(1, step.seek);
      at = static_cast<std::size_t>(step.seek - 1);
    }
    // substr stops at the file's end, so its length tells whether the read is short. From position
    // 199998 three bytes are left of the 128 asked for, and AtEnd is true; the read of all 200000
    // is complete, and AtEnd stays false.
    const std::string expected = bytes.substr(at, static_cast<std::size_t>(step.count));
    EXPECT_EQ(ReadBytes(1, step.count), expected);
    EXPECT_EQ(AtEnd(1), expected.size() < static_cast<std::size_t>(step.count));
    at += expected.size();
    EXPECT_EQ(Position(1), static_cast<std::int32_t>(at + 1));
  }
}

// ReadLine stops at the 1Ah byte in input mode, but the length still counts it and the two bytes
// after it. Asking for the length must not move the position, or the reads that follow would start
// elsewhere.
TEST_F(FilesTest, LengthCountsEndMarksAndLeavesThePosition) {
  WriteFile("MARK.TXT", "ab\x1Ayz");
  OpenFile(1, "MARK.TXT", FileMode::kInput);
  EXPECT_EQ(FileLength(1), 5);
  EXPECT_EQ(ReadLine(1), "ab");
  OpenFile(2, "MARK.TXT", FileMode::kBinary);
  SeekTo(2, 3);
  EXPECT_EQ(FileLength(2), 5);
  EXPECT_EQ(Position(2), 3);
  // In binary mode 1Ah is an ordinary byte.
  EXPECT_EQ(ReadBytes(2, 1), "\x1A");
}

}  // namespace
}  // namespace support
