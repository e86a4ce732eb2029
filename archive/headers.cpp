// Signature and end tests, field checks, the next-header rule and the fields of each format,
// all read through the layouts and the bounds-checked reader.
#include "archive/headers.h"

#include <algorithm>
#include <initializer_list>

#include "archive/archive.h"
#include "archive/layouts.h"

namespace archive::headers {

namespace {

using support::BytesEqualAt;
using support::U16At;
using support::U32At;
using support::U64At;
using support::U8At;

// A header becomes current only when its fields are all held; an absent one reads as zero.
std::uint32_t U16(ByteView b, std::size_t at) { return U16At(b, at).value_or(0); }
std::uint32_t U32(ByteView b, std::size_t at) { return U32At(b, at).value_or(0); }

// Positions stay this far below the 64-bit limit, beyond any file, so no sum of a position and
// a length overflows.
constexpr std::uint64_t kFarthestPosition = std::uint64_t{1} << 62;

// `position` (1 or more) + `header` (below 2^32) + `data`; nullopt past kFarthestPosition.
std::optional<std::int64_t> Advance(std::int64_t position, std::uint32_t header,
                                    std::uint64_t data) {
  const std::uint64_t data_start = static_cast<std::uint64_t>(position) + header;
  if (data_start > kFarthestPosition || data > kFarthestPosition - data_start) return std::nullopt;
  return static_cast<std::int64_t>(data_start + data);
}

bool IsShortArcHeader(ByteView b) { return U8At(b, ArcLayout::kMethod) == ArcLayout::kShortMethod; }

// ---- LZH ----

std::optional<std::int64_t> LzhNext(ByteView b, std::int64_t position) {
  using L = LzhLayout;
  const std::uint32_t header = L::kLengthBias + U8At(b, L::kHeaderLength).value_or(0u);
  return Advance(position, header, U32(b, L::kCompressedSize));
}

// ---- ZIP ----

bool IsZip64Header(ByteView b) {
  using L = ZipLayout;
  return U32At(b, L::kCompressedSize) == L::kZip64Escape ||
         U32At(b, L::kOriginalSize) == L::kZip64Escape;
}

std::uint32_t ZipHeaderLength(ByteView b) {
  using L = ZipLayout;
  return L::kFixedLength + U16(b, L::kNameLength) + U16(b, L::kExtraLength);
}

// The data of the extra field's ZIP64 record; empty when there is none within the extra field.
ByteView Zip64Record(ByteView b) {
  using E = ZipExtraLayout;
  const std::size_t extra_start = ZipLayout::kFixedLength + U16(b, ZipLayout::kNameLength);
  if (extra_start > b.size()) return {};
  ByteView extra =
      b.subspan(extra_start)
          .first(std::min<std::size_t>(b.size() - extra_start, U16(b, ZipLayout::kExtraLength)));
  while (auto data_length = U16At(extra, E::kDataLength)) {
    if (*data_length > extra.size() - E::kData) return {};
    if (U16At(extra, E::kTag) == E::kZip64Tag) return extra.subspan(E::kData, *data_length);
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
    if (*size != ZipLayout::kZip64Escape) continue;
    if (auto wide = U64At(record, at)) *size = *wide;
    at += ZipExtraLayout::kZip64SizeWidth;
  }
  return sizes;
}

Sizes ZipSizes(ByteView b) {
  using L = ZipLayout;
  const Sizes sizes{U32(b, L::kOriginalSize), U32(b, L::kCompressedSize)};
  if (sizes.original == L::kZip64Escape || sizes.compressed == L::kZip64Escape) [[unlikely]] {
    return Zip64Sizes(b, sizes);
  }
  return sizes;
}

// Only a packed size of FFFFFFFFh refers the step to the ZIP64 record.
std::optional<std::int64_t> ZipNext(ByteView b, std::int64_t position) {
  using L = ZipLayout;
  std::uint64_t packed = U32(b, L::kCompressedSize);
  if (packed == L::kZip64Escape) [[unlikely]] {
    packed = Zip64Sizes(b, {U32(b, L::kOriginalSize), packed}).compressed;
  }
  return Advance(position, ZipHeaderLength(b), packed);
}

// A ZIP64 header's sizes lie in its extra field, so all of it must be held.
bool ZipFieldsHeld(ByteView b) {
  if (b.size() < ZipLayout::kFieldsEnd) return false;
  return b.size() >= ZipHeaderLength(b) || !IsZip64Header(b);
}

// ---- the other formats ----

std::optional<std::int64_t> ArcNext(ByteView b, std::int64_t position) {
  using L = ArcLayout;
  const std::uint32_t header = IsShortArcHeader(b) ? L::kShortHeaderLength : L::kFullHeaderLength;
  return Advance(position, header, U32(b, L::kCompressedSize));
}

// The archive's own header is stepped over by its size alone: in later ARJ its field at the
// packed-size offset holds a time, not a length.
std::optional<std::int64_t> ArjNext(ByteView b, std::int64_t position) {
  using L = ArjLayout;
  const bool archive_header = position == kFirstPosition;
  return Advance(position, L::kFraming + U16(b, L::kHeaderSize),
                 archive_header ? 0 : U32(b, L::kCompressedSize));
}

std::string_view ArcName(ByteView b) {
  using L = ArcLayout;
  auto ended = support::NulEndedAt(b, L::kName, L::kNameField);
  return ended ? *ended : support::TextAt(b, L::kName, L::kNameField - 1);
}

std::string_view ZooName(ByteView b) {
  using L = ZooEntryLayout;
  if (U8At(b, L::kDeleted) == L::kDeletedByte) return {};
  return support::NulEndedAt(b, L::kName, L::kNameField).value_or(std::string_view{});
}

// The name follows the fixed part of the header, whose length the header states.
std::string_view ArjName(ByteView b) {
  using L = ArjLayout;
  auto file_type = U8At(b, L::kFileType);
  auto fixed_part = U8At(b, L::kFirstHeaderSize);
  if (!file_type || *file_type > L::kLastMemberType || !fixed_part) return {};
  return support::NulEndedAt(b, L::kNameBase + *fixed_part, L::kNameField)
      .value_or(std::string_view{});
}

template <typename Layout>
Sizes SizesAt(ByteView b) {
  return {U32(b, Layout::kOriginalSize), U32(b, Layout::kCompressedSize)};
}

}  // namespace

bool HasSignature(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
      return U8At(b, ArcLayout::kMarker) == ArcLayout::kMarkerByte &&
             U8At(b, ArcLayout::kMethod) != ArcLayout::kEndMethod;
    case kLzhType:
      return BytesEqualAt(b, LzhLayout::kMethodDash, LzhLayout::kDash);
    case kZipType:
      return BytesEqualAt(b, ZipLayout::kSignature, ZipLayout::kSignatureBytes);
    case kZooType:
      return BytesEqualAt(b, ZooArchiveLayout::kTag, ZooArchiveLayout::kTagBytes);
    case kArjType:
      return BytesEqualAt(b, ArjLayout::kId, ArjLayout::kIdBytes);
    default:
      return false;
  }
}

bool IsEnd(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
    case kZipType:
      return !HasSignature(type, b);
    case kLzhType:
      return !HasSignature(type, b) || U8At(b, LzhLayout::kHeaderLength) == 0;
    case kZooType:
      return false;
    case kArjType:
      return !HasSignature(type, b) || U16At(b, ArjLayout::kHeaderSize) == 0;
    default:
      return true;
  }
}

std::size_t WholeLength(std::int16_t type, ByteView b) {
  switch (type) {
    case kZipType:
      return IsZip64Header(b) ? ZipHeaderLength(b) : 0;
    default:
      return 0;
  }
}

bool FieldsHeld(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
      return b.size() >=
             (IsShortArcHeader(b) ? ArcLayout::kShortFieldsEnd : ArcLayout::kFullFieldsEnd);
    case kLzhType:
      return b.size() >= LzhLayout::kFieldsEnd;
    case kZipType:
      return ZipFieldsHeld(b);
    case kZooType:
      return b.size() >= ZooEntryLayout::kFieldsEnd;
    case kArjType:
      return b.size() >= ArjLayout::kFieldsEnd;
    default:
      return false;
  }
}

std::optional<std::int64_t> NextPosition(std::int16_t type, ByteView b, std::int64_t position) {
  switch (type) {
    case kArcType:
      return ArcNext(b, position);
    case kLzhType:
      return LzhNext(b, position);
    case kZipType:
      return ZipNext(b, position);
    case kZooType: {
      // An absolute file offset; a chain that does not move forward has ended (the last entry
      // points to 0) or is damaged.
      const std::int64_t next = kFirstPosition + U32(b, ZooEntryLayout::kNextEntry);
      if (next <= position) return std::nullopt;
      return next;
    }
    case kArjType:
      return ArjNext(b, position);
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> ZooFirstEntry(ByteView archive_header) {
  auto offset = U32At(archive_header, ZooArchiveLayout::kFirstEntry);
  if (!offset) return std::nullopt;
  return kFirstPosition + *offset;
}

std::string_view Name(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
      return ArcName(b);
    case kLzhType:
      return support::TextAt(b, LzhLayout::kName, U8At(b, LzhLayout::kNameLength).value_or(0));
    case kZipType:
      return support::TextAt(b, ZipLayout::kName, U16(b, ZipLayout::kNameLength));
    case kZooType:
      return ZooName(b);
    case kArjType:
      return ArjName(b);
    default:
      return {};
  }
}

std::optional<Sizes> SizesOf(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType: {
      // Method 01h headers have no unpacked size: the member is stored as it is.
      const std::uint64_t compressed = U32(b, ArcLayout::kCompressedSize);
      return Sizes{IsShortArcHeader(b) ? compressed : U32(b, ArcLayout::kOriginalSize), compressed};
    }
    case kLzhType:
      return SizesAt<LzhLayout>(b);
    case kZipType:
      return ZipSizes(b);
    case kZooType:
      return SizesAt<ZooEntryLayout>(b);
    case kArjType:
      return SizesAt<ArjLayout>(b);
    default:
      return std::nullopt;
  }
}

StoredDate DateStored(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
      return {false, U16(b, ArcLayout::kDate)};
    case kLzhType:
      return {false, U16(b, LzhLayout::kDate)};
    case kZipType:
      return {false, U16(b, ZipLayout::kDate)};
    case kZooType:
      return {false, U16(b, ZooEntryLayout::kDate)};
    case kArjType:
      // Debian's and every other ARJ for UNIX write a Unix time where DOS ARJ writes a DOS stamp.
      if (U8At(b, ArjLayout::kHostOs) == ArjLayout::kUnixHost) {
        return {true, U32(b, ArjLayout::kDateTime)};
      }
      return {false, U16(b, ArjLayout::kDate)};
    default:
      return {};
  }
}

support::CalendarDate DateOf(std::int16_t type, ByteView b) {
  const StoredDate stored = DateStored(type, b);
  if (stored.unix_time) return support::LocalDateOf(stored.value);
  const auto word = static_cast<int>(stored.value);
  return {word / 512 + 1980, (word / 32) & 15, word & 31};
}

}  // namespace archive::headers
