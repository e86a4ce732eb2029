// The DIR listing's columns, which callers read on screen and board importers read by position.
#include "driver/listing.h"

#include <algorithm>

#include "support/file_utils.h"
#include "support/text.h"

namespace driver {

namespace {

constexpr int kIndent = 31;
constexpr int kNameWidth = 14;
constexpr int kSizeWidth = 7;
constexpr int kSizeEndColumn = 21;

// The name and the size: the size ends in column 21. A size too wide for its 7 columns takes
// the name's blanks but one, and only past that moves the rest of the line right.
std::string NameAndSize(std::string_view name, std::optional<std::int64_t> size) {
  if (!size) return support::PadRight(name, kNameWidth);
  const std::string digits = std::to_string(*size);
  if (digits.size() <= kSizeWidth) {
    return support::PadRight(name, kNameWidth) + support::FormatMasked("#######", *size);
  }
  const std::string shown = support::LeftPart(name, kNameWidth);
  const int blanks = kSizeEndColumn - static_cast<int>(shown.size() + digits.size());
  return shown + support::Blanks(std::max(blanks, 1)) + digits;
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
