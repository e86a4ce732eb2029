// ARJ: the archive's own header, then member headers each followed by its packed data, ended by
// a header of size 0.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using L = ArjLayout;

bool ArjFormat::HasSignature(ByteView b) { return support::BytesEqualAt(b, L::kId, L::kIdBytes); }

bool ArjFormat::IsEnd(ByteView b) {
  return !HasSignature(b) || support::U16At(b, L::kHeaderSize) == 0;
}

bool ArjFormat::FieldsHeld(ByteView b) { return b.size() >= L::kFieldsEnd; }

// The archive's own header is stepped over by its size alone: in later ARJ its field at the
// packed-size offset holds a time, not a length.
std::optional<std::int64_t> ArjFormat::Next(ByteView b, std::int64_t position) {
  const bool archive_header = position == kFirstPosition;
  return field_reads::Advance(position, L::kFraming + U16(b, L::kHeaderSize),
                              archive_header ? 0 : U32(b, L::kCompressedSize));
}

// The name follows the fixed part of the header, whose length the header states.
std::string_view ArjFormat::Name(ByteView b) {
  auto file_type = support::U8At(b, L::kFileType);
  auto fixed_part = support::U8At(b, L::kFirstHeaderSize);
  if (!file_type || *file_type > L::kLastMemberType || !fixed_part) return {};
  return support::NulEndedAt(b, L::kNameBase + *fixed_part, L::kNameField)
      .value_or(std::string_view{});
}

// Only the types the walk passes over as no member: a member's mode says nothing of its type.
bool ArjFormat::NotRegular(ByteView b) {
  return support::U8At(b, L::kFileType).value_or(0) > L::kLastMemberType;
}

Sizes ArjFormat::SizesOf(ByteView b) {
  return {U32(b, L::kOriginalSize), U32(b, L::kCompressedSize)};
}

// Debian's and every other ARJ for UNIX write a Unix time where DOS ARJ writes a DOS stamp.
StoredDate ArjFormat::DateStored(ByteView b) {
  if (support::U8At(b, L::kHostOs) == L::kUnixHost) return {true, U32(b, L::kDateTime)};
  return {false, U16(b, L::kDate)};
}

StoredCheck ArjFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc32);
}

}  // namespace archive
