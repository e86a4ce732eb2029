// Text and number rules: exact results and error numbers, since their output reaches the
// description file and the console byte for byte.
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "support/errors.h"

namespace support {

namespace {

// Takes the calling function's own Place, so the error names the operation that was asked for. It
// never returns, so code after a failed check can rely on the checked range.
[[noreturn]] void RaiseInvalid(Place place, const std::string& detail) {
  throw RunTimeError(kInvalidArgument, place, detail);
}

void CheckLength(std::size_t length, Place place) {
  // A text of exactly kMaxTextLength bytes still passes.
  if (length > kMaxTextLength) {
    throw RunTimeError(kTextTooLong, place,
                       "text of " + std::to_string(length) + " bytes is too long");
  }
}

// Decimal digits of `magnitude`, with "," between groups of three when `grouped`.
std::string Digits(std::uint64_t magnitude, bool grouped) {
  std::string digits = std::to_string(magnitude);
  if (!grouped) return digits;
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come are a multiple of three: 1234567 gets one at i
    // = 1 (6 left) and i = 4 (3 left), giving "1,234,567". The i > 0 test keeps 123456 from
    // starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) result.push_back(',');
    result.push_back(digits[i]);
  }
  return result;
}

// Magnitude without overflow for the most negative value.
std::uint64_t Magnitude(std::int64_t value) {
  // Unsigned subtraction wraps modulo 2^64, so the most negative value gives 2^63, which no
  // std::int64_t can hold.
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                   : static_cast<std::uint64_t>(value);
}

struct CasePair {
  unsigned char lower;
  unsigned char upper;
};

// The code-page-437 letters that upper-casing changes beyond a-z; 91h (ae) is not among them.
constexpr CasePair kCodePageLetters[] = {
    {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
    {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80},
};

// Starts from the identity and then overwrites the letters, so a byte that neither later step
// names maps to itself.
constexpr std::array<unsigned char, 256> UpperBytes() {
  std::array<unsigned char, 256> upper{};
  for (std::size_t byte = 0; byte < upper.size(); ++byte) {
    upper[byte] = static_cast<unsigned char>(byte);
  }
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
    upper[letter] = static_cast<unsigned char>(letter - 'a' + 'A');
  }
  for (const CasePair& pair : kCodePageLetters) upper[pair.lower] = pair.upper;
  return upper;
}

constexpr std::array<unsigned char, 256> kUpperBytes = UpperBytes();

// Turns a 1-based position into an offset. Callers must reject positions below 1 first, since 0
// would wrap to a huge offset.
std::size_t Index(int position) { return static_cast<std::size_t>(position - 1); }

}  // namespace

// Only the mask's length and whether it holds a comma matter. In "##,###,###", -1234567 fills all
// 10 places as "-1,234,567", while -12345678 needs 11 and comes back as "%-12,345,678".
std::string FormatMasked(std::string_view mask, std::int64_t value) {
  const bool grouped = mask.find(',') != std::string_view::npos;
  std::string number = Digits(Magnitude(value), grouped);
  // The sign goes in after grouping, so it takes up width but does not shift the commas.
  if (value < 0) number.insert(0, 1, '-');
  if (number.size() > mask.size()) return "%" + number;
  return std::string(mask.size() - number.size(), ' ') + number;
}

std::string NumberText(std::int64_t value) {
  std::string text(1, value < 0 ? '-' : ' ');
  return text.append(std::to_string(Magnitude(value)));
}

std::string TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text has no first non-blank, and substr would throw on npos.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

unsigned char UpperByte(unsigned char byte) { return kUpperBytes[byte]; }

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& byte : result) {
    byte = static_cast<char>(UpperByte(static_cast<unsigned char>(byte)));
  }
  return result;
}

void Overwrite(std::string& variable, int start, int count, std::string_view source) {
  if (start < 1 || count < 0) {
    RaiseInvalid(Place::kOverwrite,
                 "Overwrite at " + std::to_string(start) + " for " + std::to_string(count));
  }
  // Bytes from start to the end, signed so that a start beyond the end gives zero or less and
  // leaves the variable alone. For "ABCDE", start 4, count 5 and source "xyz", room is 2 and the
  // result is "ABCxy".
  const std::int64_t room = static_cast<std::int64_t>(variable.size()) - start + 1;
  const std::int64_t n =
      std::min({static_cast<std::int64_t>(count), static_cast<std::int64_t>(source.size()), room});
  if (n <= 0) return;
  const auto length = static_cast<std::size_t>(n);
  variable.replace(Index(start), length, source.substr(0, length));
}

std::string RemoveAll(std::string_view text, std::string_view pattern) {
  // An empty pattern has to leave here: it would be found at every position without moving `from`,
  // and the loop would not end.
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return std::string(text);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, from)) {
    // Keeps the bytes between two matches. Bytes that meet after a removal are not searched again:
    // taking "ab" out of "aabb" leaves "ab".
    result.append(text.substr(from, at - from));
    from = at + pattern.size();
  }
  result.append(text.substr(from));
  return result;
}

int FindFrom(int start, std::string_view text, std::string_view pattern) {
  if (start < 1) RaiseInvalid(Place::kFindFrom, "FindFrom from " + std::to_string(start));
  // This test comes before the one for an empty pattern, so a start past the end gives 0 even
  // then; within the text an empty pattern is found at start itself.
  if (text.empty() || Index(start) >= text.size()) return 0;
  if (pattern.empty()) return start;
  const std::size_t at = text.find(pattern, Index(start));
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

std::string LeftPart(std::string_view text, int n) {
  // Without this check a negative n would become a huge count and return the whole text. An n
  // beyond the length does return it all.
  if (n < 0) RaiseInvalid(Place::kLeftPart, "LeftPart of " + std::to_string(n));
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string RightPart(std::string_view text, int n) {
  if (n < 0) RaiseInvalid(Place::kRightPart, "RightPart of " + std::to_string(n));
  // Capping at the text's length keeps the subtraction below from wrapping.
  const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(n));
  return std::string(text.substr(text.size() - keep));
}

std::string MidPart(std::string_view text, int start) {
  if (start < 1) RaiseInvalid(Place::kMidPart, "MidPart from " + std::to_string(start));
  // A start past the end is not an error but gives an empty text; substr would throw once the
  // offset exceeded the size.
  if (Index(start) >= text.size()) return std::string();
  return std::string(text.substr(Index(start)));
}

std::string MidPart(std::string_view text, int start, int n) {
  // Checked here so that the error carries kMidPart; LeftPart would report its own place.
  if (n < 0) RaiseInvalid(Place::kMidPart, "MidPart of " + std::to_string(n));
  return LeftPart(MidPart(text, start), n);
}

int CharCode(std::string_view text) {
  if (text.empty()) RaiseInvalid(Place::kCharCode, "CharCode of an empty text");
  // Going through unsigned char keeps the result in 0 to 255 where char is signed: byte E1h gives
  // 225, not -31.
  return static_cast<unsigned char>(text.front());
}

std::string CharText(int code) {
  if (code < 0 || code > 255) RaiseInvalid(Place::kCharText, "CharText of " + std::to_string(code));
  return std::string(1, static_cast<char>(code));
}

std::string RepeatChar(int count, int code) {
  if (count < 0 || code < 0 || code > 255) {
    RaiseInvalid(Place::kRepeatChar,
                 "RepeatChar " + std::to_string(count) + " of " + std::to_string(code));
  }
  // Runs after the sign check, as a negative count would turn into a huge length in the cast.
  CheckLength(static_cast<std::size_t>(count), Place::kRepeatChar);
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

std::string Blanks(int count) {
  // A negative count is reported as too long, not as an invalid argument.
  if (count < 0) {
    throw RunTimeError(kTextTooLong, Place::kBlanks, "Blanks of " + std::to_string(count));
  }
  CheckLength(static_cast<std::size_t>(count), Place::kBlanks);
  return std::string(static_cast<std::size_t>(count), ' ');
}

std::string PadRight(std::string_view text, int width) {
  if (width < 0) {
    throw RunTimeError(kInvalidArgument, Place::kPadRight, "PadRight to " + std::to_string(width));
  }
  const auto size = static_cast<int>(text.size());
  // A width above kMaxTextLength fails inside Blanks or Join, depending on the gap: a 10-byte text
  // padded to 32755 passes Blanks with 32745 and is refused by Join.
  if (size < width) return Join(text, Blanks(width - size));
  return LeftPart(text, width);
}

bool SameIgnoringCase(std::string_view left, std::string_view right) {
  // Folding maps one byte to one byte, so texts of different lengths can't match.
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (UpperByte(static_cast<unsigned char>(left[i])) !=
        UpperByte(static_cast<unsigned char>(right[i]))) {
      return false;
    }
  }
  return true;
}

int CompareText(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared unsigned, so code-page letters from 80h up sort after ASCII. Case is not folded:
    // "a" sorts after "B".
    const auto l = static_cast<unsigned char>(left[i]);
    const auto r = static_cast<unsigned char>(right[i]);
    if (l != r) return l < r ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

std::string Join(std::string_view left, std::string_view right) {
  // Checked before any memory is reserved.
  CheckLength(left.size() + right.size(), Place::kJoin);
  std::string result;
  result.reserve(left.size() + right.size());
  result.append(left).append(right);
  return result;
}

std::int16_t Int16FromBytes(std::string_view bytes) {
  if (bytes.size() < 2) RaiseInvalid(Place::kInt16FromBytes, "fewer than 2 bytes");
  const auto low = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]));
  const auto high = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[1]));
  // The low byte comes first: 34h 12h gives 1234h (4660), and FFh FFh gives -1. Bytes after the
  // second are ignored.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

std::int32_t Int32FromBytes(std::string_view bytes) {
  if (bytes.size() < 4) RaiseInvalid(Place::kInt32FromBytes, "fewer than 4 bytes");
  std::uint32_t value = 0;
  // Goes from the last byte to the first, so byte 3 ends up on top: 78h 56h 34h 12h gives
  // 12345678h.
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int32_t>(value);
}

std::string BytesFromInt16(std::int16_t value) {
  // Unsigned bits make the shift below bring in zeros: -2 is FFFEh and gives FEh FFh.
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

std::string DateText(const CalendarDate& date) {
  // Three ints of at most 11 characters, two dashes and the end byte need 36 bytes, so even a date
  // out of range fits.
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string TodayText() { return DateText(LocalDateOf(std::time(nullptr))); }

CalendarDate LocalDateOf(std::int64_t unix_seconds) {
  const auto time = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // A time that can't be converted gives the all-zero date, which DateText writes as "00-00-0000".
  if (localtime_r(&time, &local) == nullptr) return {};
  // tm counts years from 1900 and months from 0, so 110, 1, 19 becomes 2010, 2, 19. The order must
  // follow CalendarDate's fields, year first.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace support
