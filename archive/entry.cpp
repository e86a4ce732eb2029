// The current member's fields, read from the header bytes alone with its format looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "archive/format/format_rules.h"
#include "support/text.h"

namespace archive {

namespace {

// The last two decimal digits of `value`.
void PutTwoDigits(char* at, unsigned value) {
  // The digits of a value v from 0 to 99 stand at offsets 2v and 2v + 1: 37 reads offsets 74 and
  // 75, "3" and "7".
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Keeps the index inside the 200 digits of the table whatever the caller passes: 123 is written
  // as "23".
  if (value >= 100) value %= 100;
  at[0] = kPairs[2 * value];
  at[1] = kPairs[2 * value + 1];
}

// The member's date, unchecked: the DOS date word taken apart, or the local date of a stored
// Unix or Windows time.
support::CalendarDate DateOf(StoredDate stored) {
  // Tested before the Unix flag, so a value with both flags set is taken as a Windows time.
  if (stored.windows_time) return support::LocalDateOf(UnixTimeOfWindowsTime(stored.value));
  // Only the low 32 bits count here, taken as unsigned.
  if (stored.unix_time) return support::LocalDateOf(static_cast<std::uint32_t>(stored.value));
  const auto word = static_cast<int>(stored.value);
  // Seven bits of years since 1980, four of month, five of day. For 23143: 23143 / 512 = 45 gives
  // 2025, 723 & 15 gives month 3, 23143 & 31 gives day 7. A word of 0 gives year 1980, month 0,
  // day 0.
  return {word / 512 + 1980, (word / 32) & 15, word & 31};
}

// EntryDate and EntryDateKey both start from this one value, which is what lets equal keys stand
// for equal dates.
StoredDate DateStoredOf(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return decltype(format)::DateStored(HeaderOf(session)); },
      [] { return StoredDate{}; });
}

}  // namespace

// Copies the characters, so the result stays good after HeaderBuffer is read into again, unlike
// the view.
std::string EntryName(const ArchiveSession& session) { return std::string(EntryNameView(session)); }

std::string_view EntryNameView(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return EntryNameIn<decltype(format)>(session); },
      [] { return std::string_view{}; });
}

void EntrySizes(const ArchiveSession& session, std::uint64_t& original, std::uint64_t& compressed) {
  // No fallback is given for an unknown type, so a caller must set both results beforehand if it
  // reads them regardless.
  ForFormat(session, [&](auto format) {
    const Sizes sizes = EntrySizesIn<decltype(format)>(session);
    original = sizes.original;
    compressed = sizes.compressed;
  });
}

bool EntryNameCut(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return EntryNameCutIn<decltype(format)>(session); },
      [] { return false; });
}

bool EntryInDirectory(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return EntryInDirectoryIn<decltype(format)>(session); },
      [] { return false; });
}

bool EntryBackslashSeparates(const ArchiveSession& session) {
  // Asks the format alone and reads no header bytes, so the answer is the same for each member
  // read with that format.
  return WithFormat(
      session, [](auto format) { return BackslashSeparatesIn<decltype(format)>(); },
      [] { return false; });
}

bool EntryEncrypted(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return EntryEncryptedIn<decltype(format)>(session); },
      [] { return false; });
}

bool EntryNotRegular(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return EntryNotRegularIn<decltype(format)>(session); },
      [] { return false; });
}

std::size_t EntryWholeLength(const ArchiveSession& session) {
  return WithFormat(
      session, [&](auto format) { return decltype(format)::WholeLength(HeaderOf(session)); },
      [] { return std::size_t{0}; });
}

std::uint64_t EntryDateKey(const ArchiveSession& session) {
  return DateKeyOf(DateStoredOf(session));
}

bool EntryCrc(const ArchiveSession& session, std::uint32_t& crc, int& bits) {
  const StoredCheck check = WithFormat(
      session, [&](auto format) { return EntryCheckIn<decltype(format)>(session); },
      [] { return StoredCheck{}; });
  // Returns before either result is written: `crc` and `bits` keep the caller's values.
  if (check.kind == StoredCheck::Kind::kNone) return false;
  crc = check.value;
  bits = check.kind == StoredCheck::Kind::kCrc16 ? 16 : 32;
  return true;
}

support::CalendarDate EntryDate(const ArchiveSession& session) {
  return DateOf(DateStoredOf(session));
}

// MM-DD-YYYY, written as it is, unchecked (a month of 0 or 13 to 15, a day of 0). Months and
// days are below 100 and years below 10000 for every date a header can hold.
std::string FormatStampDate(const ArchiveSession& session) {
  const support::CalendarDate date = EntryDate(session);
  // Supplies the length and the hyphens at offsets 2 and 5; the four calls below overwrite the
  // digits around them and write no terminator.
  std::string text = "00-00-0000";
  const auto year = static_cast<unsigned>(date.year);
  PutTwoDigits(&text[0], static_cast<unsigned>(date.month));
  PutTwoDigits(&text[3], static_cast<unsigned>(date.day));
  // The year goes out as two pairs: 2025 becomes 20 at offset 6 and 25 at offset 8.
  PutTwoDigits(&text[6], year / 100);
  PutTwoDigits(&text[8], year % 100);
  return text;
}

}  // namespace archive
