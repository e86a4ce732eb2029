// RAR 1.5 to 4: the marker block, the main header, then blocks up to the end block or the end of
// the file. File blocks are the members; every other block (service, recovery, old comment, AV
// and sub-blocks) is stepped over by its sizes. Solid archives are walked as any other.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using B = RarBlockLayout;
using L = RarFileLayout;

namespace {

std::uint8_t TypeOf(ByteView b) { return support::U8At(b, B::kType).value_or(0); }

std::uint32_t FlagsOf(ByteView b) { return U16(b, B::kFlags); }

// File and service blocks share a layout: their data size is always there, as the packed size.
bool HasFileLayout(std::uint8_t type) { return type == B::kFileType || type == B::kServiceType; }

// Where a file or service block's name starts: after the high sizes where they are there.
std::size_t NameStart(std::uint32_t flags) {
  return (flags & L::kLargeFlag) != 0 ? L::kLargeName : L::kName;
}

bool HostIsUnix(ByteView b) { return support::U8At(b, L::kHostOs) == L::kUnixHost; }

}  // namespace

bool RarFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, RarMarkerLayout::kSignature, RarMarkerLayout::kSignatureBytes);
}

Refusal RarFormat::RefusalOf(ByteView b) {
  using M = RarMarkerLayout;
  if (support::BytesEqualAt(b, M::kSignature, M::kRar14Bytes)) return Refusal::kUnreadVersion;
  const ByteView main = b.subspan(std::min(b.size(), M::kMainHeader));
  if (HasSignature(b) && TypeOf(main) == B::kMainType &&
      (FlagsOf(main) & M::kEncryptedHeadersFlag) != 0) {
    return Refusal::kEncryptedList;
  }
  return Refusal::kNone;
}

// A block of another type than those of the format, or a header shorter than its own fields,
// is no block: bytes after the archive, or damage. The marker is a block of its own. A file
// block's fixed fields are checked held once, so that each read after it is one load.
RarFormat::Decoded RarFormat::Decode(ByteView b) {
  Decoded d;
  if (!support::Holds(b, 0, B::kFixedLength)) return d;
  const std::uint8_t type = TypeOf(b);
  const std::uint32_t size = U16(b, B::kHeaderSize);
  if (size < B::kFixedLength || type < B::kMarkerType || type >= B::kEndType) return d;
  d.end = false;
  d.header_length = size;
  const std::uint32_t flags = FlagsOf(b);
  if (!HasFileLayout(type)) {
    const bool with_data = (flags & B::kDataFlag) != 0;
    d.held = b.size() >= (with_data ? B::kWithDataSize : B::kFixedLength);
    if (with_data) d.data_size = U32(b, B::kDataSize);
    return d;
  }
  const bool large = (flags & L::kLargeFlag) != 0;
  const std::size_t start = NameStart(flags);
  if (!support::Holds(b, 0, start)) return d;
  const std::size_t length = U16(b, L::kNameLength);
  const std::size_t name_end = start + length;
  if (name_end > size) {
    d.end = true;
    return d;
  }
  // A name that runs past the first read has the whole header read.
  d.held = b.size() >= name_end && (name_end <= std::size_t{kHeaderBytes} || b.size() >= size);
  if (!d.held) return d;
  const std::uint64_t high_packed = large ? U32(b, L::kHighPackedSize) : 0;
  const std::uint64_t high_size = large ? U32(b, L::kHighOriginalSize) : 0;
  d.data_size = U32(b, L::kPackedSize) | high_packed << 32;
  d.sizes = {U32(b, L::kOriginalSize) | high_size << 32, d.data_size};
  d.date = {false, U16(b, L::kDate)};
  if (type != B::kFileType) return d;
  // With the Unicode flag, the code-page name ends at a NUL and the encoded Unicode form follows;
  // a field without a NUL is the name in UTF-8.
  std::optional<std::string_view> ended;
  if ((flags & L::kUnicodeFlag) != 0) ended = support::NulEndedAt(b, start, length);
  d.name =
      ended ? *ended : std::string_view(reinterpret_cast<const char*>(b.data()) + start, length);
  return d;
}

std::optional<std::int64_t> RarFormat::Next(const Decoded& d, std::int64_t position) {
  return field_reads::Advance(position, d.header_length, d.data_size);
}

std::size_t RarFormat::WholeLength(ByteView b) {
  if (!HasFileLayout(TypeOf(b))) return 0;
  const auto length = support::U16At(b, L::kNameLength);
  if (!length || NameStart(FlagsOf(b)) + *length <= std::size_t{kHeaderBytes}) return 0;
  return U16(b, B::kHeaderSize);
}

StoredCheck RarFormat::CheckOf(ByteView b) {
  return CheckAt(b, L::kCrc, StoredCheck::Kind::kCrc32);
}

bool RarFormat::Encrypted(ByteView b) { return (FlagsOf(b) & L::kEncryptedFlag) != 0; }

bool RarFormat::NotRegular(ByteView b) {
  if ((FlagsOf(b) & L::kDirectoryBits) == L::kDirectoryBits) return true;
  return HostIsUnix(b) && UnixModeNotRegular(U32(b, L::kAttributes));
}

}  // namespace archive
