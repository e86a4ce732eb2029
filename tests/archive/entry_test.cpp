// Name, sizes and date text of the current member, read from header bytes placed in the session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "testing/byte_builder.h"

namespace archive {
namespace {

using testing_support::ByteBuilder;

ArchiveSession Holding(std::int16_t type, const std::string& header) {
  ArchiveSession session;
  session.ArchiveType = type;
  session.HeaderBuffer = header.substr(0, 128);
  return session;
}

// An ARJ header up to its name: +4 fixed-part length, +10 file type, the name after the fixed
// part (30 bytes in early ARJ, 46 from 2.50 on).
ByteBuilder ArjUpToName(unsigned fixed_part, unsigned file_type) {
  ByteBuilder h;
  h.Bytes("\x60\xEA").U16(0).U8(fixed_part).U8(11).U8(1).U8(0).U8(0).U8(0).U8(file_type);
  return h.PadTo(4 + fixed_part);
}

TEST(EntryName, TakesTheNameAsEachFormatStoresIt) {
  std::string long_name(200, 'N');
  std::string name79(79, 'M');
  struct Case {
    const char* label;
    std::int16_t type;
    std::string header;
    std::string name;
  } cases[] = {
      {"zip", kZipType, ByteBuilder().Zeros(26).U16(11).U16(0).Bytes("FILE_ID.DIZ").str(),
       "FILE_ID.DIZ"},
      {"zip with directory", kZipType,
       ByteBuilder().Zeros(26).U16(16).U16(0).Bytes("DOCS/FILE_ID.DIZ").str(), "DOCS/FILE_ID.DIZ"},
      {"zip lower case", kZipType,
       ByteBuilder().Zeros(26).U16(11).U16(0).Bytes("file_id.diz").str(), "file_id.diz"},
      {"zip name past the bytes held", kZipType,
       ByteBuilder().Zeros(26).U16(200).U16(0).Bytes(long_name).str(), std::string(98, 'N')},
      {"zip name length 0", kZipType, ByteBuilder().Zeros(26).U16(0).U16(3).Bytes("EXT").str(), ""},
      {"lzh", kLzhType, ByteBuilder().Zeros(21).U8(9).Bytes("NOTES.TXT").U16(0).str(), "NOTES.TXT"},
      {"lzh name past the bytes held", kLzhType,
       ByteBuilder().Zeros(21).U8(200).Bytes(long_name).str(), std::string(106, 'N')},
      {"arc 12 characters", kArcType,
       ByteBuilder().U8(0x1A).U8(2).Nul("ABCDEFGH.TXT").Zeros(14).str(), "ABCDEFGH.TXT"},
      {"arc 13 bytes without 00h", kArcType,
       ByteBuilder().U8(0x1A).U8(2).Bytes("ABCDEFGHI.TXT").Zeros(14).str(), "ABCDEFGHI.TX"},
      {"zoo", kZooType, ByteBuilder().Zeros(38).Nul("t2.txt").Zeros(10).str(), "t2.txt"},
      {"zoo deleted", kZooType, ByteBuilder().Zeros(30).U8(1).Zeros(7).Nul("t2.txt").str(), ""},
      {"zoo 13 bytes without 00h", kZooType, ByteBuilder().Zeros(38).Bytes("ABCDEFGHIJKLM").str(),
       ""},
      {"arj early, name at 34", kArjType, ArjUpToName(30, 0).Nul("DOCS\\README.TXT").str(),
       "DOCS\\README.TXT"},
      {"arj 2.50 on, name at 50", kArjType, ArjUpToName(46, 1).Nul("README.TXT").str(),
       "README.TXT"},
      {"arj archive header", kArjType, ArjUpToName(30, 2).Nul("TEST.ARJ").str(), ""},
      {"arj directory", kArjType, ArjUpToName(46, 3).Nul("DOCS").str(), ""},
      {"arj 79 characters", kArjType, ArjUpToName(30, 0).Nul(name79).str(), name79},
      {"arj 80 bytes without 00h", kArjType,
       ArjUpToName(30, 0).Bytes(std::string(80, 'M')).U8(0).str(), ""},
      {"unknown type", 0, ByteBuilder().Zeros(26).U16(3).U16(0).Bytes("ABC").str(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EntryName(Holding(c.type, c.header)), c.name);
  }
}

TEST(EntrySizes, ReadsUnpackedThenPackedFromEachLayout) {
  struct Case {
    const char* label;
    std::int16_t type;
    std::string header;
    std::int32_t original, compressed;
  } cases[] = {
      {"arc", kArcType, ByteBuilder().U8(0x1A).U8(8).Zeros(13).U32(700).Zeros(6).U32(1500).str(),
       1500, 700},
      {"arc method 01h ignores offset 25", kArcType,
       ByteBuilder().U8(0x1A).U8(1).Zeros(13).U32(700).Zeros(6).U32(1500).str(), 700, 700},
      {"lzh", kLzhType, ByteBuilder().Zeros(7).U32(300).U32(900).Zeros(11).str(), 900, 300},
      {"zip", kZipType, ByteBuilder().Zeros(18).U32(40).U32(90).Zeros(4).str(), 90, 40},
      {"zip packed FF FF FF FF", kZipType,
       ByteBuilder().Zeros(18).U32(0xFFFFFFFF).U32(0x80000000).Zeros(4).str(), INT32_MIN, -1},
      {"zoo stores the unpacked size first", kZooType,
       ByteBuilder().Zeros(20).U32(5000).U32(1200).Zeros(7).str(), 5000, 1200},
      {"arj", kArjType, ByteBuilder().Zeros(16).U32(60).U32(80).Zeros(4).str(), 80, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::int32_t original = 7, compressed = 7;
    EntrySizes(Holding(c.type, c.header), original, compressed);
    EXPECT_EQ(original, c.original);
    EXPECT_EQ(compressed, c.compressed);
  }
}

TEST(EntrySizes, LeavesBothAloneForAnUnknownType) {
  std::int32_t original = 11, compressed = 22;
  EntrySizes(Holding(6, std::string(64, '\x01')), original, compressed);
  EXPECT_EQ(original, 11);
  EXPECT_EQ(compressed, 22);
}

TEST(FormatStampDate, WritesTheDateWordUnchecked) {
  struct Case {
    unsigned word;
    std::string text;
  } cases[] = {
      {0, "00-00-1980"},
      {65535, "15-31-2107"},
      {6047, "12-31-1991"},
      {33, "01-01-1980"},
      {testing_support::DosDate(2024, 3, 23), "03-23-2024"},
      {(127u << 9) | (13 << 5) | 0, "13-00-2107"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(
        FormatStampDate(Holding(kZipType, ByteBuilder().Zeros(12).U16(c.word).Zeros(16).str())),
        c.text);
  }
}

TEST(FormatStampDate, ReadsTheDateWordOfEachLayout) {
  const unsigned date = testing_support::DosDate(1994, 3, 15);
  struct Case {
    const char* label;
    std::int16_t type;
    std::size_t offset;
  } cases[] = {
      {"arc", kArcType, 19}, {"lzh", kLzhType, 17}, {"zip", kZipType, 12},
      {"zoo", kZooType, 14}, {"arj", kArjType, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string header = ByteBuilder().Fill(c.offset, 0xFF).U16(date).Fill(20, 0xFF).str();
    EXPECT_EQ(FormatStampDate(Holding(c.type, header)), "03-15-1994");
  }
  EXPECT_EQ(FormatStampDate(Holding(0, ByteBuilder().Fill(40, 0x21).str())), "00-00-1980");
}

// A level-2 header holds a Unix time at +15; the word at +17 is its upper half.
TEST(FormatStampDate, ReadsALevelTwoLzhTimeAsADosDate) {
  const std::uint32_t unix_time = 0x4B7E335A;  // 2010-02-19 06:48:58 UTC
  std::string header = ByteBuilder().Zeros(15).U32(unix_time).U8(0x20).U8(2).Zeros(8).str();
  EXPECT_EQ(FormatStampDate(Holding(kLzhType, header)), "11-30-2017");
}

// The survey writes a member's date only when this key changes from the member before.
TEST(EntryDateKey, ChangesWhereTheDateCan) {
  auto arj = [](unsigned host_os, std::uint32_t date_time) {
    return Holding(kArjType, ByteBuilder()
                                 .Bytes("\x60\xEA")
                                 .U16(0)
                                 .U8(30)
                                 .U8(11)
                                 .U8(1)
                                 .U8(host_os)
                                 .Zeros(4)
                                 .U32(date_time)
                                 .Zeros(24)
                                 .str());
  };
  const unsigned date = testing_support::DosDate(1994, 3, 15);
  const std::uint32_t dos_stamp = date << 16;
  EXPECT_EQ(EntryDateKey(arj(0, dos_stamp)), EntryDateKey(arj(0, dos_stamp | 0x1234)));
  EXPECT_NE(EntryDateKey(arj(0, dos_stamp)), EntryDateKey(arj(0, dos_stamp + (1u << 16))));
  // The same number read as a Unix time is another date (01-01-1970).
  ASSERT_NE(FormatStampDate(arj(2, date)), FormatStampDate(arj(0, dos_stamp)));
  EXPECT_NE(EntryDateKey(arj(2, date)), EntryDateKey(arj(0, dos_stamp)));
}

}  // namespace
}  // namespace archive
