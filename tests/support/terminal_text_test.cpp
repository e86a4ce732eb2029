// The rule for text bound for a terminal: names and standard-error lines with their controls
// shown as "_", description lines with colour and cursor-forward kept, and UTF-8 descriptions
// taken into code page 437 only where that is sure.
#include "support/terminal_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cp437.h"

namespace support {
namespace {

// Each control byte gives exactly one underscore, so a shown name keeps its length: CR LF becomes
// two. Only the ESC of a sequence is replaced, and its printable rest stays as harmless text: ESC
// [2J shows as _[2J. Bytes from 80h up pass unchanged, since a name may be in code page 437 or in
// UTF-8.
TEST(ShownName, ControlBytesTabAndDeleteBecomeUnderscoresOthersStay) {
  struct Case {
    // A name with a NUL inside has to be built with its length, here 8, because a string made from
    // the bare literal would end at the NUL.
    std::string label, name, expected;
  } cases[] = {
      {"plain", "GAME-1.2.ZIP", "GAME-1.2.ZIP"},
      {"screen clear", "MISSING\x1B[2J.ZIP", "MISSING_[2J.ZIP"},
      {"title to BEL", "X\x1B]0;owned\a.ZIP", "X_]0;owned_.ZIP"},
      {"CR LF, TAB, NUL", std::string("A\r\nB\tC\0D", 8), "A__B_C_D"},
      {"DEL", "DEL\x7F.ZIP", "DEL_.ZIP"},
      {"code page 437 and UTF-8 letters", "\x82T\xC3\xA9.ZIP", "\x82T\xC3\xA9.ZIP"},
  };
  for (const auto& c : cases) {
    // The expectations go on after a failed row, so the label is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ShownName(c.name), c.expected);
  }
}

// The bytes C2h 80h to C2h 9Fh are one control character in UTF-8 and so give one underscore, not
// two. C2h A0h, the no-break space, is just past that range and stays. A byte such as 9Bh without
// C2h before it stays too, as does a C2h that ends the line.
TEST(ErrorLineText, NameRuleAndUtf8C1ControlsAsOneUnderscore) {
  struct Case {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9B"
    // directly followed by 2J would read as \x9B2.
    std::string label, line, expected;
  } cases[] = {
      {"ESC and BEL", "updesc: X\x1B]0;t\a.ZIP: not found", "updesc: X_]0;t_.ZIP: not found"},
      {"UTF-8 CSI and NEL", "A\xC2\x9B" "2J\xC2\x85" "B", "A_2J_B"},
      {"the first and the last UTF-8 C1 control", "A\xC2\x80" "B\xC2\x9F" "C", "A_B_C"},
      {"UTF-8 letters and no-break space stay", "Caf\xC3\xA9\xC2\xA0\xC2\xBF",
       "Caf\xC3\xA9\xC2\xA0\xC2\xBF"},
      {"a lone C2h and raw high bytes stay", "\x9B\x82\xC2", "\x9B\x82\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ErrorLineText(c.line), c.expected);
  }
}

// What is removed depends on how a sequence ends. A complete one goes whole, unless it is a colour
// sequence of digits and semicolons ending in m. A title or DCS left open takes the rest of the
// line with it, but an unfinished CSI loses only ESC and the bracket: ESC [12; leaves 12;. Letters
// in a quoted parameter do not end a sequence, or the D of "DEL *.*" would end the key
// reassignment early and show the rest as text.
TEST(ShownDescriptionLine, ColourKeptOtherSequencesRemovedControlsShownAsUnderscores) {
  // The forms with empty parameters, ESC [m and ESC [;5m, are colour too and must survive
  // unchanged.
  const std::string colour = "\x1B[1;33mCOOL GROUP\x1B[0m presents\x1B[m \x1B[;5m";
  // 9Bh and 9Dh are the one-byte CSI and OSC in eight-bit control sets, but letters of the art
  // here, so 9Bh followed by 2J must not be taken for a screen clear.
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
    EXPECT_EQ(ShownDescriptionLine(c.line), c.expected);
  }
}

// A missing or zero count moves one column. Only the blanks are limited to column 80, not the
// text: after 80 columns the move adds nothing, yet the X behind it is still written. The count of
// twenty nines is more than 64 bits hold, so it must end at the limit and not wrap round.
TEST(ShownDescriptionLine, CursorForwardBecomesBlanksUpToColumn80) {
  // 78 columns leave room for two, so a move of five yields two blanks.
  const std::string seventy_eight(78, '\xDB');
  struct Case {
    std::string label, line, expected;
  } cases[] = {
      {"one", "A\x1B[1CB", "A B"},
      {"five", "A\x1B[5CB", "A     B"},
      {"no count", "A\x1B[CB", "A B"},
      {"zero", "A\x1B[0CB", "A B"},
      {"leading zeros", "A\x1B[005CB", "A     B"},
      {"at the start", "\x1B[3C\xDC", "   \xDC"},
      {"cut at column 80", seventy_eight + "\x1B[5CX", seventy_eight + "  X"},
      {"none past column 80", seventy_eight + "ab\x1B[9CX", seventy_eight + "abX"},
      {"a huge count", "\x1B[99999999999999999999C", std::string(80, ' ')},
      // SGR sequences take no column.
      {"inside colour", "\x1B[1;31mA\x1B[3C\x1B[0mB", "\x1B[1;31mA   \x1B[0mB"},
      {"colour before the cut", "\x1B[33m" + seventy_eight + "\x1B[5C\x1B[0m",
       "\x1B[33m" + seventy_eight + "  \x1B[0m"},
      // No cursor-forward of one parameter: removed as before.
      {"two parameters", "A\x1B[5;3CB", "AB"},
      {"private marker", "A\x1B[?5CB", "AB"},
      {"intermediate byte", "A\x1B[5 CB", "AB"},
      {"cursor back", "A\x1B[5DB", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ShownDescriptionLine(c.line), c.expected);
  }
}

TEST(Cp437FromUtf8, EveryHighByteComesBackFromItsUtf8Form) {
  // The counter is an int because an eight-bit one could never pass FFh, and the loop would not
  // end.
  for (int code = 0; code <= 0xFF; ++code) {
    SCOPED_TRACE(code);
    const std::string byte(1, static_cast<char>(code));
    EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(byte)), byte);
  }
}

// One bad character refuses the whole text: "Caf" before a cut sequence is not returned. The C1
// control U+009B is refused although a byte 9Bh exists, because that byte stands for another
// character in code page 437.
TEST(Cp437FromUtf8, NothingForInvalidUtf8OrACharacterWithoutAForm) {
  struct Case {
    std::string label, text;
  } cases[] = {
      {"a lone continuation byte", "\x80"},
      {"a cut sequence", "Caf\xC3"},
      {"an overlong NUL", "\xC0\x80"},
      {"an overlong three-byte form", "\xE0\x80\x80"},
      {"a surrogate", "\xED\xA0\x80"},
      {"a four-byte form", "\xF0\x9F\x98\x80"},
      {"a C1 control", "\xC2\x9B"},
      {"ij, which code page 437 lacks", "\xC4\xB3"},
      {"the euro sign", "\xE2\x82\xAC"},
      {"the byte-order mark", "\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Cp437FromUtf8(c.text), std::nullopt);
  }
}

// A text that ends inside a character is cut there, whatever bytes follow it in memory.
TEST(Cp437FromUtf8, NothingForACharacterTheEndOfTheTextCuts) {
  // The cuts fall at offsets 4, 7 and 8 of nine bytes, just after C3h, E2h and 95h.
  const std::string bytes = "Caf\xC3\xA9 \xE2\x95\x94";
  struct Case {
    std::string label;
    std::size_t length;
  } cases[] = {
      {"a two-byte form after its lead", 4},
      {"a three-byte form after its lead", 7},
      {"a three-byte form after its second byte", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The view has no terminator, and the byte after its end is the very continuation byte that is
    // wanted. A decoder that read past the length would succeed here and fail the test.
    EXPECT_EQ(Cp437FromUtf8(std::string_view(bytes).substr(0, c.length)), std::nullopt);
  }
  // The uncut text converts, which shows that the cuts alone caused the refusals.
  EXPECT_EQ(Cp437FromUtf8(bytes), "Caf\x82 \xC9");
}

// The lines are judged together: the euro sign in the second line leaves the accent in the first
// as UTF-8 too. The pair C4h B3h is valid UTF-8 for ij but also two line-drawing bytes, and it
// stays because ij has no form in code page 437. A leading mark is dropped only if the rest
// converts, so beside a euro sign it remains.
TEST(InCodePage437, ConvertsOnlyATextThatIsSurelyUtf8) {
  using Lines = std::vector<std::string>;
  const std::string bom(kByteOrderMark);
  struct Case {
    std::string label;
    Lines lines, expected;
  } cases[] = {
      {"accents", {"Caf\xC3\xA9", "na\xC3\xAFve \xC3\x9C"}, {"Caf\x82", "na\x8Bve \x9A"}},
      {"box drawing", {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xE2\x96\x91 \xE2\x96\xA0"},
       {"\xC9\xCD\xBB", "\xB0 \xFE"}},
      {"colour kept for the rule", {"\x1B[31m\xE2\x96\x88\x1B[0m"}, {"\x1B[31m\xDB\x1B[0m"}},
      // Kept as they are.
      {"a character without a form", {"Caf\xC3\xA9", "5 \xE2\x82\xAC"},
       {"Caf\xC3\xA9", "5 \xE2\x82\xAC"}},
      {"code page 437 art that reads as UTF-8 ij", {"\xC4\xB3\xC4\xB3", "\xC4\xC4"},
       {"\xC4\xB3\xC4\xB3", "\xC4\xC4"}},
      {"code page 437 art", {"\xC9\xCD\xCD\xBB", "\xBA \xFE DIZ \xBA"},
       {"\xC9\xCD\xCD\xBB", "\xBA \xFE DIZ \xBA"}},
      {"ASCII alone", {"Plain", "text"}, {"Plain", "text"}},
      {"nothing", {}, {}},
      // The byte-order mark: dropped when the text converts, its line with it when it held only
      // the mark; elsewhere a character without a form.
      {"mark and ASCII", {bom + "Plain", "text"}, {"Plain", "text"}},
      {"mark and accents", {bom + "Caf\xC3\xA9"}, {"Caf\x82"}},
      {"mark alone in its line", {bom, "Caf\xC3\xA9"}, {"Caf\x82"}},
      {"mark and a character without a form", {bom + "5 \xE2\x82\xAC"}, {bom + "5 \xE2\x82\xAC"}},
      {"mark not at the start", {"Caf\xC3\xA9", bom + "x"}, {"Caf\xC3\xA9", bom + "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Whole vectors are compared, so the line count matters: a first line holding only the mark
    // must vanish, not stay as an empty line.
    EXPECT_EQ(InCodePage437(c.lines), c.expected);
  }
}

}  // namespace
}  // namespace support
