// A ZIP's central directory: one header per member, one after another, found through the end
// record at the end of the file (and the ZIP64 end record its locator names).
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"
#include "archive/format/zip_field_reads.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using L = ZipCentralLayout;

bool ZipCentralFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, L::kSignature, L::kSignatureBytes);
}

std::size_t ZipCentralFormat::WholeLength(ByteView b) { return zip_field_reads::WholeLength<L>(b); }

bool ZipCentralFormat::FieldsHeld(ByteView b) { return zip_field_reads::FieldsHeld<L>(b); }

// No data follows a central header: the next one starts after its comment.
std::optional<std::int64_t> ZipCentralFormat::Next(ByteView b, std::int64_t position) {
  return field_reads::Advance(position,
                              zip_field_reads::ThroughExtra<L>(b) + U16(b, L::kCommentLength), 0);
}

std::string_view ZipCentralFormat::Name(ByteView b) { return zip_field_reads::Name<L>(b); }

bool ZipCentralFormat::NameCut(ByteView b) { return zip_field_reads::NameCut<L>(b); }

Sizes ZipCentralFormat::SizesOf(ByteView b) { return zip_field_reads::SizesOf<L>(b); }

StoredDate ZipCentralFormat::DateStored(ByteView b) { return {false, U16(b, L::kDate)}; }

StoredCheck ZipCentralFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc32);
}

bool ZipCentralFormat::Encrypted(ByteView b) { return zip_field_reads::Encrypted<L>(b); }

// Other hosts keep DOS attributes there, whose one type is a directory, named with a "/".
bool ZipCentralFormat::NotRegular(ByteView b) {
  return support::U8At(b, L::kHostSystem) == L::kUnixHost &&
         UnixModeNotRegular(U16(b, L::kUnixMode));
}

namespace zip_directory {

using E = ZipEndLayout;

// Searched back from the end, over the comment.
std::optional<std::size_t> EndRecordAt(ByteView tail) {
  if (tail.size() < E::kFixedLength) return std::nullopt;
  for (std::size_t at = tail.size() - E::kFixedLength + 1; at-- > 0;) {
    if (tail[at] != static_cast<std::uint8_t>(E::kSignatureBytes[0])) continue;
    if (support::BytesEqualAt(tail, at, E::kSignatureBytes) &&
        U16(tail, at + E::kCommentLength) <= tail.size() - at - E::kFixedLength) {
      return at;
    }
  }
  return std::nullopt;
}

DirectoryExtent EndRecordExtent(ByteView end) {
  return {U32(end, E::kDirectorySize), U32(end, E::kDirectoryOffset)};
}

std::optional<std::uint64_t> Zip64EndOffset(ByteView locator) {
  using Z = Zip64LocatorLayout;
  if (!support::BytesEqualAt(locator, Z::kSignature, Z::kSignatureBytes)) return std::nullopt;
  return support::U64At(locator, Z::kEndRecordOffset);
}

std::optional<DirectoryExtent> Zip64EndExtent(ByteView record) {
  using Z = Zip64EndLayout;
  if (!support::BytesEqualAt(record, Z::kSignature, Z::kSignatureBytes)) return std::nullopt;
  auto size = support::U64At(record, Z::kDirectorySize);
  auto offset = support::U64At(record, Z::kDirectoryOffset);
  if (!size || !offset) return std::nullopt;
  return DirectoryExtent{*size, *offset};
}

}  // namespace zip_directory

}  // namespace archive
