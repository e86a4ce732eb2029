// The two wildcard rules: 8.3 patterns of a member mask, and whole names of the directory search.
#include "support/wildcards.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

// "·" stands for a 00h byte.
std::string Shown(const NamePattern& pattern) {
  std::string shown;
  for (char c : pattern) shown += c == '\0' ? std::string("·") : std::string(1, c);
  return shown;
}

// The form is eight name bytes, a dot and three extension bytes, unused places being 00h. A star
// fills the rest of its part, so the X of "*X.TXT" is dropped. Nothing before a leading dot means
// eight stars, yet an empty text gives only 00h bytes. A second dot ends the extension, and a
// directory is not split off: "DOCS/FILE_ID.DIZ" is cut to "DOCS/FIL".
TEST(NamePattern, BuildsTheFixedForm) {
  struct Case {
    std::string text, pattern;
  } cases[] = {
      {"*.*", "********.***"},      {"FILE_ID.DIZ", "FILE_ID·.DIZ"},
      {"README", "README··.···"},   {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT"},
      {"X.Y.Z", "X·······.Y··"},    {".PROFILE", "********.PRO"},
      {".AB", "********.AB·"},      {"A*.T?T", "A*******.T?T"},
      {"", "········.···"},         {"*", "********.···"},
      {"ABCDEFGH", "ABCDEFGH.···"}, {"A.LONGEXT", "A·······.LON"},
      {"A..B", "A·······.···"},     {"A.*B", "A·······.***"},
      {"*X.TXT", "********.TXT"},   {"DOCS/FILE_ID.DIZ", "DOCS/FIL.DIZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shown(NamePatternOf(c.text)), c.pattern);
  }
}

// The pattern must cover the whole name. A star may have to reach past an earlier match: for "A*B"
// and "AxBxB" it takes "xBx". A question mark needs exactly one character, so "?.TXT" refuses
// ".txt", but "*.*" accepts "README" although it has no dot.
TEST(WildcardMatchTest, StarAndQuestionMarkIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"*.ZIP", "demo.zip", true},
      {"*.ZIP", "demo.zip.bak", false},
      {"MY.LONGER.ZIP", "my.long.name.zip", false},
      {"X.Y", "X.Y.Z", false},
      {"?.TXT", "a.txt", true},
      {"?.TXT", "ab.txt", false},
      {"?.TXT", ".txt", false},
      {"FILE_ID.DIZ", "file_id.diz", true},
      {"FILE_ID.DIZ", "FILE_ID.DIZ2", false},
      {"A*B", "AxxB", true},
      {"A*B", "AxBxB", true},
      {"A*B", "AxxBc", false},
      {"*", "anything", true},
      {"*A*", "bab", true},
      {"a?c", "ABC", true},
      {"abc", "abd", false},
      {"\x8E*", "\x84x", true},
      {"\x84*", "\x8Ex", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace support
