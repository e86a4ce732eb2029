// 8.3 name patterns and the mask test that selects members.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive.h"
#include "archive/name_pattern.h"

namespace archive {
namespace {

// "·" stands for a 00h byte.
std::string Shown(const NamePattern& pattern) {
  std::string shown;
  for (char c : pattern) shown += c == '\0' ? std::string("·") : std::string(1, c);
  return shown;
}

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

TEST(MaskMatch, ComparesPatternsPlaceByPlace) {
  struct Case {
    std::string mask, name;
    bool match;
  } cases[] = {
      {"*.*", "FILE_ID.DIZ", true},
      {"*.*", "README", true},
      {"*.*", "file", true},
      {"FILE_ID.DIZ", "FILE_ID.DIZ", true},
      {"FILE_ID.DIZ", "file_id.diz", false},
      {"*.DIZ", "ABCDEFGHIJK.DIZ", true},
      {"*.DIZ", "FILE_ID.TXT", false},
      {"A?.TXT", "A.TXT", false},
      {"A?.TXT", "AB.TXT", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"????????.???", "ABCDEFGH.TXT", true},
      {"????????.???", "ABCDEFG.TXT", false},
      {"????????.???", "ABCDEFGH.TX", false},
      {"ABCDEFGH.TXT", "ABCDEFGHXYZ.TXT", true},
      {"FILE_ID.DIZ", "DOCS/FILE_ID.DIZ", false},
      {"DOCS/FIL.DIZ", "DOCS/FILE_ID.DIZ", true},
      {"?", "", false},
      {"", "", true},
      {"", "A", false},
      {"*.*", "", true},
      {"X.Y", "X.Y.Z", true},
      {"A?C.TXT", "A?C.TXT", true},
      {"ABC.TXT", "A?C.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask + " / " + c.name);
    EXPECT_EQ(MaskMatch(c.mask, c.name), c.match);
  }
}

}  // namespace
}  // namespace archive
