// The survey's lines: member count, newest and oldest date, total size, the DIZ marker.
#include "driver/survey.h"

#include <gtest/gtest.h>

#include "testing/byte_builder.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/rar_builder.h"
#include "testing/zip_image.h"

namespace driver {
namespace {

using testing_support::ByteBuilder;
using testing_support::DosDate;

// Builds small archives in memory, runs the survey step on them and compares the fields it leaves
// in the run state with expected values. Most tests are tables: a row states an archive or the
// names and sizes to build one from, and what the survey should report. ZIP rows made of Member
// values pass through ZipOf, which turns them into headers without data; other rows bring archive
// bytes from the shared builders. Survey then writes the bytes to a file in a temporary directory,
// runs the step on a fresh RunState and returns it, so no row sees another's results.
struct Member {
  std::string name;
  // In DOS packed form: the day in bits 0 to 4, the month in bits 5 to 8, the years since 1980
  // above them. The 33 used below is 1 * 32 + 1, so 01/01/80, and 0 is month 0, day 0 of 1980,
  // shown as 00/00/80.
  unsigned date;
  std::uint32_t size = 0;
  // With a ZIP64 record: the size it holds, the 32-bit field FFFFFFFFh.
  std::uint64_t zip64_size = 0;
};

// A ZIP of empty members whose headers state the sizes given.
std::string ZipOf(const std::vector<Member>& members) {
  std::vector<testing_support::ZipMember> zip;
  for (const auto& m : members) {
    // Only the header states the size and no data is written for it, so a row can claim gigabytes
    // and still make a tiny file.
    testing_support::ZipMember member{
        .name = m.name, .method = 8, .unpacked_size = m.size, .date = m.date};
    // Zero means no ZIP64 record, so a row cannot ask for a ZIP64 size of 0. When it is set,
    // `size` is ignored. A row with `size` FFFFFFFFh and no record keeps that number as the real
    // size.
    if (m.zip64_size != 0) {
      member.unpacked_size = 0xFFFFFFFF;
      // The record holds the 64-bit size low half first: 5,000,000,000 becomes 705,032,704 and
      // then 1, as 1 * 4,294,967,296 + 705,032,704 gives the size back.
      member.extra =
          testing_support::ZipExtraBlock(1, ByteBuilder()
                                                .U32(static_cast<std::uint32_t>(m.zip64_size))
                                                .U32(m.zip64_size >> 32)
                                                .str());
    }
    zip.push_back(member);
  }
  return testing_support::ZipOf(zip);
}

// The name is relative both when the file is written and in ArchivePath, so the two must resolve
// against the same directory, and `dir` has to live until SurveyStep returns. Callers with another
// format than ZIP pass a name whose extension fits the bytes.
RunState Survey(const std::string& archive_bytes, const std::string& name = "T.ZIP") {
  testing_support::TempDir dir(true);
  testing_support::WriteFile(name, archive_bytes);
  RunState state;
  state.ArchivePath = name;
  SurveyStep(state);
  return state;
}

// The year row fails if two-digit years are compared, as 03 would sort before 99. In the row with
// hostile ZIP64 sizes, FFFFFFFFFFFFFFF0h + 20h + 5 would wrap round to 21; the total must stay at
// 2^64 - 1 instead, also when a further member is added after the limit is reached.
TEST(Survey, DateAndSizeLines) {
  struct Case {
    std::string label;
    std::vector<Member> members;
    // Whole lines, compared exactly, so they also fix "File" for one member against "Files" for
    // none or several, the two blanks before "Old:", and the bare "/" in place of a date when
    // there are no members.
    std::string date_line, size_line;
  } cases[] = {
      {"one member",
       {{"A.TXT", DosDate(1991, 12, 31), 1234567}},
       "| 1 File - New:12/31/91  Old:12/31/91",
       "| Uncompressed Size: 1,234,567 bytes"},
      {"four-digit years order the dates",
       {{"A", DosDate(1999, 6, 15), 1000}, {"B", DosDate(2003, 2, 1), 234567}},
       "| 2 Files - New:02/01/03  Old:06/15/99",
       "| Uncompressed Size: 235,567 bytes"},
      {"month and day 0 are kept and sort first",
       {{"A", DosDate(1991, 12, 31)}, {"B", 0}, {"C", DosDate(1980, 1, 1)}},
       "| 3 Files - New:12/31/91  Old:00/00/80",
       "| Uncompressed Size: 0 bytes"},
      {"a stored date of 0 first, then repeated dates",
       {{"A", 0},
        {"B", DosDate(1991, 12, 31)},
        {"C", DosDate(1991, 12, 31)},
        {"D", DosDate(2004, 7, 8)},
        {"E", DosDate(2004, 7, 8)}},
       "| 5 Files - New:07/08/04  Old:00/00/80",
       "| Uncompressed Size: 0 bytes"},
      {"FILE_ID.DIZ exactly, not in a directory",
       {{"DOCS/FILE_ID.DIZ", 33}, {"FILE_ID.DIZ", 33}, {"file_id.diz", 33}},
       "| 3 Files - New:01/01/80  Old:01/01/80 \xFE DIZ",
       "| Uncompressed Size: 0 bytes"},
      {"sizes of 2^31 and more are unsigned",
       {{"A", 33, 1000}, {"B", 33, 0xFFFFFFFF}},
       "| 2 Files - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 4,294,968,295 bytes"},
      {"totals too wide for the mask have no overflow mark",
       {{"A", 33, 0x7FFFFFFF}, {"B", 33, 0x7FFFFFFF}},
       "| 2 Files - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 4,294,967,294 bytes"},
      {"the widest total the mask holds",
       {{"A", 33, 99'999'999}},
       "| 1 File - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 99,999,999 bytes"},
      {"one more",
       {{"A", 33, 99'999'999}, {"B", 33, 1}},
       "| 2 Files - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 100,000,000 bytes"},
      {"nine digits",
       {{"A", 33, 123'456'789}},
       "| 1 File - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 123,456,789 bytes"},
      {"a ZIP64 size",
       {{"A", 33, 0, 5'000'000'000}, {"B", 33, 7}},
       "| 2 Files - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 5,000,000,007 bytes"},
      {"hostile ZIP64 sizes stop at the largest total",
       {{"A", 33, 0, 0xFFFFFFFFFFFFFFF0}, {"B", 33, 0, 0x20}, {"C", 33, 5}},
       "| 3 Files - New:01/01/80  Old:01/01/80",
       "| Uncompressed Size: 18,446,744,073,709,551,615 bytes"},
      {"no members", {}, "| 0 Files - New:/  Old:/", "| Uncompressed Size: 0 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunState state = Survey(ZipOf(c.members));
    EXPECT_EQ(state.DateLine, c.date_line);
    EXPECT_EQ(state.SizeLine, c.size_line);
  }
}

TEST(Survey, FileIdDizInAnyCaseAndItsStoredSpelling) {
  struct Case {
    std::string label;
    std::vector<std::string> names;
    std::string stored;  // empty: none is FILE_ID.DIZ
    std::string file;    // where the archivers write it
    // Defaults to 1, so rows in which nothing is found must state 0 themselves.
    int at_name = 1;     // the members they write there
    std::string unhanded = {};  // of those, the last under a path no archiver is asked for
  } cases[] = {
      {"upper case", {"README", "FILE_ID.DIZ"}, "FILE_ID.DIZ", "FILE_ID.DIZ"},
      {"lower case only", {"file_id.diz", "README"}, "file_id.diz", "file_id.diz"},
      {"the upper-case spelling wins",
       {"File_id.diz", "FILE_ID.DIZ", "file_id.diz"},
       "FILE_ID.DIZ",
       "FILE_ID.DIZ"},
      {"else the first", {"file_id.diz", "File_Id.Diz"}, "file_id.diz", "file_id.diz"},
      {"of one spelling the last",
       {"file_id.diz", "README", "file_id.diz"},
       "file_id.diz",
       "file_id.diz",
       2},
      {"not in a directory", {"DOCS/FILE_ID.DIZ", "docs/file_id.diz"}, "", "", 0},
      {"not a longer or shorter name", {"FILE_ID.DIZ.BAK", "FILE_ID.DI", "XFILE_ID.DIZ"}, "", "", 0},
      {"the top level as the archivers write it", {"./FILE_ID.DIZ"}, "./FILE_ID.DIZ",
       "FILE_ID.DIZ"},
      {"names that come to one file: all counted, the last stored as itself is the member",
       {"FILE_ID.DIZ", "/FILE_ID.DIZ", ".//FILE_ID.DIZ", "a/b/../../FILE_ID.DIZ", "FILE_ID.DIZ/",
        "README"},
       "FILE_ID.DIZ",
       "FILE_ID.DIZ",
       5,
       "FILE_ID.DIZ/"},
      {"the upper-case spelling wins over folded ones, and is then under no name handed on",
       {"./file_id.diz", "sub/../FILE_ID.DIZ", "file_id.diz"},
       "",
       "FILE_ID.DIZ",
       1,
       "sub/../FILE_ID.DIZ"},
      {"not out of the upload, nor in a folder .. leaves",
       {"../FILE_ID.DIZ", "sub/x/../FILE_ID.DIZ", "FILE_ID.DIZ/.."},
       "",
       "",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Member> members;
    for (const auto& name : c.names) members.push_back({name, 33});
    RunState state = Survey(ZipOf(members));
    // Taken from `file` and not from `stored`, because a FILE_ID.DIZ can be found with no stored
    // name to hand on: with sub/../FILE_ID.DIZ as the only upper-case one, `stored` is empty but
    // the file is still expected.
    const bool found = !c.file.empty();
    EXPECT_EQ(state.DizFound, found);
    EXPECT_EQ(state.DizMemberName, c.stored);
    EXPECT_EQ(state.DizUnhandedName, c.unhanded);
    EXPECT_EQ(state.DizFileName, c.file);
    EXPECT_EQ(state.DizMembersAtName, c.at_name);
    // Compares both ways, so the marker must also be absent when there is no FILE_ID.DIZ.
    EXPECT_EQ(state.DateLine.ends_with(" \xFE DIZ"), found);
  }
}

// "\" separates a name's folders where the format's archivers read it so: LZH, as DOS LHA
// writes it (lhasa and bsdtar write ".\FILE_ID.DIZ" as FILE_ID.DIZ), not ZIP (unzip keeps it).
TEST(Survey, ABackslashSeparatesFoldersInAnLzhName) {
  const unsigned date = DosDate(1994, 3, 15);
  const struct {
    std::string label, file_name, bytes;
    bool found;
  } cases[] = {
      {"lzh .\\", "T.LZH", testing_support::LzhMember(0, ".\\FILE_ID.DIZ", "d", date) + '\0',
       true},
      {"lzh sub\\..\\", "T.LZH",
       testing_support::LzhMember(0, "sub\\..\\FILE_ID.DIZ", "d", date) + '\0', true},
      {"lzh in a folder", "T.LZH", testing_support::LzhMember(0, "sub\\FILE_ID.DIZ", "d", date) + '\0',
       false},
      {"zip .\\", "T.ZIP", ZipOf({{".\\FILE_ID.DIZ", date}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Survey(c.bytes, c.file_name).DizFound, c.found);
  }
}

// A header that the end of the file cuts inside its name still counts, but its name is only the
// beginning of one: FILE_ID.DIZ.EXE cut after 11 bytes is no FILE_ID.DIZ.
TEST(Survey, ANameCutByTheEndOfTheFileIsNoFileIdDiz) {
  // Cut after 11 bytes of name, the long and the exact archive show the same letters. What differs
  // is the name length in the header, 15 against 11, so the survey has to compare that length with
  // the bytes left in the file.
  const std::string zip_long = ZipOf({{"FILE_ID.DIZ.EXE", 33}});
  const std::string zip_exact = ZipOf({{"FILE_ID.DIZ", 33}});
  const std::string lzh_long = testing_support::LzhMember(0, "FILE_ID.DIZ.EXE", "", 33);
  const std::string lzh_exact = testing_support::LzhMember(0, "FILE_ID.DIZ", "", 33);
  // The cuts are the bytes in front of the name, 30 in a ZIP local header and 22 in these LZH
  // headers, plus the 11 letters of FILE_ID.DIZ. The last row keeps two more bytes, so the file
  // ends a little past the name.
  struct Case {
    std::string label, file_name, bytes;
    bool found;
  } cases[] = {
      {"zip, cut inside the name", "T.ZIP", zip_long.substr(0, 30 + 11), false},
      {"zip, cut right after the name", "T.ZIP", zip_exact.substr(0, 30 + 11), true},
      {"lzh, cut inside the name", "T.LZH", lzh_long.substr(0, 22 + 11), false},
      {"lzh, cut right at the end of the name", "T.LZH", lzh_exact.substr(0, 22 + 11), true},
      {"lzh, cut right after the name", "T.LZH", lzh_exact.substr(0, 22 + 11 + 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunState state = Survey(c.bytes, c.file_name);
    EXPECT_EQ(state.MemberCount, 1);
    EXPECT_EQ(state.DizFound, c.found);
  }
}

// What FILE_ID.DIZ's header states its data to be, for the check of what the archiver extracts:
// a ZIP local header's CRC of 0 is no check (a record after the data may hold the CRC), a
// central header's is; the encryption flag of either header.
TEST(Survey, FileIdDizStatedSizeAndCrc) {
  using testing_support::ZipMember;
  const ZipMember with_crc{.name = "FILE_ID.DIZ", .data = "Demo\r\n", .with_crc = true};
  const ZipMember without_crc{.name = "FILE_ID.DIZ", .data = "Demo\r\n"};
  ZipMember encrypted = with_crc;
  encrypted.encrypted = true;
  // With bytes in front, the archive does not begin with a local header; the rows that use this
  // shape expect the values of the central header.
  const testing_support::ZipShape stub{.stub = "a stub in front"};
  const std::uint32_t crc = testing_support::ZipCrc32("Demo\r\n");
  struct Case {
    std::string label, zip;
    std::uint32_t crc;
    // 32 when the stated CRC can be checked, 0 when there is none to check.
    int bits;
    bool encrypted = false;
  } cases[] = {
      {"a local header's CRC", testing_support::ZipOf({with_crc}), crc, 32},
      {"a local header's CRC of 0", testing_support::ZipOf({without_crc}), 0, 0},
      {"a central header's CRC of 0", testing_support::ZipOf({without_crc}, stub), 0, 32},
      {"encrypted, in a local header", testing_support::ZipOf({encrypted}), crc, 32, true},
      {"encrypted, in a central header", testing_support::ZipOf({encrypted}, stub), crc, 32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunState state = Survey(c.zip);
    // "Demo\r\n" is 4 letters and 2 line end bytes.
    EXPECT_EQ(state.DizMemberSize, 6u);
    EXPECT_EQ(state.DizMemberCrc, c.crc);
    // The two rows with a CRC of 0 differ only here: 0 bits from a local header, 32 from a central
    // one.
    EXPECT_EQ(state.DizMemberCrcBits, c.bits);
    EXPECT_EQ(state.DizMemberEncrypted, c.encrypted);
  }
}

// Counts past 32,767 members and totals past 2^31 keep their true values.
TEST(Survey, CountsDoNotWrap) {
  std::vector<Member> members(40000, Member{"M", DosDate(2000, 1, 2), 100000});
  RunState state = Survey(ZipOf(members));
  EXPECT_EQ(state.MemberCount, 40000);
  EXPECT_EQ(state.DateLine, "| 40000 Files - New:01/02/00  Old:01/02/00");
  EXPECT_EQ(state.SizeLine, "| Uncompressed Size: 4,000,000,000 bytes");
}

// A RAR's FILE_ID.DIZ is a regular file its header states the CRC-32 of: a directory or a link
// of the name is none (an archiver would leave no text of it, or follow the link), and an
// earlier one of those does not hide a later regular one.
TEST(Survey, ARarFileIdDizIsARegularFileWithItsCrc) {
  using namespace testing_support;
  const std::string diz = "RAR upload\r\n";
  // The fields are the link type (1, a Unix symbolic link), flags of 0, the length of the target
  // and the target itself. The 6 is the length of "target" and must change with it.
  const std::string redirection =
      Rar5Record(kRar5RedirectionRecord, Vint(1) + Vint(0) + Vint(6) + "target");
  // 0120777 is the Unix symbolic link type 0120000 with permissions 0777. It reads as a mode only
  // because the host is Unix, and the member's data is the link's target.
  const RarMember rar_link{
      .name = "FILE_ID.DIZ", .data = "target", .host = kRarUnix, .attributes = 0120777};
  const RarMember rar_directory{.name = "FILE_ID.DIZ", .flags = kRarDirectory, .attributes = 0x10};
  const Rar5Member rar5_link{.name = "FILE_ID.DIZ", .file_flags = 0, .records = redirection};
  struct Case {
    std::string label, rar;
    bool found;
    int bits;
  } cases[] = {
      {"rar 1.5 to 4", RarArchive({{.name = "FILE_ID.DIZ", .data = diz}}), true, 32},
      {"rar 5", Rar5Archive({{.name = "FILE_ID.DIZ", .data = diz}}), true, 32},
      {"rar 5 without a CRC", Rar5Archive({{.name = "FILE_ID.DIZ", .data = diz, .file_flags = 0}}),
       true, 0},
      {"a directory", RarArchive({rar_directory}), false, 0},
      {"a link by its Unix mode", RarArchive({rar_link}), false, 0},
      {"a link by its redirection record", Rar5Archive({rar5_link}), false, 0},
      {"a link, then the file", RarArchive({rar_link, {.name = "FILE_ID.DIZ", .data = diz}}), true,
       32},
      {"a link, then the file, in RAR 5",
       Rar5Archive({rar5_link, {.name = "FILE_ID.DIZ", .data = diz}}), true, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RunState state = Survey(c.rar, "T.RAR");
    EXPECT_EQ(state.DizFound, c.found);
    EXPECT_EQ(state.DizMemberCrcBits, c.bits);
    // Without a stated CRC there is no value to compare, as in the RAR 5 row with `file_flags` 0,
    // where the file is still found.
    if (c.bits != 0) {
      EXPECT_EQ(state.DizMemberCrc, ZipCrc32(diz));
    }
    // In the row with a RAR 1.5 to 4 link before the file, the link holds 6 bytes and the file 12,
    // so this also shows that the size comes from the later, regular member.
    if (c.found) {
      EXPECT_EQ(state.DizMemberSize, diz.size());
    }
  }
}

}  // namespace
}  // namespace driver
