// The current member's name, sizes and date text, read from the header bytes alone.
#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "archive/headers.h"

namespace archive {

namespace {

support::ByteView HeaderOf(const ArchiveSession& session) {
  return support::AsBytes(session.HeaderBuffer);
}

// The last two decimal digits of `value`.
void PutTwoDigits(char* at, unsigned value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (value >= 100) value %= 100;
  at[0] = kPairs[2 * value];
  at[1] = kPairs[2 * value + 1];
}

}  // namespace

std::string EntryName(const ArchiveSession& session) { return std::string(EntryNameView(session)); }

std::string_view EntryNameView(const ArchiveSession& session) {
  return headers::Name(session.ArchiveType, HeaderOf(session));
}

void EntrySizes(const ArchiveSession& session, std::uint64_t& original, std::uint64_t& compressed) {
  auto sizes = headers::SizesOf(session.ArchiveType, HeaderOf(session));
  if (!sizes) return;
  original = sizes->original;
  compressed = sizes->compressed;
}

std::uint64_t EntryDateKey(const ArchiveSession& session) {
  const headers::StoredDate stored = headers::DateStored(session.ArchiveType, HeaderOf(session));
  return (stored.unix_time ? std::uint64_t{1} << 32 : 0) | stored.value;
}

// MM-DD-YYYY, written as it is, unchecked (a month of 0 or 13 to 15, a day of 0). Months and
// days are below 100 and years below 10000 for every date a header can hold.
std::string FormatStampDate(const ArchiveSession& session) {
  const support::CalendarDate date = headers::DateOf(session.ArchiveType, HeaderOf(session));
  std::string text = "00-00-0000";
  const auto year = static_cast<unsigned>(date.year);
  PutTwoDigits(&text[0], static_cast<unsigned>(date.month));
  PutTwoDigits(&text[3], static_cast<unsigned>(date.day));
  PutTwoDigits(&text[6], year / 100);
  PutTwoDigits(&text[8], year % 100);
  return text;
}

}  // namespace archive
