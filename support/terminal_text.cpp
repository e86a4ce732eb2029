// What of an outside text may reach a terminal: names and messages with their control bytes
// shown as "_", descriptions with their colour and their cursor-forward blanks kept.
#include "support/terminal_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "support/cp437.h"

namespace support {

namespace {

constexpr char kEscape = '\x1B';
constexpr char kBell = '\x07';
// The width of the screens ANSI art is drawn for.
constexpr int kArtColumns = 80;

bool Within(char byte, unsigned char low, unsigned char high) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= low && value <= high;
}

bool IsNameControl(char byte) { return Within(byte, 0x00, 0x1F) || byte == '\x7F'; }

bool IsDescriptionControl(char byte) { return IsNameControl(byte) && byte != '\t'; }

// The length of the CSI that starts at line[at] (ESC "["), 0 when none is complete there.
// ANSI.SYS key reassignments put quoted strings among the parameters.
std::size_t ControlSequenceLength(std::string_view line, std::size_t at) {
  std::size_t end = at + 2;
  while (end < line.size() && (Within(line[end], 0x30, 0x3F) || line[end] == '"')) {
    if (line[end] == '"') {
      end = line.find('"', end + 1);
      if (end == std::string_view::npos) return 0;
    }
    ++end;
  }
  while (end < line.size() && Within(line[end], 0x20, 0x2F)) ++end;
  return end < line.size() && Within(line[end], 0x40, 0x7E) ? end + 1 - at : 0;
}

// Whether a complete CSI has only digits between its "[" and the final byte `final_byte`.
bool HasOnlyDigitsBefore(std::string_view sequence, char final_byte, std::string_view digits) {
  return sequence.size() >= 3 && sequence[1] == '[' && sequence.back() == final_byte &&
         sequence.substr(2, sequence.size() - 3).find_first_not_of(digits) ==
             std::string_view::npos;
}

// A complete CSI that sets colours and attributes only.
bool IsSelectGraphicRendition(std::string_view sequence) {
  return HasOnlyDigitsBefore(sequence, 'm', "0123456789;");
}

// The columns a complete CSI moves the cursor forward by, at most `room`; nothing when it is no
// cursor-forward. ANSI editors write runs of blanks so.
std::optional<int> CursorForwardColumns(std::string_view sequence, int room) {
  if (!HasOnlyDigitsBefore(sequence, 'C', "0123456789")) return std::nullopt;
  int columns = 0;
  for (const char digit : sequence.substr(2, sequence.size() - 3)) {
    columns = std::min(columns * 10 + (digit - '0'), kArtColumns);
  }
  return std::min(std::max(columns, 1), std::max(room, 0));
}

// The length of the string sequence that starts at line[at], up to the string terminator ESC
// "\" (or BEL, for OSC), or to the end of the line.
std::size_t StringSequenceLength(std::string_view line, std::size_t at, bool bell_ends) {
  for (std::size_t end = at + 2; end < line.size(); ++end) {
    if (bell_ends && line[end] == kBell) return end + 1 - at;
    if (line[end] == kEscape && end + 1 < line.size() && line[end + 1] == '\\') {
      return end + 2 - at;
    }
  }
  return line.size() - at;
}

// The length of the escape sequence that starts at line[at] (an ESC), 0 when it begins none.
std::size_t EscapeSequenceLength(std::string_view line, std::size_t at) {
  if (at + 1 == line.size()) return 0;
  switch (line[at + 1]) {
    case '[':
      if (const std::size_t length = ControlSequenceLength(line, at)) return length;
      break;  // an incomplete one is still ESC and one byte
    case ']':
      return StringSequenceLength(line, at, true);
    case 'P':
    case 'X':
    case '^':
    case '_':
      return StringSequenceLength(line, at, false);
    default:
      break;
  }
  return Within(line[at + 1], 0x20, 0x7E) ? 2 : 0;
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown(name);
  std::replace_if(shown.begin(), shown.end(), IsNameControl, '_');
  return shown;
}

std::string ErrorLineText(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '\xC2' && at + 1 < line.size() && Within(line[at + 1], 0x80, 0x9F)) {
      shown.push_back('_');
      ++at;
    } else {
      shown.push_back(IsNameControl(line[at]) ? '_' : line[at]);
    }
  }
  return shown;
}

std::string ShownDescriptionLine(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  int column = 0;  // the columns written, which SGR sequences take none of
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = line[at] == kEscape ? EscapeSequenceLength(line, at) : 0;
    if (length > 0) {
      const std::string_view sequence = line.substr(at, length);
      if (IsSelectGraphicRendition(sequence)) {
        shown.append(sequence);
      } else if (const auto blanks = CursorForwardColumns(sequence, kArtColumns - column)) {
        shown.append(static_cast<std::size_t>(*blanks), ' ');
        column += *blanks;
      }
      at += length;
      continue;
    }
    shown.push_back(IsDescriptionControl(line[at]) ? '_' : line[at]);
    ++column;
    ++at;
  }
  return shown;
}

std::vector<std::string> InCodePage437(std::vector<std::string> lines) {
  const bool marked = !lines.empty() && lines.front().starts_with(kByteOrderMark);
  // The mark is a character of more than one byte.
  bool multi_byte = marked;
  std::vector<std::string> converted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view text = lines[i];
    if (i == 0 && marked) text.remove_prefix(kByteOrderMark.size());
    std::optional<std::string> cp437 = Cp437FromUtf8(text);
    if (!cp437) return lines;
    // Each character below 80h is one byte in either form.
    multi_byte = multi_byte || cp437->size() != text.size();
    if (i == 0 && marked && cp437->empty()) continue;
    converted.push_back(std::move(*cp437));
  }
  return multi_byte ? converted : lines;
}

}  // namespace support
