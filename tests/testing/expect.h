// Small helpers for writing down what a test expects.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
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

// The lines, each ended by CR LF, as the description file holds them.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The run-time error number that `action` raises, 0 when it raises none.
template <typename Action>
int ErrorOf(Action action) {
  try {
    action();
  } catch (const support::RunTimeError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace testing_support
