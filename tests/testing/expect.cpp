/*
 * Builds the text a test expects and compares it with what a run produced, wording the difference
 * for the failure message. DemoEntry rests on HeaderLineOf, and IsDemoEntry on DemoEntry; the two
 * error checks stand alone, one reading a console line, the other a caught error. The archive's
 * size is read from disk at each call, so the archive must still exist when an entry is checked.
 */
#include "testing/expect.h"

#include <regex>

namespace testing_support {

std::string HeaderLineOf(const std::string& shown_name, const std::filesystem::path& archive,
                         const std::string& first_line, const std::string& date) {
  // Cutting and then resizing gives exactly 14 columns: "DEMO.ZIP" gets six blanks. With a size of
  // seven digits or fewer, the date ends at column 14 + 7 + 2 + 8 = 31, the width of kIndent, so
  // `first_line` starts right above the text after "| ".
  std::string name = shown_name.substr(0, 14);
  name.resize(14, ' ');
  return name + SizeText(archive) + "  " + date + "  " + first_line;
}

std::string DemoEntry(const std::filesystem::path& archive, const std::string& date) {
  // The blank after \xFE also ends the hex escape; a D directly behind it would be read as another
  // hex digit.
  return Crlf({
      HeaderLineOf("DEMO.ZIP", archive, "DEMO 1.0 - A tiny sample upload for updesc", date),
      kIndent + "| Shows how a FILE_ID.DIZ becomes the entry",
      kIndent + "| of a board's file listing.",
      kIndent + "|   Freeware.  Comments to the sysop.",
      kIndent + "| 3 Files - New:03/15/94  Old:12/31/93 \xFE DIZ",
      kIndent + "| Uncompressed Size: 294 bytes",
  });
}

::testing::AssertionResult IsDemoEntry(const std::string& entry,
                                       const std::filesystem::path& archive,
                                       const std::string& before, const std::string& after) {
  if (entry == DemoEntry(archive, before) || entry == DemoEntry(archive, after)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the entry is\n  " << ::testing::PrintToString(entry) << "\nnot\n  "
         << ::testing::PrintToString(DemoEntry(archive, after));
}

::testing::AssertionResult IsErrorReport(const std::string& line,
                                         std::initializer_list<int> numbers) {
  std::string alternatives;
  for (int number : numbers) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += std::to_string(number);
  }
  // The numbers 2 and 3 give "Error (2|3) at pgm-ctr: [0-9]+"; the parentheses confine the choice
  // to the number. The whole line must match, so it may carry no line ending.
  if (std::regex_match(line, std::regex("Error (" + alternatives + ") at pgm-ctr: [0-9]+"))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << line << "\" is no report of error " << alternatives;
}

std::string RunTimeErrorMismatch(const ExpectedError& expected,
                                 const std::optional<support::RunTimeError>& raised) {
  const std::string wanted = expected.number == kNoRunTimeError
                                 ? "no run-time error"
                                 : "run-time error " + std::to_string(expected.number);
  // With nothing raised, only the expected number decides; an expected place or detail is not
  // looked at.
  if (!raised) {
    return expected.number == kNoRunTimeError ? "" : "expected " + wanted + ", none raised";
  }
  const std::string got = "run-time error " + std::to_string(raised->number()) + " at " +
                          std::to_string(raised->place()) + " (" + raised->detail() + ")";
  // The number is compared first, then place and detail where given, and only the first difference
  // is reported.
  if (raised->number() != expected.number) return "expected " + wanted + ", got " + got;
  if (expected.place && raised->place() != static_cast<int>(*expected.place)) {
    return "expected place " + std::to_string(static_cast<int>(*expected.place)) + ", got " + got;
  }
  if (expected.detail && raised->detail() != *expected.detail) {
    return "expected the detail \"" + *expected.detail + "\", got " + got;
  }
  return "";
}

}  // namespace testing_support
