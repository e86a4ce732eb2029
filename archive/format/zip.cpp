// ZIP: local headers each followed by its data, up to the central directory. Sizes of FFFFFFFFh
// refer to the ZIP64 record of the extra field.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"
#include "archive/format/zip_field_reads.h"

namespace archive {

using field_reads::U32;
using L = ZipLayout;

bool ZipFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, L::kSignature, L::kSignatureBytes);
}

// The central directory, the ZIP64 end record or the end record follow the last member.
bool ZipFormat::EndsWalk(ByteView b) {
  return support::BytesEqualAt(b, ZipCentralLayout::kSignature,
                               ZipCentralLayout::kSignatureBytes) ||
         support::BytesEqualAt(b, Zip64EndLayout::kSignature, Zip64EndLayout::kSignatureBytes) ||
         support::BytesEqualAt(b, ZipEndLayout::kSignature, ZipEndLayout::kSignatureBytes);
}

bool ZipFormat::SizesAfterData(ByteView b) {
  return (field_reads::U16(b, L::kFlags) & L::kSizesAfterDataFlag) != 0;
}

std::size_t ZipFormat::WholeLength(ByteView b) { return zip_field_reads::WholeLength<L>(b); }

bool ZipFormat::FieldsHeld(ByteView b) { return zip_field_reads::FieldsHeld<L>(b); }

// Only a packed size of FFFFFFFFh refers the step to the ZIP64 record.
std::optional<std::int64_t> ZipFormat::Next(ByteView b, std::int64_t position) {
  std::uint64_t packed = U32(b, L::kCompressedSize);
  if (packed == L::kZip64Escape) [[unlikely]] {
    packed = zip_field_reads::Zip64Sizes<L>(b, {U32(b, L::kOriginalSize), packed}).compressed;
  }
  return field_reads::Advance(position, zip_field_reads::ThroughExtra<L>(b), packed);
}

std::string_view ZipFormat::Name(ByteView b) { return zip_field_reads::Name<L>(b); }

bool ZipFormat::NameCut(ByteView b) { return zip_field_reads::NameCut<L>(b); }

Sizes ZipFormat::SizesOf(ByteView b) { return zip_field_reads::SizesOf<L>(b); }

StoredDate ZipFormat::DateStored(ByteView b) { return {false, field_reads::U16(b, L::kDate)}; }

StoredCheck ZipFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc32);
}

bool ZipFormat::Encrypted(ByteView b) { return zip_field_reads::Encrypted<L>(b); }

}  // namespace archive
