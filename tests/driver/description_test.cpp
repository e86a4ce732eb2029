// FILE_ID.DIZ lines as read, and the header line of the description file: the archive's name as
// the listing shows it, the first line's text behind the columns, large uploads in whole runs.
#include "driver/description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/byte_builder.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/run_fixture.h"
#include "testing/sparse_file.h"

namespace driver {
namespace {

std::string Header(const std::string& archive_name, std::int64_t size,
                   const std::string& first_line = "| The first line") {
  RunState state;
  state.ArchiveName = archive_name;
  state.ArchivePath = archive_name;
  state.DescriptionLines[0] = first_line;
  state.LineCount = first_line.empty() ? 0 : 1;
  return HeaderLine(state, size, "12-22-2026");
}

TEST(HeaderLine, NameIsItsLastComponentWithControlCharactersShownAsUnderscores) {
  struct Case {
    std::string archive_name, start;
  } cases[] = {
      {"C:\\UP\\DEMO.ZIP", "DEMO.ZIP          568"},
      {"/SRV/BBS/UP.LOAD/DEMO.ZIP", "DEMO.ZIP          568"},
      {"EVIL\r\nNEXT.ZIP", "EVIL__NEXT.ZIP    568"},
      {"TAB\tBEL\a.ZIP", "TAB_BEL_.ZIP      568"},
      {"DEL\x7F.ZIP", "DEL_.ZIP          568"},
      {"MY GAME.ZIP", "MY GAME.ZIP       568"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive_name);
    EXPECT_EQ(Header(c.archive_name, 568), c.start + "  12-22-26  The first line");
  }
  EXPECT_EQ(Header("DEMO.ZIP", 568, ""), "DEMO.ZIP          568  12-22-26 ");
}

// Every line read from FILE_ID.DIZ gets the text rule; CR and LF stay line ends, 1Ah the end.
TEST(ReadDescriptionLines, EachLineAsACallersTerminalMayReceiveIt) {
  testing_support::TempDir dir(true);
  testing_support::WriteFile("FILE_ID.DIZ",
                             "\x1B[1;33mCOOL\x1B[0m \xB0\xB1\r\n"
                             "\x1B[2J\x1B]0;title\aClean\a\n"
                             "\x1B[0;65;\"DEL *.*\";13pEnd\x1B\r\x1A\x1B[2J");
  RunState state;
  ReadDescriptionLines("FILE_ID.DIZ", state);
  ASSERT_EQ(state.LineCount, 3);
  EXPECT_EQ(state.DescriptionLines[0], "| \x1B[1;33mCOOL\x1B[0m \xB0\xB1");
  EXPECT_EQ(state.DescriptionLines[1], "| Clean_");
  EXPECT_EQ(state.DescriptionLines[2], "| End_");
}

// The lines taken are one text: all of it from UTF-8 into code page 437, or none; a
// byte-order mark alone in the first line goes with the conversion, and the 31st line takes
// its place.
TEST(ReadDescriptionLines, AUtf8DescriptionIsTakenIntoCodePage437AsOneText) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string thirty_lines;
  std::vector<std::string> thirty_read;
  std::vector<std::string> thirty_converted;
  for (int i = 1; i <= 30; ++i) {
    thirty_lines += "Caf\xC3\xA9 " + std::to_string(i) + "\r\n";
    thirty_read.push_back("| Caf\xC3\xA9 " + std::to_string(i));
    thirty_converted.push_back("| Caf\x82 " + std::to_string(i));
  }
  std::vector<std::string> kept = {"| " + bom};
  kept.insert(kept.end(), thirty_read.begin(), thirty_read.begin() + 28);
  kept.push_back("| 5 \xE2\x82\xAC");
  struct Case {
    std::string label, diz;
    std::vector<std::string> expected;
  } cases[] = {
      {"accents and box drawing", "Caf\xC3\xA9\r\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n",
       {"| Caf\x82", "| \xC9\xCD\xBB"}},
      {"a character without a form keeps every line", "Caf\xC3\xA9\r\n5 \xE2\x82\xAC\r\n",
       {"| Caf\xC3\xA9", "| 5 \xE2\x82\xAC"}},
      {"code page 437 art that reads as UTF-8 ij", "\xC4\xB3\xC4\xB3\r\n", {"| \xC4\xB3\xC4\xB3"}},
      {"cursor-forward between converted blocks", "\xE2\x96\x88\x1B[2C\xE2\x96\x88\r\n",
       {"| \xDB  \xDB"}},
      {"a mark alone, then 30 lines", bom + "\r\n" + thirty_lines, thirty_converted},
      {"a mark alone, then 30 lines, the 29th without a form",
       bom + "\r\n" + thirty_lines.substr(0, thirty_lines.find("Caf\xC3\xA9 29")) +
           "5 \xE2\x82\xAC\r\n" + thirty_lines.substr(thirty_lines.find("Caf\xC3\xA9 30")),
       kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempDir dir(true);
    testing_support::WriteFile("FILE_ID.DIZ", c.diz);
    RunState state;
    ReadDescriptionLines("FILE_ID.DIZ", state);
    EXPECT_EQ(std::vector<std::string>(state.DescriptionLines.begin(),
                                       state.DescriptionLines.begin() + state.LineCount),
              c.expected);
  }
}

using LargeUploadTest = testing_support::UpdescRunTest;

// kDizZip grown to `size` bytes: a hole between its members and its central directory, which
// ends the file as in any ZIP.
std::vector<testing_support::SparsePiece> DizZipOfSize(std::uint64_t size) {
  const std::string& zip = testing_support::kDizZip;
  const std::size_t directory = zip.find("PK\x01\x02");
  std::string ending = zip.substr(directory);
  const auto moved_to = static_cast<std::uint32_t>(size - ending.size());
  // The end record's +16, the directory's offset.
  ending.replace(ending.size() - 6, 4, testing_support::ByteBuilder().U32(moved_to).str());
  return {{0, zip.substr(0, directory)}, {moved_to, ending}};
}

// Whole runs on uploads whose size has more digits than the name leaves room for.
TEST_F(LargeUploadTest, SizeColumnsOfTheHeaderLine) {
  struct Case {
    std::string name;
    std::uint64_t size;
    std::string columns;  // name and size
  } cases[] = {
      {"GAME.ZIP", 1'234'567'890, "GAME.ZIP     1234567890"},
      {"ABCDEFGHIJ.ZIP", 1'234'567, "ABCDEFGHIJ.ZIP 1234567"},
  };
  StandInWritingDiz("pkunzip", "Packed description\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!testing_support::WriteSparseFile(work_ / c.name, DizZipOfSize(c.size))) {
      GTEST_SKIP() << "the file system here cannot make sparse files";
    }
    const auto result = Run({c.name, "DESC.TXT"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(testing_support::ReadFile(work_ / "DESC.TXT"),
              c.columns + "  " + testing_support::TodayShort() + "  Packed description\r\n");
    std::filesystem::remove(work_ / c.name);
  }
}

}  // namespace
}  // namespace driver
