// FILE_ID.DIZ reading over arbitrary bytes, against a model of the line rules: lines end at CR
// LF, at a CR or at a lone LF, 1Ah ends the data, empty lines are skipped, the first 30 are kept
// behind "| ". No line kept holds a byte below 20h but TAB and the ESC of a complete SGR
// sequence, nor 7Fh; without an ESC, each such byte is "_" and the rest is the line; without
// any, the line is kept byte for byte. A line too long for a text ends the read with error 15;
// any other error, or a difference from the model, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/description.h"
#include "driver/listing.h"
#include "driver/run_state.h"
#include "fuzz/scratch.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using fuzz::Require;

constexpr char kEndOfData = '\x1A';
constexpr std::string_view kPrefix = "| ";

struct Expected {
  std::vector<std::string> lines;  // as read, without "| "
  bool too_long = false;           // a line with its prefix longer than a text can be
};

Expected Model(std::string_view bytes) {
  Expected expected;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != kEndOfData &&
         expected.lines.size() < static_cast<std::size_t>(driver::kMaxDescriptionLines)) {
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
    expected.lines.emplace_back(line);
  }
  return expected;
}

bool IsControl(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value < 0x20 && byte != '\t') || value == 0x7F;
}

// The length of the complete SGR sequence (ESC "[", digits and ";", "m") at text[at], else 0.
std::size_t SgrLength(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "\x1B[") return 0;
  const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
  return end != std::string_view::npos && text[end] == 'm' ? end + 1 - at : 0;
}

void CheckShown(std::string_view entry, const std::string& line) {
  Require(entry.starts_with(kPrefix), "an entry that does not start with \"| \"");
  const std::string_view shown = entry.substr(kPrefix.size());
  if (line.find('\x1B') == std::string::npos) {
    std::string underscored = line;
    std::replace_if(underscored.begin(), underscored.end(), IsControl, '_');
    Require(shown == underscored, "a line without ESC that differs from its bytes");
    return;
  }
  Require(shown.size() <= line.size(), "a line written longer than it was read");
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (const std::size_t sgr = SgrLength(shown, at)) {
      at += sgr - 1;
      continue;
    }
    Require(!IsControl(shown[at]), "a control byte outside an SGR sequence written");
  }
  Require(driver::NeutralizedText(entry) == entry, "a line the text rule would change again");
}

void CheckLines(const driver::RunState& state, const Expected& expected) {
  Require(state.LineCount >= 0 && state.LineCount <= driver::kMaxDescriptionLines,
          "LineCount outside 0 to 30");
  Require(static_cast<std::size_t>(state.LineCount) == expected.lines.size(),
          "LineCount differs from the non-empty lines");
  for (int i = 0; i < driver::kMaxDescriptionLines; ++i) {
    const std::string& entry = state.DescriptionLines[i];
    if (i < state.LineCount) {
      CheckShown(entry, expected.lines[i]);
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
