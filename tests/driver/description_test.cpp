// The header line of the description file: the name and size columns a board's importer reads,
// whatever the size and the name.
#include "driver/description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace driver {
namespace {

std::string Header(const std::string& archive_name, std::int64_t size,
                   const std::string& first_line = "| The first line") {
  RunState state;
  state.ArchiveName = archive_name;
  state.DescriptionLines[0] = first_line;
  state.LineCount = first_line.empty() ? 0 : 1;
  return HeaderLine(state, size, "12-22-2026");
}

TEST(HeaderLine, SizeEndsInColumn21WheneverTheNameLeavesABlank) {
  struct Case {
    std::string name;
    std::int64_t size;
    std::string start;  // the line up to and including the date
  } cases[] = {
      {"DEMO.ZIP", 568, "DEMO.ZIP          568  12-22-26"},
      {"ABCDEFGH.ZIP", 9'999'999, "ABCDEFGH.ZIP  9999999  12-22-26"},
      {"ABCDEFGH.ZIP", 10'000'000, "ABCDEFGH.ZIP 10000000  12-22-26"},
      {"ABCDEFGH.ZIP", 99'999'999, "ABCDEFGH.ZIP 99999999  12-22-26"},
      {"GAME.ZIP", 100'000'000, "GAME.ZIP    100000000  12-22-26"},
      {"GAME.ZIP", 4'294'968'295, "GAME.ZIP   4294968295  12-22-26"},
      // Wider than 21 columns: moved right as little as that needs.
      {"ABCDEFGH.ZIP", 100'000'000, "ABCDEFGH.ZIP 100000000  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 10'000'000, "ABCDEFGHIJ.ZIP 10000000  12-22-26"},
      {"A_VERY_LONG_NAME.ZIP", 12'345'678, "A_VERY_LONG_NA 12345678  12-22-26"},
      // Sizes that fit their 7 columns stay as they always were, even without a blank.
      {"ABCDEFGHIJ.ZIP", 9'999'999, "ABCDEFGHIJ.ZIP9999999  12-22-26"},
      {"A_VERY_LONG_NAME.ZIP", 1234, "A_VERY_LONG_NA   1234  12-22-26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.size));
    EXPECT_EQ(Header(c.name, c.size), c.start + "  The first line");
  }
}

TEST(HeaderLine, NameIsItsLastComponentWithControlCharactersShownAsUnderscores) {
  struct Case {
    std::string archive_name, start;
  } cases[] = {
      {"C:\\UP\\DEMO.ZIP", "DEMO.ZIP          568"},
      {"/SRV/BBS/UP.LOAD/DEMO.ZIP", "DEMO.ZIP          568"},
      {"EVIL\r\nNEXT.ZIP", "EVIL__NEXT.ZIP    568"},
      {"TAB\tBEL\a.ZIP", "TAB_BEL_.ZIP      568"},
      {"MY GAME.ZIP", "MY GAME.ZIP       568"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive_name);
    EXPECT_EQ(Header(c.archive_name, 568), c.start + "  12-22-26  The first line");
  }
  EXPECT_EQ(Header("DEMO.ZIP", 568, ""), "DEMO.ZIP          568  12-22-26 ");
}

}  // namespace
}  // namespace driver
