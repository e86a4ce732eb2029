// The current member's name, sizes and date text, read from the header bytes alone.
#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "archive/headers.h"
#include "support/text.h"

namespace archive {

namespace {

support::ByteView HeaderOf(const ArchiveSession& session) {
  return support::AsBytes(session.HeaderBuffer);
}

// The digits of a number that is not negative, without NumberText's sign place.
std::string Digits(int value) { return support::MidPart(support::NumberText(value), 2); }

std::string LastDigits(int value, int width) {
  return support::RightPart(std::string(static_cast<std::size_t>(width) - 1, '0') + Digits(value),
                            width);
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

// DOS date word: bits 0-4 day, 5-8 month, 9-15 years since 1980; written as it is, unchecked.
std::string FormatStampDate(const ArchiveSession& session) {
  int date = headers::DateWord(session.ArchiveType, HeaderOf(session));
  int year = date / 512 + 1980;
  int month = (date / 32) & 15;
  int day = date & 31;
  return LastDigits(month, 2) + "-" + LastDigits(day, 2) + "-" + LastDigits(year, 4);
}

}  // namespace archive
