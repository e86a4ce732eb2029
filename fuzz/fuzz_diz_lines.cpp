// FILE_ID.DIZ reading over arbitrary bytes, against a model of the line rules: lines end at CR
// LF, at a CR or at a lone LF, 1Ah ends the data, empty lines are skipped, the
// first 30 are kept behind "| ". A line too long for a text ends the read with error 15; any
// other error, or a difference from the model, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/description.h"
#include "driver/run_state.h"
#include "fuzz/scratch.h"
#include "support/errors.h"
#include "support/os.h"
#include "support/text.h"

namespace {

using fuzz::Require;

constexpr char kEndOfData = '\x1A';
constexpr std::string_view kPrefix = "| ";

struct Expected {
  std::vector<std::string> entries;
  bool too_long = false;  // a line with its prefix longer than a text can be
};

Expected Model(std::string_view bytes) {
  Expected expected;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != kEndOfData &&
         expected.entries.size() < static_cast<std::size_t>(driver::kMaxDescriptionLines)) {
    std::size_t end = bytes.find_first_of(std::string_view("\r\n\x1A", 3), at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') {
      ++at;
      if (at < bytes.size() && bytes[at] == '\n') ++at;
    } else if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    }
    if (line.empty()) continue;
    if (kPrefix.size() + line.size() > support::kMaxTextLength) {
      expected.too_long = true;
      return expected;
    }
    expected.entries.push_back(std::string(kPrefix) + std::string(line));
  }
  return expected;
}

void CheckLines(const driver::RunState& state, const Expected& expected) {
  Require(state.LineCount >= 0 && state.LineCount <= driver::kMaxDescriptionLines,
          "LineCount outside 0 to 30");
  Require(static_cast<std::size_t>(state.LineCount) == expected.entries.size(),
          "LineCount differs from the non-empty lines");
  for (int i = 0; i < driver::kMaxDescriptionLines; ++i) {
    const std::string& entry = state.DescriptionLines[i];
    if (i < state.LineCount) {
      Require(entry.starts_with(kPrefix), "an entry that does not start with \"| \"");
      Require(entry == expected.entries[i], "an entry that differs from its line");
    } else {
      Require(entry.empty(), "an entry filled past LineCount");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput("FILE_ID.DIZ", data, size);
  const Expected expected = Model({reinterpret_cast<const char*>(data), size});
  driver::RunState state;
  try {
    driver::ReadDescriptionLines(path, state);
  } catch (const support::RunTimeError& error) {
    if (error.number() != support::kTextTooLong || !expected.too_long) fuzz::Unexpected(error);
    // The run ends here; its files are closed by the end of the run.
    support::CloseAllFiles();
    return 0;
  }
  Require(!expected.too_long, "an over-long line read without error 15");
  CheckLines(state, expected);
  Require(support::OpenFileCount() == 0, "FILE_ID.DIZ left open");
  return 0;
}
