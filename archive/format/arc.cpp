// ARC and PAK: a chain of member headers, each followed by its packed data, ended by 1Ah 00h.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using L = ArcLayout;

namespace {

// Method 01h headers are short: they have no unpacked size, the member being stored as it is.
bool IsShortHeader(ByteView b) { return support::U8At(b, L::kMethod) == L::kShortMethod; }

}  // namespace

bool ArcFormat::HasSignature(ByteView b) {
  return support::U8At(b, L::kMarker) == L::kMarkerByte &&
         support::U8At(b, L::kMethod) != L::kEndMethod;
}

bool ArcFormat::IsEmptyArchive(ByteView b) {
  return support::U8At(b, L::kMarker) == L::kMarkerByte &&
         support::U8At(b, L::kMethod) == L::kEndMethod;
}

bool ArcFormat::FieldsHeld(ByteView b) {
  return b.size() >= (IsShortHeader(b) ? L::kShortFieldsEnd : L::kFullFieldsEnd);
}

std::optional<std::int64_t> ArcFormat::Next(ByteView b, std::int64_t position) {
  const std::uint32_t header = IsShortHeader(b) ? L::kShortHeaderLength : L::kFullHeaderLength;
  return field_reads::Advance(position, header, U32(b, L::kCompressedSize));
}

std::string_view ArcFormat::Name(ByteView b) {
  auto ended = support::NulEndedAt(b, L::kName, L::kNameField);
  return ended ? *ended : support::TextAt(b, L::kName, L::kNameField - 1);
}

Sizes ArcFormat::SizesOf(ByteView b) {
  const std::uint64_t compressed = U32(b, L::kCompressedSize);
  return {IsShortHeader(b) ? compressed : U32(b, L::kOriginalSize), compressed};
}

StoredDate ArcFormat::DateStored(ByteView b) { return {false, U16(b, L::kDate)}; }

StoredCheck ArcFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc16);
}

}  // namespace archive
