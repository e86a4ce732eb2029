// Text and number rules on which every console line and description-file line depends.
// A text is a byte string (code page 437) of at most kMaxTextLength bytes; positions are 1-based;
// a blank is byte 32 only. Invalid arguments raise RunTimeError 5, over-long results 15.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::size_t kMaxTextLength = 32750;

// `value` right-aligned in the mask's width ("##,###,###" groups by thousands, "#######" does not);
// a value too wide for the mask comes back as "%" and its digits, unpadded.
std::string FormatMasked(std::string_view mask, std::int64_t value);

// A sign position (blank or "-") followed by the digits: 5 gives " 5".
std::string NumberText(std::int64_t value);

std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// The one case fold of the program: a-z and seven code-page-437 letters upper-cased, every other
// byte kept. Names, option words and wildcards are compared through it.
unsigned char UpperByte(unsigned char byte);
// Every byte of `text` through UpperByte.
std::string UpperCase(std::string_view text);

// Replaces bytes of `variable` from `start` with `source`, never changing its length.
void Overwrite(std::string& variable, int start, int count, std::string_view source);

// One left-to-right pass removing non-overlapping occurrences of `pattern`.
std::string RemoveAll(std::string_view text, std::string_view pattern);

// Position of the first `pattern` at or after `start`, 0 when absent.
int FindFrom(int start, std::string_view text, std::string_view pattern);

std::string LeftPart(std::string_view text, int n);
std::string RightPart(std::string_view text, int n);
// From `start` to the end.
std::string MidPart(std::string_view text, int start);
// At most `n` bytes from `start`.
std::string MidPart(std::string_view text, int start, int n);

int CharCode(std::string_view text);
std::string CharText(int code);
std::string RepeatChar(int count, int code);
std::string Blanks(int count);

// `text` filled with blanks, or cut, to exactly `width` bytes.
std::string PadRight(std::string_view text, int width);

// True when both texts are the same once UpperByte has folded each byte.
bool SameIgnoringCase(std::string_view left, std::string_view right);

// Byte-wise unsigned comparison; a prefix sorts first. Negative, zero or positive.
int CompareText(std::string_view left, std::string_view right);

// `left` followed by `right`; raises 15 past kMaxTextLength.
std::string Join(std::string_view left, std::string_view right);

std::int16_t Int16FromBytes(std::string_view bytes);
std::int32_t Int32FromBytes(std::string_view bytes);
std::string BytesFromInt16(std::int16_t value);

// Today's local date as MM-DD-YYYY.
std::string TodayText();

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  // By year, then month, then day.
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// The local date of a time given in seconds since 1970 (UTC).
CalendarDate LocalDateOf(std::int64_t unix_seconds);

// The date as MM-DD-YYYY.
std::string DateText(const CalendarDate& date);

}  // namespace support
