// What ZIP local and central headers share: the lengths in front of the name, the extra field
// after it and the ZIP64 record in that field, read through either header's layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive::zip_field_reads {

// The header's length through its extra field.
template <typename Layout>
std::uint32_t ThroughExtra(ByteView b) {
  return Layout::kFixedLength + field_reads::U16(b, Layout::kNameLength) +
         field_reads::U16(b, Layout::kExtraLength);
}

template <typename Layout>
bool IsZip64Header(ByteView b) {
  return support::U32At(b, Layout::kCompressedSize) == Layout::kZip64Escape ||
         support::U32At(b, Layout::kOriginalSize) == Layout::kZip64Escape;
}

// The length to read the header again with: through its extra field where the ZIP64 record
// there holds its sizes; 0 otherwise.
template <typename Layout>
std::size_t WholeLength(ByteView b) {
  return IsZip64Header<Layout>(b) ? ThroughExtra<Layout>(b) : 0;
}

// The fixed fields held, and all of the extra field where a ZIP64 header's sizes lie in it.
template <typename Layout>
bool FieldsHeld(ByteView b) {
  if (b.size() < Layout::kFieldsEnd) return false;
  return b.size() >= ThroughExtra<Layout>(b) || !IsZip64Header<Layout>(b);
}

// The data of the extra field's ZIP64 record; empty when there is none within the extra field.
template <typename Layout>
ByteView Zip64Record(ByteView b) {
  using E = ZipExtraLayout;
  const std::size_t extra_start = Layout::kFixedLength + field_reads::U16(b, Layout::kNameLength);
  if (extra_start > b.size()) return {};
  ByteView extra = b.subspan(extra_start)
                       .first(std::min<std::size_t>(b.size() - extra_start,
                                                    field_reads::U16(b, Layout::kExtraLength)));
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
template <typename Layout>
[[gnu::noinline]] Sizes Zip64Sizes(ByteView b, Sizes sizes) {
  const ByteView record = Zip64Record<Layout>(b);
  std::size_t at = 0;
  for (std::uint64_t* size : {&sizes.original, &sizes.compressed}) {
    if (*size != Layout::kZip64Escape) continue;
    if (auto wide = support::U64At(record, at)) *size = *wide;
    at += ZipExtraLayout::kZip64SizeWidth;
  }
  return sizes;
}

template <typename Layout>
Sizes SizesOf(ByteView b) {
  const Sizes sizes{field_reads::U32(b, Layout::kOriginalSize),
                    field_reads::U32(b, Layout::kCompressedSize)};
  if (sizes.original == Layout::kZip64Escape || sizes.compressed == Layout::kZip64Escape)
      [[unlikely]] {
    return Zip64Sizes<Layout>(b, sizes);
  }
  return sizes;
}

// Bit 0 of the general-purpose flags: the member's data is encrypted.
template <typename Layout>
bool Encrypted(ByteView b) {
  return (field_reads::U16(b, Layout::kFlags) & Layout::kEncryptedFlag) != 0;
}

template <typename Layout>
std::string_view Name(ByteView b) {
  return support::TextAt(b, Layout::kName, field_reads::U16(b, Layout::kNameLength));
}

template <typename Layout>
bool NameCut(ByteView b) {
  return b.size() < Layout::kName + field_reads::U16(b, Layout::kNameLength);
}

}  // namespace archive::zip_field_reads
