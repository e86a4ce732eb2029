// A listing's entries told apart by their header lines and replaced one by one, every other
// byte where it was; and the listings whose entries cannot be told apart, left alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/area_listing_update.h"
#include "driver/listing.h"

namespace driver {
namespace {

const std::string kIndent(31, ' ');

// An empty size means an entry without one, and it must not reach std::stoll, which throws on an
// empty string. The entry is two lines long, so replacing only its header line would leave the old
// bar line behind and fail the comparison.
std::string Entry(std::string_view name, std::string_view size, std::string_view text) {
  std::string header = HeaderFields(name, std::nullopt, "01-02-1994");
  if (!size.empty()) header = HeaderFields(name, std::stoll(std::string(size)), "01-02-1994");
  return header + std::string(text) + "\r\n" + kIndent + "| " + std::string(text) + " 2\r\n";
}

TEST(NameFieldTest, NameBeforeTheSizeAndTheDate) {
  const struct {
    // The rows pin the rules: the name starts in column 1, two blanks stand before the date, and
    // the year has two digits. A name may hold blanks and digits: in "A 12.ZIP          568" the
    // 12 belongs to the name.
    std::string line;
    std::optional<std::string> name;
  } cases[] = {
      {"DEMO.ZIP          568  12-22-26  DEMO 1.0", "DEMO.ZIP"},
      {"MY GAME.ZIP       568  12-22-26  with a blank", "MY GAME.ZIP"},
      {"A 12.ZIP          568  12-22-26 ", "A 12.ZIP"},
      {"MYTOOL-2.0.TAR 12345678  12-22-26", "MYTOOL-2.0.TAR"},
      {"NOSIZE.ZIP      12-22-26 ", "NOSIZE.ZIP"},
      {"DEMO.ZIP          568  12-22-26", "DEMO.ZIP"},
      {kIndent + "| 3 Files - New:03/15/94  Old:12/31/93", std::nullopt},
      {" DEMO.ZIP         568  12-22-26 ", std::nullopt},
      {"=== Games ===", std::nullopt},
      {"DEMO.ZIP          568  12-22-2026", std::nullopt},
      {"DEMO.ZIP          568 12-22-26", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<std::string_view> name = NameFieldOf(c.line);
    EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, c.name);
  }
  // What the header line writes is what is found again.
  for (const std::string name : {"A.ZIP", "MY GAME.ZIP", "FOURTEEN-CHARS", "1994 2.ZIP"}) {
    SCOPED_TRACE(name);
    for (const std::int64_t size : {0, 568, 123456789}) {
      // The result is a view and the header line is a temporary, so both are compared within one
      // expression. A view kept for a later line could point into a string already gone.
      EXPECT_EQ(NameFieldOf(HeaderFields(name, size, "12-22-2026") + "text"), name);
    }
    EXPECT_EQ(NameFieldOf(HeaderFields(name, std::nullopt, "12-22-2026")), name);
  }
}

TEST(UpdatedListingTest, ReplacesEntriesInPlaceAndAppendsTheNewOnes) {
  const std::string a = Entry("A.ZIP", "10", "old a");
  const std::string b = Entry("B.ZIP", "20", "old b");
  const std::string c = Entry("C.ZIP", "30", "old c");
  // Longer than the entry it replaces, by two size digits and by a line without a bar, so the text
  // behind it has to move and not be overwritten.
  const std::string new_b = Entry("B.ZIP", "2000", "new b") + kIndent + "\r\n";
  const std::string new_d = Entry("D.ZIP", "40", "new d");
  // The first line ends in a lone LF, which must not turn into CR LF. It also ends the entry above
  // it, so the indented bar line belongs to no entry and has to survive when B.ZIP is replaced.
  const std::string foreign = "-- sysop's note --\n" + kIndent + "| not under a header\r\n";
  const struct {
    std::string label;
    std::string old;
    // Their order counts only for what is appended. With D.ZIP given before b.zip, b.zip still
    // takes the place of B.ZIP, matched without regard to case, and D.ZIP goes to the end.
    std::vector<NewEntry> entries;
    std::string expected;
  } cases[] = {
      {"one replaced amid foreign text", foreign + a + b + foreign + c, {{"B.ZIP", new_b}},
       foreign + a + new_b + foreign + c},
      {"replaced and appended in order", a + b + c, {{"D.ZIP", new_d}, {"b.zip", new_b}},
       a + new_b + c + new_d},
      {"to a missing listing", "", {{"D.ZIP", new_d}, {"B.ZIP", new_b}}, new_d + new_b},
      {"appended after a last line without its end", a + "the end", {{"D.ZIP", new_d}},
       a + "the end\r\n" + new_d},
      {"appended at the end-of-data mark", a + "\x1A\x1A", {{"D.ZIP", new_d}}, a + new_d},
      {"the mark kept when nothing is appended", a + b + "\x1A", {{"B.ZIP", new_b}},
       a + new_b + "\x1A"},
      {"an entry whose last line has no end", a + b.substr(0, b.size() - 2), {{"B.ZIP", new_b}},
       a + new_b},
      {"the same entry again", a + b, {{"B.ZIP", b}}, a + b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    const std::optional<std::string> updated = UpdatedListing(c.old, c.entries, why);
    // Reading an empty optional is undefined, so a refusal has to end the test here, with its
    // reason shown.
    ASSERT_TRUE(updated) << why;
    EXPECT_EQ(*updated, c.expected);
  }
}

TEST(UpdatedListingTest, LeavesAListingWhoseEntriesCannotBeToldApart) {
  const std::string a = Entry("A.ZIP", "10", "old a");
  const std::string new_a = Entry("A.ZIP", "11", "new a");
  const struct {
    std::string label;
    std::string old;
    std::vector<NewEntry> entries;
    std::string why;
  } cases[] = {
      {"text but no entry", "Dear sysop,\r\nthis is a letter.\r\n", {{"A.ZIP", new_a}},
       "it holds text but no entry of a listing"},
      {"two entries of one name", a + "--\r\n" + a, {{"A.ZIP", new_a}},
       "it holds more than one entry of A.ZIP, which cannot be told apart"},
      {"two files of one name", a, {{"up/A.ZIP", new_a}, {"old/A.ZIP", new_a}},
       "up/A.ZIP and old/A.ZIP would both be listed as A.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    // A refusal is an empty result plus a reason in why. The reason is compared word for word, so
    // a change of wording has to be made in the table too.
    EXPECT_FALSE(UpdatedListing(c.old, c.entries, why));
    EXPECT_EQ(why, c.why);
  }
  // Blank lines are no text, and two entries of a name no file has do not matter.
  std::string why;
  EXPECT_TRUE(UpdatedListing("\r\n  \r\n", {{"A.ZIP", new_a}}, why));
  // A.ZIP stands twice in the old listing, but only C.ZIP is to be written, so nothing has to be
  // chosen between the two.
  EXPECT_TRUE(UpdatedListing(a + a, {{"C.ZIP", Entry("C.ZIP", "30", "c")}}, why));
}

}  // namespace
}  // namespace driver
