// The text and number rules: exact bytes of every result and the error number of every refusal.
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/errors.h"
#include "testing/expect.h"

namespace support {
namespace {

using namespace std::string_literals;
using testing_support::ExpectRunTimeError;

// `blanks` blanks followed by `text`.
std::string Padded(std::size_t blanks, const std::string& text) {
  return std::string(blanks, ' ') + text;
}

// Reduces a comparison result to -1, 0 or 1, so the tests fix only its sign and not its size: -7
// gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// One refusal to provoke. The call is kept as a function so that it runs inside ExpectRunTimeError
// and not while the table is being built; number and place are what the raised error must carry.
struct ErrorCase {
  const char* label;
  std::function<void()> call;
  int number;
  Place place;
};

// Runs the cases in table order. The label goes into the trace because the calls share this one
// check, so a failure's line number alone would not tell which case it was.
void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectRunTimeError({c.number, c.place}, c.call);
  }
}

// A result that fits is filled with blanks on the left to the mask's width, 10 or 7 characters.
// One that does not fit is written in full behind a percent sign, so it comes out longer than the
// mask and no digit is lost.
TEST(FormatMaskedTest, BothMasksRightAlignOrOverflowWithPercent) {
  struct Case {
    std::int64_t value;
    std::string grouped;  // "##,###,###"
    std::string plain;    // "#######"
  };
  // The minus sign uses up a position: -1234567 has 8 characters and overflows the 7 of the plain
  // mask, while "-1,234,567" exactly fills the 10 of the grouped one. The commas count as well, so
  // 99999999 is the last positive value to fit there. The smallest 64-bit value is included
  // because its magnitude has no positive std::int64_t, so a plain negation would overflow.
  const std::vector<Case> cases = {
      {0, Padded(9, "0"), Padded(6, "0")},
      {1234, Padded(5, "1,234"), Padded(3, "1234")},
      {1234567, Padded(1, "1,234,567"), "1234567"},
      {9999999, Padded(1, "9,999,999"), "9999999"},
      {10000000, "10,000,000", "%10000000"},
      {99999999, "99,999,999", "%99999999"},
      {100000000, "%100,000,000", "%100000000"},
      {123456789, "%123,456,789", "%123456789"},
      {2147483647, "%2,147,483,647", "%2147483647"},
      {3000000000, "%3,000,000,000", "%3000000000"},
      {-1234, Padded(4, "-1,234"), Padded(2, "-1234")},
      {-1234567, "-1,234,567", "%-1234567"},
      {-12345678, "%-12,345,678", "%-12345678"},
      {-2147483648LL, "%-2,147,483,648", "%-2147483648"},
      {std::numeric_limits<std::int64_t>::min(), "%-9,223,372,036,854,775,808",
       "%-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatMasked("##,###,###", c.value), c.grouped);
    EXPECT_EQ(FormatMasked("#######", c.value), c.plain);
  }
}

// An overflowed result starts with the percent sign, not a blank, so trimming finds nothing to
// remove. The fitting 1234 loses its 5 blanks of padding.
TEST(FormatMaskedTest, TrimmingAnOverflowedResultLeavesIt) {
  EXPECT_EQ(TrimLeft(FormatMasked("#######", 10000000)), "%10000000");
  EXPECT_EQ(TrimLeft(FormatMasked("##,###,###", 1234)), "1,234");
}

// Zero and positive numbers carry a blank where the minus sign would stand, so 5 gives two
// characters, just as -5 does. The value 3000000000 shows that numbers beyond 32 bits keep their
// digits.
TEST(NumberTextTest, SignPositionThenDigits) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {5, " 5"},
      {0, " 0"},
      {1994, " 1994"},
      {-5, "-5"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {3000000000, " 3000000000"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(NumberText(value), expected);
  }
}

// Tabs and NUL bytes are not blanks; they also stop the trimming, so blanks behind them stay. From
// " \t " the left trim takes one blank and leaves "\t ".
TEST(TrimTest, OnlyByte32IsABlank) {
  struct Case {
    std::string text, left, right, both;
  };
  // The s suffix on the NUL cases keeps all their bytes; a plain literal converted to std::string
  // would end at the first NUL, and " \0 " would shrink to a single blank.
  const std::vector<Case> cases = {
      {"  ab  ", "ab  ", "  ab", "ab"},
      {"a b", "a b", "a b", "a b"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\tab ", "\tab ", "\tab", "\tab"},
      {" ab\t", "ab\t", " ab\t", "ab\t"},
      {" \t ", "\t ", " \t", "\t"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
    EXPECT_EQ(Trim(c.text), c.both);
  }
}

TEST(UpperCaseTest, AsciiAndSevenCodePageLettersOnly) {
  const std::vector<std::pair<unsigned, unsigned>> letters = {
      {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
      {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80},
  };
  // The counter is an unsigned int because an unsigned char would wrap from 255 to 0 and the loop
  // would not end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // A byte maps to itself unless a rule below changes it. This also checks that capitals such as
    // 0x8E stay put and that no other code-page byte is folded.
    unsigned expected = byte;
    if (byte >= 'a' && byte <= 'z') expected = byte - 'a' + 'A';
    for (const auto& [lower, upper] : letters) {
      if (byte == lower) expected = upper;
    }
    EXPECT_EQ(UpperByte(static_cast<unsigned char>(byte)), expected);
    // The same byte as a one-character text must agree with UpperByte, with 00h and the bytes
    // above 7Fh included.
    EXPECT_EQ(UpperCase(std::string(1, static_cast<char>(byte))),
              std::string(1, static_cast<char>(expected)));
  }
}

TEST(UpperCaseTest, WholeTextKeepsLengthAndOtherBytes) {
  EXPECT_EQ(UpperCase("file_id.diz"), "FILE_ID.DIZ");
  EXPECT_EQ(UpperCase("\x91\x92\x84"), "\x91\x92\x8E");  // ae stays lower case
  // The NUL does not end the conversion, since the b behind it is still raised; A0h is not among
  // the seven letters and stays.
  EXPECT_EQ(UpperCase("a\0b\xA0"s), "A\0B\xA0"s);
  EXPECT_EQ(UpperCase(""), "");
}

// The comparison folds as UpperCase does, code-page letters included.
TEST(SameIgnoringCaseTest, FoldsAsUpperCase) {
  struct Case {
    std::string left, right;
    bool same;
  };
  // Both sides are folded, so either may hold the small letter. A text that is only the beginning
  // of the other differs from it, and 91h and 92h stay distinct because UpperCase does not pair
  // them.
  const std::vector<Case> cases = {
      {"file_id.diz", "FILE_ID.DIZ", true}, {"File_Id.Diz", "FILE_ID.DIZ", true},
      {"FILE_ID.DI", "FILE_ID.DIZ", false}, {"FILE-ID.DIZ", "FILE_ID.DIZ", false},
      {"\x84ND", "\x8End", true},           {"\x91", "\x92", false},
      {"a\0"s, "A\0"s, true},               {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.left + "' vs '" + c.right + "'");
    EXPECT_EQ(SameIgnoringCase(c.left, c.right), c.same);
  }
}

// Positions count from 1. The number of bytes replaced is the smallest of the count, the source
// length and what is left of the variable from the start on. For "abcdef" with start 5, count 3
// and "/A:" that is min(3, 3, 2) = 2, giving "abcd/A".
TEST(OverwriteTest, ReplacesInPlaceWithoutChangingLength) {
  struct Case {
    const char* label;
    std::string variable;
    int start, count;
    std::string source, expected;
  };
  const std::vector<Case> cases = {
      {"last two bytes", "abcdef", 5, 3, "/A:", "abcd/A"},
      {"start past end", "abcdef", 7, 3, "/A:", "abcdef"},
      {"count zero", "abcdef", 1, 0, "xyz", "abcdef"},
      {"empty source", "abcdef", 2, 10, "", "abcdef"},
      {"count limits", "abcdef", 2, 2, "xyz", "axydef"},
      {"source limits", "abcdef", 2, 10, "xy", "axydef"},
      {"whole variable", "abcdef", 1, 6, "uvwxyz12", "uvwxyz"},
      {"empty variable", "", 1, 1, "x", ""},
  };
  // The case is copied because Overwrite changes its first argument in place and the table is
  // const.
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    Overwrite(c.variable, c.start, c.count, c.source);
    EXPECT_EQ(c.variable, c.expected);
  }
}

// The text is scanned once from left to right and what remains is not scanned again: "aabb" loses
// its middle "ab", and the "ab" that then closes up stays. An empty pattern removes nothing.
TEST(RemoveAllTest, OnePassOfNonOverlappingOccurrences) {
  struct Case {
    std::string text, pattern, expected;
  };
  const std::vector<Case> cases = {
      {"/D /U", "/D", " /U"}, {"/d /U", "/D", "/d /U"},  // case matters
      {"aaa", "aa", "a"},     {"aabb", "ab", "ab"},  // the occurrence formed by the removal stays
      {"abab", "ab", ""},     {"xyz", "q", "xyz"},      {"abc", "", "abc"},
      {"", "a", ""},          {"ab", "abc", "ab"},      {"a\x80\x80z", "\x80", "az"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " without " + c.pattern);
    EXPECT_EQ(RemoveAll(c.text, c.pattern), c.expected);
  }
}

// Results count from 1, also when the search starts later, and 0 means not found. An empty text
// gives 0 even for an empty pattern, as does a start past the end; only after that does an empty
// pattern match at the start itself, so 3 in "abc" gives 3 but 4 gives 0.
TEST(FindFromTest, ChecksInOrderThenSearches) {
  struct Case {
    int start;
    std::string text, pattern;
    int expected;
  };
  const std::vector<Case> cases = {
      {1, "", "", 0},         {1, "", "a", 0},        {3, "abc", "", 3},
      {4, "abc", "", 0},      {1, "abcabc", "bc", 2}, {3, "abcabc", "bc", 5},
      {5, "abcabc", "bc", 5}, {6, "abcabc", "bc", 0}, {1, "abc", "B", 0},
      {1, "ab", "abc", 0},    {100, "abc", "a", 0},   {1, "aaaa", "aa", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " '" + c.text + "' '" + c.pattern + "'");
    EXPECT_EQ(FindFrom(c.start, c.text, c.pattern), c.expected);
  }
}

// The result has exactly the given width: "DEMO.ZIP" gets 14 - 8 = 6 blanks, while 16 letters lose
// their last two. A tab counts as one byte and is not expanded.
TEST(PadRightTest, BlanksOrCutToExactWidth) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"DEMO.ZIP", 14, "DEMO.ZIP      "},
      {"ABCDEFGHIJKLMNOP", 14, "ABCDEFGHIJKLMN"},
      {"ABCDEFGHIJKLMN", 14, "ABCDEFGHIJKLMN"},
      {"DEMO.ZIP", 0, ""},
      {"", 0, ""},
      {"", 3, "   "},
      {"A\t", 4, "A\t  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "' to " + std::to_string(c.width));
    EXPECT_EQ(PadRight(c.text, c.width), c.expected);
  }
}

TEST(PartsTest, LeftRightAndMid) {
  struct Case {
    const char* label;
    std::string result, expected;
  };
  // The parts are computed while this table is built, so an error raised by one of them would end
  // the test before any label is traced. MidPart counts from 1: start 2 with n 2 takes "bc" from
  // "abcd", and a start past the end gives an empty text instead of an error.
  const std::vector<Case> cases = {
      {"LeftPart 0", LeftPart("abc", 0), ""},
      {"LeftPart 2", LeftPart("abc", 2), "ab"},
      {"LeftPart past end", LeftPart("abc", 5), "abc"},
      {"RightPart 0", RightPart("abc", 0), ""},
      {"RightPart 2", RightPart("abc", 2), "bc"},
      {"RightPart past end", RightPart("ab", 5), "ab"},
      {"MidPart to end", MidPart("abcd", 2), "bcd"},
      {"MidPart from last", MidPart("abcd", 4), "d"},
      {"MidPart past end", MidPart("ab", 3), ""},
      {"MidPart with n", MidPart("abcd", 2, 2), "bc"},
      {"MidPart n past end", MidPart("abcd", 3, 10), "cd"},
      {"MidPart n 0", MidPart("abcd", 2, 0), ""},
      {"MidPart with n past end", MidPart("ab", 5, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(CharactersTest, CodesTextsAndRepeats) {
  EXPECT_EQ(CharCode("A"), 65);
  // Only the first byte counts, and it is read as unsigned: FFh gives 255, not -1.
  EXPECT_EQ(CharCode("\xFFz"), 255);
  EXPECT_EQ(CharCode("\0"s), 0);
  EXPECT_EQ(CharText(0), "\0"s);
  EXPECT_EQ(CharText(254), "\xFE");
  EXPECT_EQ(RepeatChar(3, 'x'), "xxx");
  EXPECT_EQ(RepeatChar(0, 'x'), "");
  EXPECT_EQ(RepeatChar(2, 0), "\0\0"s);
  // 32750 is the longest repeat accepted; TextErrorsTest has 32751 refused with error 15.
  EXPECT_EQ(RepeatChar(32750, 255), std::string(32750, '\xFF'));
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(31), std::string(31, ' '));
  EXPECT_EQ(Blanks(32750).size(), 32750u);
}

// The first differing byte decides before length does, so "abd" follows "abcz". Bytes compare as
// unsigned; with signed characters 80h would be negative and sort before 7Fh.
TEST(CompareTextTest, UnsignedBytesThenPrefixFirst) {
  struct Case {
    std::string left, right;
    int sign;
  };
  const std::vector<Case> cases = {
      {"", "", 0},        {"abc", "abc", 0},   {"ab", "abc", -1},    {"abc", "ab", 1},
      {"", "a", -1},      {"\x80", "\x7F", 1}, {"\x7F", "\x80", -1}, {"\xFF", "\0"s, 1},
      {"abd", "abcz", 1}, {"a\0"s, "a", 1},    {"ABC", "abc", -1},   {"19940101", "19931231", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.left + "' vs '" + c.right + "'");
    EXPECT_EQ(Sign(CompareText(c.left, c.right)), c.sign);
  }
}

TEST(JoinTest, UpToTheTextLimit) {
  EXPECT_EQ(Join("ab", "cd"), "abcd");
  EXPECT_EQ(Join("", ""), "");
  // Two halves reach the limit exactly only while it is even; with an odd limit the division would
  // drop one and the size check below would fail.
  const std::string half(kMaxTextLength / 2, 'x');
  EXPECT_EQ(Join(half, half).size(), kMaxTextLength);
}

// The low byte comes first: 34h 12h is 0x34 + 0x12 * 256 = 0x1234. The top bit makes the value
// negative, so 00h 80h is -32768. Bytes beyond the two or four needed are ignored, but too few are
// an error.
TEST(BytesTest, LittleEndianTwosComplement) {
  EXPECT_EQ(Int16FromBytes("\x34\x12"), 0x1234);
  EXPECT_EQ(Int16FromBytes("\xFF\xFF"), -1);
  EXPECT_EQ(Int16FromBytes("\x00\x80"s), -32768);
  EXPECT_EQ(Int16FromBytes("\x01\x00\x99"s), 1);
  EXPECT_EQ(Int32FromBytes("\x78\x56\x34\x12"), 0x12345678);
  EXPECT_EQ(Int32FromBytes("\xFF\xFF\xFF\xFF"), -1);
  EXPECT_EQ(Int32FromBytes("\0\0\0\x80"s), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Int32FromBytes("\x01\0\0\0\xFF"s), 1);
  EXPECT_EQ(BytesFromInt16(0), "\0\0"s);
  EXPECT_EQ(BytesFromInt16(0x1234), "\x34\x12");
  EXPECT_EQ(BytesFromInt16(-1), "\xFF\xFF");
  EXPECT_EQ(BytesFromInt16(-32768), "\x00\x80"s);
  // The round trip covers both ends of the range and the places where the high byte changes: 255
  // is FFh 00h, 256 is 00h 01h and -256 is 00h FFh.
  for (int value : {-32768, -256, -1, 0, 1, 255, 256, 32767}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Int16FromBytes(BytesFromInt16(static_cast<std::int16_t>(value))), value);
  }
}

// Error 5 stands for an argument out of range and 15 for a result that would be too long. Blanks
// gives 15 for a negative count too, where RepeatChar gives 5. FindFrom refuses start 0 even for
// an empty text, so the start is checked before the empty text can return 0.
TEST(TextErrorsTest, InvalidArgumentsAndOverlongResults) {
  const std::string text = "abc";
  std::string variable = "abcdef";
  const std::string half(kMaxTextLength / 2, 'x');
  ExpectErrors({
      {"Overwrite start 0", [&] { Overwrite(variable, 0, 1, "x"); }, 5, Place::kOverwrite},
      {"Overwrite count -1", [&] { Overwrite(variable, 1, -1, "x"); }, 5, Place::kOverwrite},
      {"FindFrom start 0", [&] { FindFrom(0, text, "a"); }, 5, Place::kFindFrom},
      {"FindFrom start 0, empty text", [] { FindFrom(0, "", ""); }, 5, Place::kFindFrom},
      {"FindFrom start -1", [&] { FindFrom(-1, text, ""); }, 5, Place::kFindFrom},
      {"LeftPart -1", [&] { LeftPart(text, -1); }, 5, Place::kLeftPart},
      {"RightPart -1", [&] { RightPart(text, -1); }, 5, Place::kRightPart},
      {"MidPart start 0", [&] { MidPart(text, 0); }, 5, Place::kMidPart},
      {"MidPart start 0 with n", [&] { MidPart(text, 0, 1); }, 5, Place::kMidPart},
      {"MidPart n -1", [&] { MidPart(text, 1, -1); }, 5, Place::kMidPart},
      {"CharCode empty", [] { CharCode(""); }, 5, Place::kCharCode},
      {"CharText -1", [] { CharText(-1); }, 5, Place::kCharText},
      {"CharText 256", [] { CharText(256); }, 5, Place::kCharText},
      {"RepeatChar count -1", [] { RepeatChar(-1, 65); }, 5, Place::kRepeatChar},
      {"RepeatChar code 256", [] { RepeatChar(1, 256); }, 5, Place::kRepeatChar},
      {"RepeatChar code -1", [] { RepeatChar(1, -1); }, 5, Place::kRepeatChar},
      {"RepeatChar 32751", [] { RepeatChar(32751, 65); }, 15, Place::kRepeatChar},
      {"Blanks 32751", [] { Blanks(32751); }, 15, Place::kBlanks},
      {"Blanks -1", [] { Blanks(-1); }, 15, Place::kBlanks},
      {"PadRight -1", [&] { PadRight(text, -1); }, 5, Place::kPadRight},
      {"Join 32751", [&] { Join(half, half + "x"); }, 15, Place::kJoin},
      {"Int16FromBytes empty", [] { Int16FromBytes(""); }, 5, Place::kInt16FromBytes},
      {"Int16FromBytes 1 byte", [] { Int16FromBytes("\x01"); }, 5, Place::kInt16FromBytes},
      {"Int32FromBytes 3 bytes", [] { Int32FromBytes("\x01\x02\x03"); }, 5, Place::kInt32FromBytes},
  });
}

// The local date as MM-DD-YYYY, computed here through strftime.
std::string LocalDate() {
  // The pointer from std::localtime refers to storage that later calls may overwrite, so it is
  // used at once. Ten characters and the closing NUL fit easily into the 32 bytes.
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

TEST(TodayTextTest, LocalDateAsMonthDayYear) {
  const std::string before = LocalDate();
  const std::string today = TodayText();
  const std::string after = LocalDate();
  // This has to stop the test on failure, because the lines below index positions 2 and 5.
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[2], '-');
  EXPECT_EQ(today[5], '-');
  // Midnight may pass between the readings.
  EXPECT_TRUE(today == before || today == after) << today << " vs " << before;
}

}  // namespace
}  // namespace support
