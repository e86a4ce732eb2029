// ZIP: local headers each followed by its data, up to the central directory. Sizes of FFFFFFFFh
// refer to the ZIP64 record of the extra field.
#include <algorithm>
#include <initializer_list>

#include "archive/fields.h"
#include "archive/formats.h"
#include "archive/layouts.h"

namespace archive {

using fields::U16;
using fields::U32;
using L = ZipLayout;

namespace {

bool IsZip64Header(ByteView b) {
  return support::U32At(b, L::kCompressedSize) == L::kZip64Escape ||
         support::U32At(b, L::kOriginalSize) == L::kZip64Escape;
}

std::uint32_t HeaderLength(ByteView b) {
  return L::kFixedLength + U16(b, L::kNameLength) + U16(b, L::kExtraLength);
}

// The data of the extra field's ZIP64 record; empty when there is none within the extra field.
ByteView Zip64Record(ByteView b) {
  using E = ZipExtraLayout;
  const std::size_t extra_start = L::kFixedLength + U16(b, L::kNameLength);
  if (extra_start > b.size()) return {};
  ByteView extra =
      b.subspan(extra_start)
          .first(std::min<std::size_t>(b.size() - extra_start, U16(b, L::kExtraLength)));
  while (auto data_length = support::U16At(extra, E::kDataLength)) {
    if (*data_length > extra.size() - E::kData) return {};
    if (support::U16At(extra, E::kTag) == E::kZip64Tag) {
      return extra.subspan(E::kData, *data_length);
    }
    extra = extra.subspan(E::kData + *data_length);
  }
  return {};
}

// The ZIP64 record's sizes in place of those stored as FFFFFFFFh, where the record holds them.
// Rare, and kept out of the walk's step.
[[gnu::noinline]] Sizes Zip64Sizes(ByteView b, Sizes sizes) {
  const ByteView record = Zip64Record(b);
  std::size_t at = 0;
  for (std::uint64_t* size : {&sizes.original, &sizes.compressed}) {
    if (*size != L::kZip64Escape) continue;
    if (auto wide = support::U64At(record, at)) *size = *wide;
    at += ZipExtraLayout::kZip64SizeWidth;
  }
  return sizes;
}

}  // namespace

bool ZipFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, L::kSignature, L::kSignatureBytes);
}

std::size_t ZipFormat::WholeLength(ByteView b) { return IsZip64Header(b) ? HeaderLength(b) : 0; }

// A ZIP64 header's sizes lie in its extra field, so all of it must be held.
bool ZipFormat::FieldsHeld(ByteView b) {
  if (b.size() < L::kFieldsEnd) return false;
  return b.size() >= HeaderLength(b) || !IsZip64Header(b);
}

// Only a packed size of FFFFFFFFh refers the step to the ZIP64 record.
std::optional<std::int64_t> ZipFormat::Next(ByteView b, std::int64_t position) {
  std::uint64_t packed = U32(b, L::kCompressedSize);
  if (packed == L::kZip64Escape) [[unlikely]] {
    packed = Zip64Sizes(b, {U32(b, L::kOriginalSize), packed}).compressed;
  }
  return fields::Advance(position, HeaderLength(b), packed);
}

std::string_view ZipFormat::Name(ByteView b) {
  return support::TextAt(b, L::kName, U16(b, L::kNameLength));
}

Sizes ZipFormat::SizesOf(ByteView b) {
  const Sizes sizes{U32(b, L::kOriginalSize), U32(b, L::kCompressedSize)};
  if (sizes.original == L::kZip64Escape || sizes.compressed == L::kZip64Escape) [[unlikely]] {
    return Zip64Sizes(b, sizes);
  }
  return sizes;
}

StoredDate ZipFormat::DateStored(ByteView b) { return {false, U16(b, L::kDate)}; }

StoredCheck ZipFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc32);
}

}  // namespace archive
