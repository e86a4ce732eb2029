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
  const std::string shown = ListedName(name);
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

// MM/DD/YY, each the last two digits of its number; "/" for no date.
std::string ShownDate(const std::optional<support::CalendarDate>& date) {
  if (!date) return "/";
  std::string shown;
  for (const int number : {date->month, date->day, date->year}) {
    if (!shown.empty()) shown += '/';
    const int digits = number % 100;
    shown += static_cast<char>('0' + digits / 10);
    shown += static_cast<char>('0' + digits % 10);
  }
  return shown;
}

}  // namespace

std::string ListedName(std::string_view name) { return support::LeftPart(name, kNameWidth); }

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

std::string DateLineText(std::int64_t member_count,
                         const std::optional<support::CalendarDate>& newest,
                         const std::optional<support::CalendarDate>& oldest, bool diz_found) {
  std::string line = DescriptionText(std::to_string(member_count) +
                                     (member_count == 1 ? " File" : " Files") + " - New:" +
                                     ShownDate(newest) + "  Old:" + ShownDate(oldest));
  if (diz_found) line += " \xFE DIZ";
  return line;
}

std::string SizeLineText(std::uint64_t total) {
  return DescriptionText("Uncompressed Size: " + TotalText(total) + " bytes");
}

std::string AvLineText(std::string_view serial) {
  return DescriptionText(std::string(kAvMark) + ": " + support::TrimRight(serial));
}

}  // namespace driver
