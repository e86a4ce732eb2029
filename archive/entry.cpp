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

// The last `width` decimal digits of a value that is not negative, zeros in front.
void PutDigits(char* at, int value, int width) {
  for (int place = width - 1; place >= 0; --place) {
    at[place] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

std::string EntryName(const ArchiveSession& session) {
  return std::string(headers::Name(session.ArchiveType, HeaderOf(session)));
}

void EntrySizes(const ArchiveSession& session, std::int32_t& original, std::int32_t& compressed) {
  auto sizes = headers::SizesOf(session.ArchiveType, HeaderOf(session));
  if (!sizes) return;
  original = sizes->original;
  compressed = sizes->compressed;
}

// MM-DD-YYYY, written as it is, unchecked (a month of 0 or 13 to 15, a day of 0).
std::string FormatStampDate(const ArchiveSession& session) {
  const support::CalendarDate date = headers::DateOf(session.ArchiveType, HeaderOf(session));
  std::string text = "00-00-0000";
  PutDigits(&text[0], date.month, 2);
  PutDigits(&text[3], date.day, 2);
  PutDigits(&text[6], date.year, 4);
  return text;
}

}  // namespace archive
