// The header line's columns as board importers read them: the name in 1-12 (14 shown), the size
// from column 14 at the earliest and ending in 21 wherever it fits, the date after two blanks.
#include "driver/listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace driver {
namespace {

TEST(HeaderFields, NoSizeDigitBeforeColumn14AndABlankAfterTheName) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> size;
    std::string expected;  // up to and including the date
  } cases[] = {
      // Up to 8 digits after a name of up to 12 characters: the size ends in column 21.
      {"GAME.ZIP", 568, "GAME.ZIP          568  12-22-26"},
      {"GAME.ZIP", 9'999'999, "GAME.ZIP      9999999  12-22-26"},
      {"GAME.ZIP", 12'345'678, "GAME.ZIP     12345678  12-22-26"},
      {"ABCDEFGH.ZIP", 568, "ABCDEFGH.ZIP      568  12-22-26"},
      {"ABCDEFGH.ZIP", 9'999'999, "ABCDEFGH.ZIP  9999999  12-22-26"},
      {"ABCDEFGH.ZIP", 12'345'678, "ABCDEFGH.ZIP 12345678  12-22-26"},
      {"ABCDEFGHI.ZIP", 568, "ABCDEFGHI.ZIP     568  12-22-26"},
      {"ABCDEFGHI.ZIP", 9'999'999, "ABCDEFGHI.ZIP 9999999  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 568, "ABCDEFGHIJ.ZIP    568  12-22-26"},
      // 9 and 10 digits start in column 14; the rest of the line moves right.
      {"GAME.ZIP", 123'456'789, "GAME.ZIP     123456789  12-22-26"},
      {"GAME.ZIP", 1'234'567'890, "GAME.ZIP     1234567890  12-22-26"},
      {"A", 1'234'567'890, "A            1234567890  12-22-26"},
      {"ABCDEFGH.ZIP", 123'456'789, "ABCDEFGH.ZIP 123456789  12-22-26"},
      {"ABCDEFGH.ZIP", 1'234'567'890, "ABCDEFGH.ZIP 1234567890  12-22-26"},
      // After 13 or 14 characters the size starts in the second column after the name.
      {"ABCDEFGHI.ZIP", 12'345'678, "ABCDEFGHI.ZIP 12345678  12-22-26"},
      {"ABCDEFGHI.ZIP", 123'456'789, "ABCDEFGHI.ZIP 123456789  12-22-26"},
      {"ABCDEFGHI.ZIP", 1'234'567'890, "ABCDEFGHI.ZIP 1234567890  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 9'999'999, "ABCDEFGHIJ.ZIP 9999999  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 12'345'678, "ABCDEFGHIJ.ZIP 12345678  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 123'456'789, "ABCDEFGHIJ.ZIP 123456789  12-22-26"},
      {"ABCDEFGHIJ.ZIP", 1'234'567'890, "ABCDEFGHIJ.ZIP 1234567890  12-22-26"},
      // A longer name is cut to 14; without a size the name is filled to 14.
      {"A_VERY_LONG_NAME.ZIP", 1'234, "A_VERY_LONG_NA   1234  12-22-26"},
      {"A_VERY_LONG_NAME.ZIP", 1'234'567, "A_VERY_LONG_NA 1234567  12-22-26"},
      {"GAME.ZIP", std::nullopt, "GAME.ZIP        12-22-26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + (c.size ? std::to_string(*c.size) : "no size"));
    EXPECT_EQ(HeaderFields(c.name, c.size, "12-22-2026"), c.expected + " ");
  }
}

}  // namespace
}  // namespace driver
