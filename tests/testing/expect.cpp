#include "testing/expect.h"

#include <regex>

namespace testing_support {

::testing::AssertionResult IsErrorReport(const std::string& line,
                                         std::initializer_list<int> numbers) {
  std::string alternatives;
  for (int number : numbers) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += std::to_string(number);
  }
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
  if (!raised) {
    return expected.number == kNoRunTimeError ? "" : "expected " + wanted + ", none raised";
  }
  const std::string got = "run-time error " + std::to_string(raised->number()) + " at " +
                          std::to_string(raised->place()) + " (" + raised->detail() + ")";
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
