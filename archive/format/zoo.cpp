// ZOO: an archive header naming the first directory entry, then a chain of entries, each naming
// the next by its file offset.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using L = ZooEntryLayout;

bool ZooFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, ZooArchiveLayout::kTag, ZooArchiveLayout::kTagBytes);
}

std::optional<std::int64_t> ZooFormat::FirstHeader(ByteView b) {
  auto offset = support::U32At(b, ZooArchiveLayout::kFirstEntry);
  if (!offset) return std::nullopt;
  return kFirstPosition + *offset;
}

bool ZooFormat::FieldsHeld(ByteView b) { return b.size() >= L::kFieldsEnd; }

// An absolute file offset; a chain that does not move forward has ended (the last entry points
// to 0) or is damaged.
std::optional<std::int64_t> ZooFormat::Next(ByteView b, std::int64_t position) {
  const std::int64_t next = kFirstPosition + U32(b, L::kNextEntry);
  if (next <= position) return std::nullopt;
  return next;
}

std::string_view ZooFormat::Name(ByteView b) {
  if (support::U8At(b, L::kDeleted) == L::kDeletedByte) return {};
  return support::NulEndedAt(b, L::kName, L::kNameField).value_or(std::string_view{});
}

Sizes ZooFormat::SizesOf(ByteView b) {
  return {U32(b, L::kOriginalSize), U32(b, L::kCompressedSize)};
}

StoredDate ZooFormat::DateStored(ByteView b) { return {false, U16(b, L::kDate)}; }

StoredCheck ZooFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc16);
}

}  // namespace archive
