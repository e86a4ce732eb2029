// The DIR listing's columns, which callers read on screen and board importers read by position.
#include "driver/listing.h"

#include <algorithm>
#include <cstddef>

#include "support/text.h"

namespace driver {

namespace {

constexpr int kIndent = 31;
constexpr int kNameWidth = 14;
// Importers of PCBoard-style listings read the name from columns 1-12 and the size from 14-21.
constexpr int kFirstSizeColumn = 14;
constexpr int kSizeEndColumn = 21;

// The name and the size: the size ends in column 21 where it fits there, with a blank after the
// name. A wider size starts in column 14, or in the second column after a longer name, so that
// no importer reads one of its digits as part of the name.
std::string NameAndSize(std::string_view name, std::optional<std::int64_t> size) {
  if (!size) return support::PadRight(name, kNameWidth);
  const std::string shown = support::LeftPart(name, kNameWidth);
  const std::string digits = std::to_string(*size);
  const int name_end = static_cast<int>(shown.size());
  const int start = std::max(
      {kSizeEndColumn + 1 - static_cast<int>(digits.size()), kFirstSizeColumn, name_end + 2});
  return shown + support::Blanks(start - 1 - name_end) + digits;
}

std::string ShortDate(std::string_view today) {
  return support::LeftPart(today, 6) + support::RightPart(today, 2);
}

// Totals too wide for the mask are grouped the same way, without the overflow mark, which
// readers and board importers would take for part of the number.
std::string TotalText(std::uint64_t total) {
  constexpr std::uint64_t kFitsTheMask = 100'000'000;
  if (total < kFitsTheMask) {
    return support::TrimLeft(support::FormatMasked("##,###,###", static_cast<std::int64_t>(total)));
  }
  std::string digits = std::to_string(total);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

constexpr char kEscape = '\x1B';
constexpr char kBell = '\x07';

bool Within(char byte, unsigned char low, unsigned char high) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= low && value <= high;
}

bool IsControl(char byte) { return (Within(byte, 0x00, 0x1F) && byte != '\t') || byte == '\x7F'; }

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

// A complete CSI that sets colours and attributes only.
bool IsSelectGraphicRendition(std::string_view sequence) {
  return sequence.size() >= 3 && sequence[1] == '[' && sequence.ends_with('m') &&
         sequence.substr(2, sequence.size() - 3).find_first_not_of("0123456789;") ==
             std::string_view::npos;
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

std::string HeaderFields(std::string_view name, std::optional<std::int64_t> size,
                         std::string_view today) {
  return NameAndSize(name, size) + "  " + ShortDate(today) + " ";
}

std::string HeaderLineText(std::string_view name, std::optional<std::int64_t> size,
                           std::string_view today, std::string_view first_line) {
  return HeaderFields(name, size, today) + support::MidPart(first_line, 2);
}

std::string IndentedLine(std::string_view line) {
  return support::Blanks(kIndent) + std::string(line);
}

std::string DescriptionText(std::string_view text) { return support::Join("| ", text); }

std::string DateLineText(std::int64_t member_count, std::string_view newest,
                         std::string_view oldest, bool diz_found) {
  std::string line = DescriptionText(std::to_string(member_count) +
                                     (member_count == 1 ? " File" : " Files") + " - New:" +
                                     std::string(newest) + "  Old:" + std::string(oldest));
  if (diz_found) line += " \xFE DIZ";
  return line;
}

std::string SizeLineText(std::uint64_t total) {
  return DescriptionText("Uncompressed Size: " + TotalText(total) + " bytes");
}

std::string DateKey(std::string_view stamp) {
  std::string key(support::RightPart(stamp, 4));
  key.append(stamp.substr(0, 5));
  return key;
}

std::string DisplayDate(const std::string& key) {
  std::string shown = support::RightPart(key, 5) + "/" + support::MidPart(key, 3, 2);
  support::Overwrite(shown, 3, 1, "/");
  return shown;
}

std::string AvLineText(std::string_view serial) {
  return DescriptionText(std::string(kAvMark) + ": " + support::TrimRight(serial));
}

std::string NeutralizedText(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = line[at] == kEscape ? EscapeSequenceLength(line, at) : 0;
    if (length > 0) {
      const std::string_view sequence = line.substr(at, length);
      if (IsSelectGraphicRendition(sequence)) shown.append(sequence);
      at += length;
      continue;
    }
    shown.push_back(IsControl(line[at]) ? '_' : line[at]);
    ++at;
  }
  return shown;
}

}  // namespace driver
