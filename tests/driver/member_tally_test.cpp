// The member tally both surveys count with: names as the archivers write them at the top level,
// and dates kept as dates, ordered and shown in the date line's range.
#include "driver/member_tally.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/listing.h"

namespace driver {
namespace {

TEST(TopLevelName, TakesAwayWhatTheArchiversDoNotWrite) {
  const struct {
    std::string name;
    bool backslash_separates;
    std::optional<std::string> top;
  } cases[] = {
      {"FILE_ID.DIZ", false, "FILE_ID.DIZ"},
      {"./FILE_ID.DIZ", false, "FILE_ID.DIZ"},
      {"/FILE_ID.DIZ", false, "FILE_ID.DIZ"},
      {".//./FILE_ID.DIZ", false, "FILE_ID.DIZ"},
      {"sub/../FILE_ID.DIZ", false, "FILE_ID.DIZ"},
      {"a/b/../../file_id.diz", false, "file_id.diz"},
      {"FILE_ID.DIZ/", false, "FILE_ID.DIZ"},
      {"FILE_ID.DIZ/.", false, "FILE_ID.DIZ"},
      {"sub/FILE_ID.DIZ", false, std::nullopt},
      {"../FILE_ID.DIZ", false, std::nullopt},
      {"sub/../../FILE_ID.DIZ", false, std::nullopt},
      {"FILE_ID.DIZ/..", false, std::nullopt},
      {"", false, std::nullopt},
      {"./", false, std::nullopt},
      {".\\FILE_ID.DIZ", false, ".\\FILE_ID.DIZ"},
      {".\\FILE_ID.DIZ", true, "FILE_ID.DIZ"},
      {"sub\\..\\FILE_ID.DIZ", true, "FILE_ID.DIZ"},
      {"sub\\FILE_ID.DIZ", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.backslash_separates ? ", \\ separates" : ""));
    const std::optional<std::string_view> top = TopLevelName(c.name, c.backslash_separates);
    EXPECT_EQ(top ? std::optional<std::string>(*top) : std::nullopt, c.top);
  }
}

// Only a name at the top level, behind nothing but "./", is handed to an archiver as stored:
// every other path there would be read by one archiver or another as an option or a place.
TEST(HandedAsStored, OnlyTheNameItselfOrBehindTheCurrentDirectory) {
  const struct {
    std::string name;
    bool backslash_separates;
    bool handed;
  } cases[] = {
      {"FILE_ID.DIZ", false, true},
      {"file_id.diz", false, true},
      {"./FILE_ID.DIZ", false, true},
      {"././FILE_ID.DIZ", false, true},
      {".\\FILE_ID.DIZ", true, true},
      {"/FILE_ID.DIZ", false, false},
      {".//FILE_ID.DIZ", false, false},
      {"FILE_ID.DIZ/", false, false},
      {"sub/../FILE_ID.DIZ", false, false},
      {"-d/../FILE_ID.DIZ", false, false},
      {"--use-compress-program=sh/../FILE_ID.DIZ", false, false},
      {"sub\\..\\FILE_ID.DIZ", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.backslash_separates ? ", \\ separates" : ""));
    EXPECT_EQ(HandedAsStored(c.name, c.backslash_separates), c.handed);
  }
}

// Dates as headers and libarchive give them, unchecked: a month or day of 0, 31 February, years
// a Unix time puts before 1980 or past 9999 (those past four digits order and show as 9999,
// those before year 0 as 0), and a time localtime cannot take (0-0-0).
TEST(MemberTally, OrdersAndShowsEveryDateAHeaderCanGive) {
  using support::CalendarDate;
  const struct {
    std::string label;
    std::vector<CalendarDate> dates;
    std::string newest, oldest;
  } cases[] = {
      {"none", {}, "/", "/"},
      {"one", {{1991, 12, 31}}, "12/31/91", "12/31/91"},
      {"four-digit years order", {{1999, 6, 15}, {2003, 2, 1}}, "02/01/03", "06/15/99"},
      {"month and day 0 sort first", {{1991, 12, 31}, {1980, 0, 0}, {1980, 1, 1}}, "12/31/91",
       "00/00/80"},
      {"months past 12, days past the month's", {{1991, 2, 31}, {1991, 15, 1}}, "15/01/91",
       "02/31/91"},
      {"Unix times before 1980", {{1970, 1, 1}, {1653, 2, 10}}, "01/01/70", "02/10/53"},
      {"years past four digits are 9999",
       {{11476, 8, 15}, {9999, 12, 31}, {31690708, 7, 5}},
       "12/31/99",
       "07/05/99"},
      {"years before 0 are 0", {{-1, 12, 31}, {0, 1, 1}}, "12/31/00", "01/01/00"},
      {"a time localtime cannot take", {{0, 0, 0}, {2004, 7, 8}}, "07/08/04", "00/00/00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunState state;
    MemberTally tally(state);
    std::uint64_t key = 0;
    for (const CalendarDate& date : c.dates) {
      tally.Count(1);
      if (tally.NewDate(++key)) tally.TakeDate(date);
    }
    EXPECT_EQ(DateLineText(state.MemberCount, state.NewestDate, state.OldestDate, false),
              "| " + std::to_string(c.dates.size()) + (c.dates.size() == 1 ? " File" : " Files") +
                  " - New:" + c.newest + "  Old:" + c.oldest);
  }
}

// A date is made only where its stored field differs from the member before's; the total stops
// at the largest value rather than wrap.
TEST(MemberTally, MakesEachRunOfOneStoredDateOnceAndNeverWrapsTheTotal) {
  RunState state;
  MemberTally tally(state);
  std::vector<std::uint64_t> made;
  for (const std::uint64_t key : {7u, 7u, 9u, 9u, 7u}) {
    if (tally.NewDate(key)) made.push_back(key);
  }
  EXPECT_EQ(made, (std::vector<std::uint64_t>{7, 9, 7}));
  tally.Count(~std::uint64_t{0} - 1);
  tally.Count(1);
  EXPECT_EQ(state.UnpackedTotal, ~std::uint64_t{0});
  tally.Count(5);
  EXPECT_EQ(state.UnpackedTotal, ~std::uint64_t{0});
  EXPECT_EQ(state.MemberCount, 3);
}

}  // namespace
}  // namespace driver
