// Whole runs of the built program on LZH archives built here, extracted by the real lhasa: level-2
// headers, and level-0 and level-1 name fields that hold a comment after a NUL.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/archives.h"
#include "testing/byte_builder.h"
#include "testing/environment.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/lzh_builder.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Crlf;
using testing_support::DosDate;
using testing_support::HeaderLineOf;
using testing_support::kIndent;
using testing_support::LzhLevel1Member;
using testing_support::LzhLevel2Member;
using testing_support::LzhMember;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Three UTF-8 bytes, which the console checks compare with; the description file holds the single
// byte FEh at the same place, so the two expectations cannot share one string.
const std::string kSquare = "\xE2\x96\xA0";  // FEh as the console shows it
// 35 bytes with its CRLFs, the figure the expected totals add up. The empty line in the middle is
// expected to vanish from the entry, while the two spaces before "second line" stay.
const std::string kDiz = "Level two upload\r\n\r\n  second line\r\n";

// At noon the UTC day is also the local day in zones less than twelve hours away; the tests set TZ
// to UTC all the same.
constexpr std::uint32_t kNoon19940315 = 763732800;   // 1994-03-15 12:00 UTC
constexpr std::uint32_t kNoon20011231 = 1009800000;  // 2001-12-31 12:00 UTC

struct Case {
  std::string label;
  std::string archive;  // the bytes
  // The lines as the run should print them, without the date line's ending: the tests add " DIZ"
  // behind kSquare for the console and behind FEh for the file.
  std::string date_line, size_line;
};

// The level-2 case must stay first, since the .LHA test takes front(). Names with a comment are
// built with an explicit length, 11 + 1 + 9 = 21, because a plain literal would end at the NUL.
// README comes before the description in one case and after it in another, so New and Old cannot
// simply follow member order.
std::vector<Case> Cases() {
  // A zero byte where the next header would begin ends an LZH archive. It is built by count, as
  // the literal "\0" would give an empty string.
  const std::string end(1, '\0');
  // Totals are of unpacked data: 5 + 35 + 4 = 44 bytes for the level-2 case, 40 for the others.
  return {
      {"level 2",
       LzhLevel2Member({{2, "docs\xFF"}, {1, "README.TXT"}}, "hello", kNoon19940315) +
           LzhLevel2Member({{1, "FILE_ID.DIZ"}}, kDiz, kNoon20011231) +
           // 256 bytes: the low byte of its length is 00h.
           LzhLevel2Member({{1, "LAST.TXT"}}, "last", kNoon19940315, 256) + end,
       "| 3 Files - New:12/31/01  Old:03/15/94",
       "| Uncompressed Size: " + std::to_string(5 + kDiz.size() + 4) + " bytes"},
      {"level 0, lower case, a comment after the name",
       LzhMember(0, "README.TXT", "hello", DosDate(1994, 3, 15)) +
           LzhMember(0, std::string("file_id.diz\0a comment", 21), kDiz, DosDate(2001, 12, 31)) +
           end,
       "| 2 Files - New:12/31/01  Old:03/15/94",
       "| Uncompressed Size: " + std::to_string(5 + kDiz.size()) + " bytes"},
      {"level 1, upper case, a comment after the name",
       LzhMember(1, std::string("FILE_ID.DIZ\0a comment", 21), kDiz, DosDate(2001, 12, 31)) +
           LzhMember(1, "README.TXT", "hello", DosDate(1994, 3, 15)) + end,
       "| 2 Files - New:12/31/01  Old:03/15/94",
       "| Uncompressed Size: " + std::to_string(5 + kDiz.size()) + " bytes"},
      {"level 1, extended headers after the header, none a directory",
       LzhLevel1Member("FILE_ID.DIZ", kDiz, DosDate(2001, 12, 31),
                       {{0x54, std::string(4, '\0')}, {0x02, ""}}) +
           LzhMember(1, "README.TXT", "hello", DosDate(1994, 3, 15)) + end,
       "| 2 Files - New:12/31/01  Old:03/15/94",
       "| Uncompressed Size: " + std::to_string(5 + kDiz.size()) + " bytes"},
  };
}

using LzhRun = testing_support::UpdescRunTest;

TEST_F(LzhRun, LhasaExtractsTheDescriptionOfEachHeaderLevel) {
  UPDESC_SKIP_WITHOUT("lhasa");
  // Level-2 dates are Unix times, shown as local dates; the header line shows today.
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "UP.LZH", c.archive);
    // The entry of the case before would otherwise let a run that wrote nothing pass.
    fs::remove(work_ / "DESC.TXT");
    auto result = Run({"UP.LZH", "DESC.TXT", "/D", "/U"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(Tail(result), (std::vector<std::string>{c.date_line + " " + kSquare + " DIZ",
                                                      c.size_line, "", "Exit Code = 0"}));
    // Fails this case and goes on; an ASSERT here would end the test and leave the remaining
    // levels untried.
    if (!fs::exists(work_ / "DESC.TXT")) {
      ADD_FAILURE() << "no description file";
      continue;
    }
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({HeaderLineOf("UP.LZH", work_ / "UP.LZH", "Level two upload"),
                    kIndent + "|   second line", kIndent + c.date_line + " \xFE DIZ",
                    kIndent + c.size_line}));
    // The archives store the name in either case, so both spellings are looked for: the extracted
    // file must not be left beside the upload.
    EXPECT_FALSE(fs::exists(work_ / "FILE_ID.DIZ"));
    EXPECT_FALSE(fs::exists(work_ / "file_id.diz"));
  }
}

// .LHA is LHA's own spelling of an LZH: walked and extracted as one, by each LZH archiver alone.
TEST_F(LzhRun, AnLhaIsAnLzhForEachArchiver) {
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  // A copy, since the vector returned by Cases() is gone after this statement.
  const Case level2 = Cases().front();
  const struct {
    std::string archive, archiver;
  } cases[] = {{"UP.LHA", "lhasa"}, {"up.lha", "bsdtar"}, {"Up.Lha", "7zz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + " by " + c.archiver);
    // Leaves out just this archiver's case, before its archive is written, so nothing is left for
    // the next one to trip over.
    if (CaseLacks({c.archiver})) continue;
    WriteFile(work_ / c.archive, level2.archive);
    fs::remove(work_ / "DESC.TXT");
    OnlyOnPath(c.archiver);

    auto result = Run({c.archive, "DESC.TXT", "/D", "/U"}, {.system_programs = false});

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(Tail(result), (std::vector<std::string>{level2.date_line + " " + kSquare + " DIZ",
                                                      level2.size_line, "", "Exit Code = 0"}));
    // The entry shows the name in capitals, "up.lha" as "UP.LHA", while the file on disk keeps its
    // own spelling; HeaderLineOf therefore gets both.
    std::string shown = c.archive;
    for (char& letter : shown) letter = static_cast<char>(std::toupper(letter));
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({HeaderLineOf(shown, work_ / c.archive, "Level two upload"),
                    kIndent + "|   second line", kIndent + level2.date_line + " \xFE DIZ",
                    kIndent + level2.size_line}));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{c.archive, "DESC.TXT"}));
    // Needed for the exact set above: where file names are case-sensitive, UP.LHA would still lie
    // beside up.lha in the next round.
    fs::remove(work_ / c.archive);
  }
  // The test counts as skipped when no case at all could run, rather than passing without having
  // checked anything.
  if (auto why = AllCasesLeftOut(std::size(cases))) GTEST_SKIP() << *why;
}

// Level 2 keeps a member's directory apart from its name: sub/FILE_ID.DIZ is another file of the
// upload, not its description (lhasa would not find it under the name alone).
TEST_F(LzhRun, FileIdDizInADirectoryOfTheUploadIsNotItsDescription) {
  const testing_support::ScopedEnvironmentVariable utc("TZ", "UTC");
  const std::string end(1, '\0');
  const struct {
    std::string label, archive;
  } cases[] = {
      {"level 2", LzhLevel2Member({{2, "sub\xFF"}, {1, "FILE_ID.DIZ"}}, kDiz, kNoon19940315) +
                      LzhLevel2Member({{1, "README.TXT"}}, "hello", kNoon19940315) + end},
      {"level 1", LzhLevel1Member("FILE_ID.DIZ", kDiz, DosDate(1994, 3, 15),
                                  {{0x54, std::string(4, '\0')}, {0x02, "sub\xFF"}}) +
                      LzhMember(1, "README.TXT", "hello", DosDate(1994, 3, 15)) + end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(work_ / "NEST.LZH", c.archive);
    // An entry already there shows that a run finding no description keeps the sysop's text and
    // merely adds to it.
    WriteFile(work_ / "DESC.TXT", "NEST.LZH  The sysop's own words\r\n");

    auto result = Run({"NEST.LZH", "DESC.TXT", "/D"});

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("No FILE_ID.DIZ found"), std::string::npos) << result.out;
    // The nested member still counts, hence 2 Files, and both are of one day, so New equals Old.
    // With /D alone there is no size line, and without a description the date line has no DIZ
    // ending.
    EXPECT_EQ(ReadFile(work_ / "DESC.TXT"),
              Crlf({"NEST.LZH  The sysop's own words",
                    kIndent + "| 2 Files - New:03/15/94  Old:03/15/94"}));
  }
}

}  // namespace
