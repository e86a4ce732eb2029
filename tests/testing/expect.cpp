#include "testing/expect.h"

namespace testing_support {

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
