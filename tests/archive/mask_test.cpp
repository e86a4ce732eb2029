// The mask test that selects members.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive.h"

namespace archive {
namespace {

// Runs MaskMatch over a table of masks and names and compares each answer with the expected one.
// The rows pin down how case, wildcards, long names, directory parts and further full stops count.
TEST(MaskMatch, ComparesPatternsPlaceByPlace) {
  // A name part counts for eight characters, so ABCDEFGH.TXT takes ABCDEFGHXYZ.TXT. "?" needs a
  // character to stand for, and "*" alone does not reach past the full stop.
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
      {"MY.LONGER.ZIP", "MY.LONG.NAME.ZIP", true},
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
