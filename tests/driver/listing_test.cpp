// The header line's columns as board importers read them: the name in 1-12 (14 shown), the size
// from column 14 at the earliest and ending in 21 wherever it fits, the date after two blanks;
// and the text of an upload as a caller's terminal may receive it.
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

TEST(NeutralizedText, ColourKeptOtherSequencesRemovedControlsShownAsUnderscores) {
  const std::string colour = "\x1B[1;33mCOOL GROUP\x1B[0m presents\x1B[m \x1B[;5m";
  const std::string art =
      "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \x9B"
      "2J \x9D\xFE\xFF";
  struct Case {
    std::string label, line, expected;
  } cases[] = {
      // Kept byte for byte.
      {"plain text", "Plain text: 100% free!", "Plain text: 100% free!"},
      {"tab", "Name\tVersion", "Name\tVersion"},
      {"colour", colour, colour},
      {"code page 437 art", art, art},
      // Removed whole.
      {"key reassignment", "\x1B[0;65;\"DEL *.*\";13pSafe", "Safe"},
      {"screen clear", "\x1B[2JAfter", "After"},
      {"cursor moves", "\x1B[10;20HHere\x1B[A\x1B[s\x1B[u", "Here"},
      {"private and colon parameters", "\x1B[?25l\x1B[38:2:255:0:0mRed\x1B[>1m", "Red"},
      {"intermediate byte", "\x1B[1 q\x1B[0 m.", "."},
      {"title to BEL",
       "A\x1B]0;owned\x07"
       "B",
       "AB"},
      {"link to ESC \\", "\x1B]8;;http://x/\x1B\\link\x1B]8;;\x1B\\", "link"},
      {"clipboard write", "\x1B]52;c;ZGVs\x07!", "!"},
      {"DCS, where BEL is no end", "\x1BPq#0\x07;2\x1B\\after", "after"},
      {"SOS, PM, APC", "\x1BXs\x1B\\1\x1B^p\x1B\\2\x1B_a\x1B\\3", "123"},
      {"ESC and one byte",
       "\x1B"
       "cReset\x1B"
       "7\x1B"
       "8\x1B=",
       "Reset"},
      {"ESC and the first byte of a longer one", "\x1B(B.", "B."},
      {"title left open", "Before\x1B]0;never closed \xFE", "Before"},
      {"DCS left open", "Before\x1BP\x07x\x1B", "Before"},
      {"CSI left open", "\x1B[12;", "12;"},
      {"CSI cut by a control byte", "\x1B[1;2\x07x", "1;2_x"},
      {"quote left open", "\x1B[0;\"DEL", "0;\"DEL"},
      // Written as "_".
      {"lone ESC at the end", "End\x1B", "End_"},
      {"ESC before another ESC", "\x1B\x1B[2J", "_"},
      {"ESC before a high byte", "\x1B\xC9", "_\xC9"},
      {"NUL BEL BS FF DEL", std::string("a\0b\ac\bd\fe\x7F", 10), "a_b_c_d_e_"},
      {"line ends inside a text", "x\r\ny\x1Az", "x__y_z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NeutralizedText(c.line), c.expected);
  }
}

}  // namespace
}  // namespace driver
