// FILE_ID.DIZ reading over arbitrary bytes, against a model of the line rules: lines end at CR
// LF, at a CR or at a lone LF, 1Ah ends the data, empty lines are skipped, the first 30 are kept
// behind "| " (31 read when the first is a UTF-8 byte-order mark alone). The lines are one text,
// taken into code page 437 when each is made of ASCII and the UTF-8 forms of bytes 80h-FFh with
// at least one such form or the mark at its start. A line whose every ESC begins a complete SGR
// or cursor-forward sequence is modelled exactly (colour kept, cursor-forward as blanks up to
// column 80, other bytes below 20h but TAB and 7Fh as "_"); any other line holds no byte below
// 20h but TAB and the ESC of an SGR sequence, nor 7Fh, is no more than 80 bytes longer and is
// left as it is by the rule. A line longer than 32,748 bytes, as read or as shown, ends the read
// with error 15; any other error, or a difference from the model, is a finding.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/description.h"
#include "driver/run_state.h"
#include "fuzz/scratch.h"
#include "support/cp437.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/terminal_text.h"
#include "support/text.h"

namespace {

using fuzz::Require;

constexpr char kEndOfData = '\x1A';
constexpr std::string_view kPrefix = "| ";
constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = 80;

bool IsControl(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value < 0x20 && byte != '\t') || value == 0x7F;
}

// ---- the lines read ----

struct Read {
  std::vector<std::string> lines;  // the non-empty lines read, as they are
  bool too_long = false;           // one is longer than a line behind its "| " may be
};

Read ReadModel(std::string_view bytes) {
  Read read;
  std::size_t wanted = driver::kMaxDescriptionLines;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != kEndOfData && read.lines.size() < wanted) {
    std::size_t end = bytes.find_first_of(std::string_view("\r\n\x1A", 3), at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') {
      ++at;
      if (at < bytes.size() && bytes[at] == '\n') ++at;
    } else if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    }
    if (line.empty()) continue;
    if (line.size() > driver::kMaxDescriptionLineLength) {
      read.too_long = true;
      return read;
    }
    if (read.lines.empty() && line == kMark) ++wanted;
    read.lines.emplace_back(line);
  }
  return read;
}

// ---- the text taken into code page 437 ----

// The UTF-8 form of each byte 80h-FFh, from the console's table.
const std::array<std::string, 128>& HighForms() {
  static const std::array<std::string, 128> forms = [] {
    std::array<std::string, 128> made;
    for (int i = 0; i < 128; ++i) made[i] = support::Utf8FromCp437(std::string(1, char(0x80 + i)));
    return made;
  }();
  return forms;
}

// `text` as bytes below 80h and the forms of bytes 80h-FFh, back in code page 437; nothing when
// it is not made so. UTF-8 needs no look-ahead: at most one form starts at each place.
std::optional<std::string> FromForms(std::string_view text) {
  std::string cp437;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      cp437.push_back(text[at++]);
      continue;
    }
    const auto& forms = HighForms();
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const std::string& f) {
      return text.substr(at).starts_with(f);
    });
    if (form == forms.end()) return std::nullopt;
    cp437.push_back(static_cast<char>(0x80 + (form - forms.begin())));
    at += form->size();
  }
  return cp437;
}

std::vector<std::string> TakenModel(std::vector<std::string> lines) {
  const bool marked = !lines.empty() && lines[0].starts_with(kMark);
  bool converts = marked;
  std::vector<std::string> converted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = std::string_view(lines[i]).substr(i == 0 && marked ? 3 : 0);
    const std::optional<std::string> cp437 = FromForms(text);
    if (!cp437) {
      converts = false;
      break;
    }
    converts = converts || cp437->size() < text.size();
    if (!cp437->empty()) converted.push_back(*cp437);
  }
  std::vector<std::string> taken = converts ? converted : lines;
  if (taken.size() > static_cast<std::size_t>(driver::kMaxDescriptionLines)) {
    taken.resize(driver::kMaxDescriptionLines);
  }
  return taken;
}

// ---- one line shown ----

// The length of the SGR ('m', digits and ";") or cursor-forward ('C', digits) sequence at
// line[at], 0 when neither is complete there.
std::size_t ArtSequenceLength(std::string_view line, std::size_t at) {
  if (line.substr(at, 2) != "\x1B[") return 0;
  std::size_t end = at + 2;
  bool semicolon = false;
  while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) ||
                               line[end] == ';')) {
    semicolon = semicolon || line[end] == ';';
    ++end;
  }
  if (end == line.size()) return 0;
  if (line[end] == 'm' || (line[end] == 'C' && !semicolon)) return end + 1 - at;
  return 0;
}

// The line as shown when every ESC in it begins an SGR or cursor-forward sequence, else nothing.
std::optional<std::string> ArtModel(std::string_view line) {
  std::string shown;
  std::size_t column = 0;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] != '\x1B') {
      shown.push_back(IsControl(line[at]) ? '_' : line[at]);
      ++column;
      ++at;
      continue;
    }
    const std::size_t length = ArtSequenceLength(line, at);
    if (length == 0) return std::nullopt;
    const std::string_view sequence = line.substr(at, length);
    at += length;
    if (sequence.back() == 'm') {
      shown.append(sequence);
      continue;
    }
    std::size_t count = 0;
    for (const char digit : sequence.substr(2, sequence.size() - 3)) {
      count = std::min<std::size_t>(count * 10 + std::size_t(digit - '0'), 1000);
    }
    const std::size_t blanks = std::min(std::max<std::size_t>(count, 1),
                                        column < kColumns ? kColumns - column : 0);
    shown.append(blanks, ' ');
    column += blanks;
  }
  return shown;
}

// The length of the complete SGR sequence (ESC "[", digits and ";", "m") at text[at], else 0.
std::size_t SgrLength(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "\x1B[") return 0;
  const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
  return end != std::string_view::npos && text[end] == 'm' ? end + 1 - at : 0;
}

void CheckProperties(std::string_view shown, std::string_view line) {
  Require(shown.size() <= line.size() + kColumns, "a line written more than 80 bytes longer");
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (const std::size_t sgr = SgrLength(shown, at)) {
      at += sgr - 1;
      continue;
    }
    Require(!IsControl(shown[at]), "a control byte outside an SGR sequence written");
  }
  Require(support::ShownDescriptionLine(shown) == shown, "a line the text rule would change again");
}

// ---- the whole read ----

struct Expected {
  std::vector<std::string> lines;                 // taken, in code page 437, before the rule
  std::vector<std::optional<std::string>> shown;  // as shown, where the model says it exactly
  bool too_long = false;
};

Expected Model(std::string_view bytes) {
  Read read = ReadModel(bytes);
  Expected expected;
  if (read.too_long) {
    expected.too_long = true;
    return expected;
  }
  expected.lines = TakenModel(std::move(read.lines));
  for (const std::string& line : expected.lines) {
    std::optional<std::string> shown = ArtModel(line);
    // Where the model is not exact, the rule's own length tells whether the line fits.
    const std::size_t length =
        shown ? shown->size() : support::ShownDescriptionLine(line).size();
    if (kPrefix.size() + length > support::kMaxTextLength) expected.too_long = true;
    expected.shown.push_back(std::move(shown));
  }
  return expected;
}

void CheckLines(const driver::RunState& state, const Expected& expected) {
  Require(state.LineCount >= 0 && state.LineCount <= driver::kMaxDescriptionLines,
          "LineCount outside 0 to 30");
  Require(static_cast<std::size_t>(state.LineCount) == expected.lines.size(),
          "LineCount differs from the non-empty lines");
  for (int i = 0; i < driver::kMaxDescriptionLines; ++i) {
    const std::string& entry = state.DescriptionLines[i];
    if (i >= state.LineCount) {
      Require(entry.empty(), "an entry filled past LineCount");
      continue;
    }
    Require(entry.starts_with(kPrefix), "an entry that does not start with \"| \"");
    const std::string_view shown = std::string_view(entry).substr(kPrefix.size());
    if (const auto& exact = expected.shown[static_cast<std::size_t>(i)]) {
      Require(shown == *exact, "a line that differs from the model");
    } else {
      CheckProperties(shown, expected.lines[static_cast<std::size_t>(i)]);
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
