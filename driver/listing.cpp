// The DIR listing's columns, which callers read on screen and board importers read by position.
#include "driver/listing.h"

#include <algorithm>

#include "support/file_utils.h"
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
  const int start = std::max({kSizeEndColumn + 1 - static_cast<int>(digits.size()),
                              kFirstSizeColumn, name_end + 2});
  return shown + support::Blanks(start - 1 - name_end) + digits;
}

std::string ShortDate(std::string_view today) {
  return support::LeftPart(today, 6) + support::RightPart(today, 2);
}

}  // namespace

std::string HeaderFields(std::string_view name, std::optional<std::int64_t> size,
                         std::string_view today) {
  return NameAndSize(name, size) + "  " + ShortDate(today) + " ";
}

std::string IndentedLine(std::string_view line) {
  return support::Join(support::Blanks(kIndent), line);
}

std::string DescriptionText(std::string_view text) { return support::Join("| ", text); }

}  // namespace driver
