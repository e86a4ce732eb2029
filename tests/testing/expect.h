// Small helpers for writing down what a test expects.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/errors.h"

namespace testing_support {

// The blanks in front of every description-file line after the header line.
inline const std::string kIndent(31, ' ');

// Today's local date as the header line shows it, MM-DD-YY.
inline std::string TodayShort() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

// A file's size right-aligned in seven places, as the header line shows it.
inline std::string SizeText(const std::filesystem::path& file) {
  std::string digits = std::to_string(std::filesystem::file_size(file));
  return std::string(digits.size() < 7 ? 7 - digits.size() : 0, ' ') + digits;
}

// The header line of an entry: `shown_name` (as the listing shows the archive's name) cut or
// padded to 14 columns, the size of `archive`, `date` (MM-DD-YY) and a non-empty `first_line`.
std::string HeaderLineOf(const std::string& shown_name, const std::filesystem::path& archive,
                         const std::string& first_line, const std::string& date = TodayShort());

// The entry for examples/DEMO.ZIP, copied to `archive`, with /D /U, written on `date`.
std::string DemoEntry(const std::filesystem::path& archive, const std::string& date);

// Whether `entry` is DemoEntry(archive, ...) of `before` or of `after`, the dates read just
// before and just after the run: a run across midnight may carry either.
::testing::AssertionResult IsDemoEntry(const std::string& entry,
                                       const std::filesystem::path& archive,
                                       const std::string& before, const std::string& after);

// The beginning of the date line for `members` members: "| 1 File - New:", "| 2 Files - New:".
inline std::string DateLineStart(std::int64_t members) {
  return "| " + std::to_string(members) + (members == 1 ? " File" : " Files") + " - New:";
}

// The size line for `bytes` unpacked bytes, their thousands grouped.
inline std::string SizeLineOf(std::uint64_t bytes) {
  std::string digits = std::to_string(bytes);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return "| Uncompressed Size: " + digits + " bytes";
}

// The lines, each ended by CR LF, as the description file holds them.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The run-time error that `action` raises, or nothing when it raises none.
template <typename Action>
std::optional<support::RunTimeError> RunTimeErrorOf(Action&& action) {
  try {
    action();
  } catch (const support::RunTimeError& error) {
    return error;
  }
  return std::nullopt;
}

// The number of the run-time error that `action` raises, 0 when it raises none: for a forked
// child, which hands it back as its exit status.
template <typename Action>
int ErrorOf(Action&& action) {
  const auto error = RunTimeErrorOf(action);
  return error ? error->number() : 0;
}

// What a test expects an action to raise. Number 0 (kNoRunTimeError) expects no error; the
// place and the detail are checked only when given.
inline constexpr int kNoRunTimeError = 0;
struct ExpectedError {
  ExpectedError(int number) : number(number) {}  // NOLINT: a bare number reads best in tables
  ExpectedError(int number, support::Place place, std::optional<std::string> detail = {})
      : number(number), place(place), detail(std::move(detail)) {}

  int number;
  std::optional<support::Place> place;
  std::optional<std::string> detail;
};

// Whether `line` is the console's report of one of the run-time errors `numbers`, as a run ends
// with it: "Error N at pgm-ctr: P".
::testing::AssertionResult IsErrorReport(const std::string& line,
                                         std::initializer_list<int> numbers);

// How `raised` differs from `expected`, or empty when it does not.
std::string RunTimeErrorMismatch(const ExpectedError& expected,
                                 const std::optional<support::RunTimeError>& raised);

// Fails the test, at the caller's line, unless `action` raises what `expected` says. The default
// arguments are evaluated where the call is written (both g++ and clang have the builtins).
template <typename Action>
void ExpectRunTimeError(const ExpectedError& expected, Action&& action,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  const std::string mismatch = RunTimeErrorMismatch(expected, RunTimeErrorOf(action));
  if (!mismatch.empty()) ADD_FAILURE_AT(file, line) << mismatch;
}

}  // namespace testing_support
