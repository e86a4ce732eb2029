// Name, sizes and date text of the current member, read from header bytes placed in the session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "testing/archive_images.h"
#include "testing/byte_builder.h"
#include "testing/environment.h"
#include "testing/lzh_builder.h"
#include "testing/zip_image.h"

namespace archive {
namespace {

using testing_support::ByteBuilder;

// `header` as the walk holds it: its first 128 bytes, or all of it as a long header read whole.
ArchiveSession Holding(std::int16_t type, const std::string& header, bool whole = false) {
  ArchiveSession session;
  session.ArchiveType = type;
  session.HeaderBuffer = whole ? header : header.substr(0, 128);
  return session;
}

// A level-2 LZH header up to its extended headers: +0 whole length, +7 packed, +11 size,
// +15 Unix time, +20 level, +24 first extended header's length; the extended headers follow.
std::string Level2(std::uint32_t time, unsigned first_length, const ByteBuilder& extensions,
                   std::size_t stated_length = 0) {
  const auto length = static_cast<unsigned>(stated_length ? stated_length : 26 + extensions.size());
  ByteBuilder h;
  h.U16(length).Bytes("-lh0-").U32(5).U32(7).U32(time).U8(0x20).U8(2).U16(0).Bytes("U");
  return h.U16(first_length).Append(extensions).str();
}

std::string Level3(unsigned first_length, const ByteBuilder& extensions) {
  return testing_support::LzhLevel3Header(5, 7, 0x4B7E345A, first_length, extensions.str());
}

// A ZIP local header stating `packed` and `size`, with `extra` after the name.
std::string ZipLocal(std::uint32_t packed, std::uint32_t size, std::string_view name,
                     std::string_view extra) {
  return archive_testing::ZipHeader(name, packed, size, archive_testing::kDay1, 0, extra).str();
}

std::string Block(unsigned tag, const ByteBuilder& data) {
  return testing_support::ZipExtraBlock(tag, data.str());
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
      // Amiga archivers keep the file's comment in the name field, after a NUL.
      {"lzh level 0 name, NUL, comment", kLzhType,
       ByteBuilder().Zeros(20).U8(0).U8(21).Nul("file_id.diz").Bytes("a comment").str(),
       "file_id.diz"},
      {"lzh level 1 name, NUL, comment", kLzhType,
       ByteBuilder().Zeros(20).U8(1).U8(21).Nul("FILE_ID.DIZ").Bytes("a comment").U16(0).str(),
       "FILE_ID.DIZ"},
      {"lzh level 0 NUL first", kLzhType, ByteBuilder().Zeros(21).U8(3).Nul("").Bytes("AB").str(),
       ""},
      {"lzh level 2 name after a directory", kLzhType,
       Level2(0, 8,
              ByteBuilder().U8(2).Bytes("docs\xFF").U16(14).U8(1).Bytes("FILE_ID.DIZ").U16(0)),
       "FILE_ID.DIZ"},
      {"lzh level 2 without a name header", kLzhType,
       Level2(0, 8, ByteBuilder().U8(2).Bytes("docs\xFF").U16(0)), ""},
      {"lzh level 2 without extended headers", kLzhType, Level2(0, 0, ByteBuilder()), ""},
      {"lzh level 2 header shorter than its fixed part", kLzhType,
       Level2(0, 0, ByteBuilder().Zeros(10), 25), ""},
      {"lzh level 2 extended header past the header", kLzhType,
       Level2(0, 14, ByteBuilder().U8(1).Bytes("FILE_ID.DIZ").U16(0), 39), ""},
      {"lzh level 2 extended header of length 2", kLzhType,
       Level2(0, 14, ByteBuilder().U8(1).Bytes("FILE_ID.DIZ").U16(2).U16(0)), ""},
      {"lzh level 3", kLzhType,
       Level3(16, ByteBuilder().U8(1).Bytes("FILE_ID.DIZ").U32(7).U8(2).Bytes("d\xFF").U32(0)),
       "FILE_ID.DIZ"},
      {"lzh level 3 extended header of length 4", kLzhType,
       Level3(16, ByteBuilder().U8(1).Bytes("FILE_ID.DIZ").U32(4).Zeros(4)), ""},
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

// A long header's name lies past the 128 bytes of the first read; the walk reads it whole.
TEST(EntryName, TakesALongHeadersNameFromItsWholeBytes) {
  const std::string directory(120, 'd');
  const std::string lzh = Level2(
      0, 123, ByteBuilder().U8(2).Bytes(directory).U16(14).U8(1).Bytes("FILE_ID.DIZ").U16(0));
  EXPECT_EQ(EntryName(Holding(kLzhType, lzh)), "");
  EXPECT_EQ(EntryName(Holding(kLzhType, lzh, true)), "FILE_ID.DIZ");
}

TEST(EntrySizes, ReadsUnpackedThenPackedFromEachLayout) {
  struct Case {
    const char* label;
    std::int16_t type;
    std::string header;
    std::uint64_t original, compressed;
  } cases[] = {
      {"arc", kArcType, ByteBuilder().U8(0x1A).U8(8).Zeros(13).U32(700).Zeros(6).U32(1500).str(),
       1500, 700},
      {"arc method 01h ignores offset 25", kArcType,
       ByteBuilder().U8(0x1A).U8(1).Zeros(13).U32(700).Zeros(6).U32(1500).str(), 700, 700},
      {"lzh", kLzhType, ByteBuilder().Zeros(7).U32(300).U32(900).Zeros(11).str(), 900, 300},
      {"zip", kZipType, ByteBuilder().Zeros(18).U32(40).U32(90).Zeros(4).str(), 90, 40},
      {"zip sizes of 2^31 and more", kZipType,
       ByteBuilder().Zeros(18).U32(0xFFFFFFFE).U32(0x80000000).Zeros(4).str(), 0x80000000,
       0xFFFFFFFE},
      {"lzh FFFFFFFFh", kLzhType, ByteBuilder().Zeros(7).U32(0xFFFFFFFF).U32(0xFFFFFFFF).str(),
       0xFFFFFFFF, 0xFFFFFFFF},
      {"arc FFFFFFFFh", kArcType,
       ByteBuilder().U8(0x1A).U8(8).Zeros(13).U32(0xFFFFFFFF).Zeros(6).U32(0xFFFFFFFF).str(),
       0xFFFFFFFF, 0xFFFFFFFF},
      {"zoo FFFFFFFFh", kZooType, ByteBuilder().Zeros(20).U32(0xFFFFFFFF).U32(0xFFFFFFFE).str(),
       0xFFFFFFFF, 0xFFFFFFFE},
      {"arj FFFFFFFFh", kArjType, ByteBuilder().Zeros(16).U32(0xFFFFFFFE).U32(0xFFFFFFFF).str(),
       0xFFFFFFFF, 0xFFFFFFFE},
      {"lzh level 2", kLzhType, Level2(0, 0, ByteBuilder()), 7, 5},
      {"zoo stores the unpacked size first", kZooType,
       ByteBuilder().Zeros(20).U32(5000).U32(1200).Zeros(7).str(), 5000, 1200},
      {"arj", kArjType, ByteBuilder().Zeros(16).U32(60).U32(80).Zeros(4).str(), 80, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::uint64_t original = 7, compressed = 7;
    EntrySizes(Holding(c.type, c.header), original, compressed);
    EXPECT_EQ(original, c.original);
    EXPECT_EQ(compressed, c.compressed);
  }
}

// A size field of FFFFFFFFh refers to the ZIP64 record (tag 0001h) of the extra field, which
// holds the unpacked and then the packed size, each only where its field is FFFFFFFFh.
TEST(EntrySizes, TakesZip64SizesWhereTheHeaderRefersToThem) {
  constexpr std::uint32_t kEscape = 0xFFFFFFFF;
  const std::uint64_t five_gib = 5ull << 30, three_gib = 3ull << 30;
  using archive_testing::Zip64Record;
  const std::string both = Zip64Record({five_gib, three_gib});
  const std::string unix_block = Block(0x7875, ByteBuilder().U8(1).U8(4).U32(1000).U8(4).U32(1));
  struct Case {
    const char* label;
    std::string header;
    std::uint64_t original, compressed;
  } cases[] = {
      {"both sizes in the record", ZipLocal(kEscape, kEscape, "BIG.DAT", both), five_gib,
       three_gib},
      {"the record after another block", ZipLocal(kEscape, kEscape, "BIG.DAT", unix_block + both),
       five_gib, three_gib},
      {"only the unpacked size", ZipLocal(100, kEscape, "BIG.DAT", Zip64Record({five_gib})),
       five_gib, 100},
      {"only the packed size", ZipLocal(kEscape, 100, "BIG.DAT", Zip64Record({three_gib})), 100,
       three_gib},
      {"no record", ZipLocal(kEscape, kEscape, "BIG.DAT", unix_block), kEscape, kEscape},
      {"a record too short for the packed size",
       ZipLocal(
           kEscape, kEscape, "BIG.DAT",
           Block(
               1,
               ByteBuilder().U32(static_cast<std::uint32_t>(five_gib)).U32(five_gib >> 32).U32(7))),
       five_gib, kEscape},
      {"a block running past the extra field",
       ZipLocal(kEscape, kEscape, "BIG.DAT", both.substr(0, both.size() - 1)), kEscape, kEscape},
      {"a record without FFFFFFFFh fields", ZipLocal(40, 90, "A.DAT", both), 90, 40},
      {"the record past the first 128 bytes",
       ZipLocal(kEscape, kEscape, std::string(100, 'n'), unix_block + both), five_gib, three_gib},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::uint64_t original = 7, compressed = 7;
    EntrySizes(Holding(kZipType, c.header, true), original, compressed);
    EXPECT_EQ(original, c.original);
    EXPECT_EQ(compressed, c.compressed);
  }
}

TEST(EntrySizes, LeavesBothAloneForAnUnknownType) {
  std::uint64_t original = 11, compressed = 22;
  EntrySizes(Holding(99, std::string(64, '\x01')), original, compressed);
  EXPECT_EQ(original, 11);
  EXPECT_EQ(compressed, 22);
}

// The CRC the extracted FILE_ID.DIZ is checked against: each layout's own field, absent where
// the header's bytes end before it.
TEST(EntryCrc, ReadsTheStoredCrcOfEachLayout) {
  struct Case {
    const char* label;
    std::int16_t type;
    std::string header;
    bool held;
    std::uint32_t crc;
    int bits;
  } cases[] = {
      {"zip", kZipType, ByteBuilder().Zeros(14).U32(0xCAFEF00D).Zeros(16).str(), true, 0xCAFEF00D,
       32},
      {"arj", kArjType, ByteBuilder().Zeros(24).U32(0x12345678).str(), true, 0x12345678, 32},
      {"arc", kArcType, ByteBuilder().U8(0x1A).U8(8).Zeros(21).U16(0xBEEF).U32(0).str(), true,
       0xBEEF, 16},
      {"zoo", kZooType, ByteBuilder().Zeros(18).U16(0x4321).Zeros(20).str(), true, 0x4321, 16},
      {"lzh level 0 after a name of 3", kLzhType,
       ByteBuilder().Zeros(20).U8(0).U8(3).Bytes("A.B").U16(0x0F0F).str(), true, 0x0F0F, 16},
      {"lzh level 2", kLzhType, Level2(0, 0, ByteBuilder()), true, 0, 16},
      {"lzh level 0 cut before it", kLzhType, ByteBuilder().Zeros(20).U8(0).U8(3).Bytes("A.B").str(),
       false, 0, 0},
      {"zip cut before it", kZipType, ByteBuilder().Zeros(16).str(), false, 0, 0},
      {"unknown type", 99, std::string(64, ''), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::uint32_t crc = 7;
    int bits = 0;
    EXPECT_EQ(EntryCrc(Holding(c.type, c.header), crc, bits), c.held);
    if (!c.held) continue;
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(bits, c.bits);
  }
}

// A central-directory header up to its name: +5 host system, +40 the high half of the external
// attributes, which is the Unix mode where the host is Unix (3).
ArchiveSession CentralHolding(unsigned host, unsigned mode) {
  ArchiveSession session = Holding(
      kZipType, ByteBuilder().Bytes("PK\x01\x02").U8(20).U8(host).Zeros(32).U16(0x20).U16(mode)
                    .Zeros(4).str());
  session.FromCentralDirectory = true;
  return session;
}

// The file type a header states; where it states none, or only the permission bits, the member
// is taken for a regular file.
TEST(EntryNotRegular, ReadsTheFileTypeWhereAHeaderStatesIt) {
  constexpr unsigned kUnix = 3;
  const std::string arj_member = ArjUpToName(46, 0).Nul("FILE_ID.DIZ").str();
  const std::string lzh_lhd =
      testing_support::LzhDirectoryMember("FILE_ID.DIZ", testing_support::DosDate(1995, 7, 4));
  struct Case {
    const char* label;
    ArchiveSession session;
    bool not_regular;
  } cases[] = {
      {"zip central, Unix symbolic link", CentralHolding(kUnix, 0120777), true},
      {"zip central, Unix FIFO", CentralHolding(kUnix, 0010644), true},
      {"zip central, Unix character device", CentralHolding(kUnix, 0020644), true},
      {"zip central, Unix block device", CentralHolding(kUnix, 0060644), true},
      {"zip central, Unix directory", CentralHolding(kUnix, 0040755), true},
      {"zip central, Unix regular file", CentralHolding(kUnix, 0100644), false},
      {"zip central, Unix permission bits alone", CentralHolding(kUnix, 0644), false},
      {"zip central, made on DOS", CentralHolding(0, 0120777), false},
      {"zip local header", Holding(kZipType, ZipLocal(0, 0, "FILE_ID.DIZ", "")), false},
      {"lzh level 0 -lhd-", Holding(kLzhType, lzh_lhd), true},
      {"lzh level 0 -lh0-", Holding(kLzhType, ByteBuilder().Zeros(2).Bytes("-lh0-").Zeros(13)
                                                  .U8(0).U8(3).Bytes("A.B").U16(0).str()),
       false},
      {"lzh level 1, 50h a FIFO",
       Holding(kLzhType, testing_support::LzhLevel1Member(
                             "FILE_ID.DIZ", "text", 0, {{0x50, ByteBuilder().U16(0010644).str()}})),
       true},
      {"lzh level 2, 50h a symbolic link",
       Holding(kLzhType, Level2(0, 5, ByteBuilder().U8(0x50).U16(0120777).U16(0))), true},
      {"lzh level 2, 50h a regular file",
       Holding(kLzhType, Level2(0, 5, ByteBuilder().U8(0x50).U16(0100644).U16(0))), false},
      {"lzh level 2, 50h the permission bits alone",
       Holding(kLzhType, Level2(0, 5, ByteBuilder().U8(0x50).U16(0644).U16(0))), false},
      {"lzh level 2 without 50h", Holding(kLzhType, Level2(0, 0, ByteBuilder())), false},
      {"lzh level 3, 50h a character device",
       Holding(kLzhType, Level3(7, ByteBuilder().U8(0x50).U16(0020644).U32(0))), true},
      {"arj binary member", Holding(kArjType, arj_member), false},
      {"arj directory", Holding(kArjType, ArjUpToName(46, 3).Nul("DOCS").str()), true},
      {"arj UNIX special file", Holding(kArjType, ArjUpToName(46, 6).Nul("LINK").str()), true},
      {"arc", Holding(kArcType, ByteBuilder().U8(0x1A).U8(2).Nul("FILE_ID.DIZ").Zeros(16).str()),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EntryNotRegular(c.session), c.not_regular);
  }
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

// Levels 2 and 3 hold a Unix time at +15, shown as its local date; levels 0 and 1 a DOS date.
TEST(FormatStampDate, ReadsAnLzhHeadersTimeByItsLevel) {
  testing_support::ScopedEnvironmentVariable tz("TZ", "UTC");
  const std::uint32_t unix_time = 0x4B7E345A;  // 2010-02-19 06:48:58 UTC
  for (unsigned level : {2u, 3u}) {
    SCOPED_TRACE(level);
    std::string header = ByteBuilder().Zeros(15).U32(unix_time).U8(0x20).U8(level).Zeros(8).str();
    EXPECT_EQ(FormatStampDate(Holding(kLzhType, header)), "02-19-2010");
  }
  for (unsigned level : {0u, 1u, 4u}) {
    SCOPED_TRACE(level);
    std::string header = ByteBuilder().Zeros(15).U32(unix_time).U8(0x20).U8(level).Zeros(8).str();
    EXPECT_EQ(FormatStampDate(Holding(kLzhType, header)), "11-30-2017");
  }
  // A new day in UTC is still the day before five hours west of it.
  tz.Set("EST5");
  const std::uint32_t after_midnight_utc = 1755044400;  // 2025-08-13 00:20:00 UTC
  EXPECT_EQ(FormatStampDate(Holding(kLzhType, Level2(after_midnight_utc, 0, ByteBuilder()))),
            "08-12-2025");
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
