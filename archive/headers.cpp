// Signature and end tests, field checks, the next-header rule and the fields of each format,
// all read through the layouts and the bounds-checked reader.
#include "archive/headers.h"

#include <limits>

#include "archive/archive.h"
#include "archive/layouts.h"

namespace archive::headers {

namespace {

using support::BytesEqualAt;
using support::U16At;
using support::U32At;
using support::U8At;

// A header becomes current only when its fields are all held; an absent one reads as zero.
std::uint32_t U16(ByteView b, std::size_t at) { return U16At(b, at).value_or(0); }
std::uint32_t U32(ByteView b, std::size_t at) { return U32At(b, at).value_or(0); }
std::int32_t I32(ByteView b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

bool IsShortArcHeader(ByteView b) { return U8At(b, ArcLayout::kMethod) == ArcLayout::kShortMethod; }

std::optional<std::int32_t> InRange(std::int64_t position) {
  if (position > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(position);
}

std::int64_t ArcStep(ByteView b) {
  using L = ArcLayout;
  std::size_t header = IsShortArcHeader(b) ? L::kShortHeaderLength : L::kFullHeaderLength;
  return static_cast<std::int64_t>(header) + U32(b, L::kCompressedSize);
}

std::int64_t LzhStep(ByteView b) {
  using L = LzhLayout;
  return static_cast<std::int64_t>(L::kLengthBias) + U8At(b, L::kHeaderLength).value_or(0) +
         U32(b, L::kCompressedSize);
}

std::int64_t ZipStep(ByteView b) {
  using L = ZipLayout;
  return static_cast<std::int64_t>(L::kFixedLength) + U16(b, L::kNameLength) +
         U16(b, L::kExtraLength) + U32(b, L::kCompressedSize);
}

// The archive's own header is stepped over by its size alone: in later ARJ its field at the
// packed-size offset holds a time, not a length.
std::int64_t ArjStep(ByteView b, bool archive_header) {
  using L = ArjLayout;
  std::int64_t step = static_cast<std::int64_t>(L::kFraming) + U16(b, L::kHeaderSize);
  return archive_header ? step : step + U32(b, L::kCompressedSize);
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
  return {I32(b, Layout::kOriginalSize), I32(b, Layout::kCompressedSize)};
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

bool FieldsHeld(std::int16_t type, ByteView b) {
  switch (type) {
    case kArcType:
      return b.size() >=
             (IsShortArcHeader(b) ? ArcLayout::kShortFieldsEnd : ArcLayout::kFullFieldsEnd);
    case kLzhType:
      return b.size() >= LzhLayout::kFieldsEnd;
    case kZipType:
      return b.size() >= ZipLayout::kFieldsEnd;
    case kZooType:
      return b.size() >= ZooEntryLayout::kFieldsEnd;
    case kArjType:
      return b.size() >= ArjLayout::kFieldsEnd;
    default:
      return false;
  }
}

std::optional<std::int32_t> NextPosition(std::int16_t type, ByteView b, std::int32_t position) {
  switch (type) {
    case kArcType:
      return InRange(position + ArcStep(b));
    case kLzhType:
      return InRange(position + LzhStep(b));
    case kZipType:
      return InRange(position + ZipStep(b));
    case kZooType: {
      // An absolute file offset; a chain that does not move forward has ended (the last entry
      // points to 0) or is damaged.
      std::int64_t next = std::int64_t{kFirstPosition} + U32(b, ZooEntryLayout::kNextEntry);
      if (next <= position) return std::nullopt;
      return InRange(next);
    }
    case kArjType:
      return InRange(position + ArjStep(b, position == kFirstPosition));
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> ZooFirstEntry(ByteView archive_header) {
  auto offset = U32At(archive_header, ZooArchiveLayout::kFirstEntry);
  if (!offset) return std::nullopt;
  return InRange(std::int64_t{kFirstPosition} + *offset);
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
      std::int32_t compressed = I32(b, ArcLayout::kCompressedSize);
      return Sizes{IsShortArcHeader(b) ? compressed : I32(b, ArcLayout::kOriginalSize), compressed};
    }
    case kLzhType:
      return SizesAt<LzhLayout>(b);
    case kZipType:
      return SizesAt<ZipLayout>(b);
    case kZooType:
      return SizesAt<ZooEntryLayout>(b);
    case kArjType:
      return SizesAt<ArjLayout>(b);
    default:
      return std::nullopt;
  }
}

std::uint16_t DateWord(std::int16_t type, ByteView b) {
  std::size_t at = 0;
  switch (type) {
    case kArcType:
      at = ArcLayout::kDate;
      break;
    case kLzhType:
      at = LzhLayout::kDate;
      break;
    case kZipType:
      at = ZipLayout::kDate;
      break;
    case kZooType:
      at = ZooEntryLayout::kDate;
      break;
    case kArjType:
      at = ArjLayout::kDate;
      break;
    default:
      return 0;
  }
  return static_cast<std::uint16_t>(U16(b, at));
}

StoredDate DateStored(std::int16_t type, ByteView b) {
  // Debian's and every other ARJ for UNIX write a Unix time where DOS ARJ writes a DOS stamp.
  if (type == kArjType && U8At(b, ArjLayout::kHostOs) == ArjLayout::kUnixHost) {
    return {true, U32(b, ArjLayout::kDateTime)};
  }
  return {false, DateWord(type, b)};
}

support::CalendarDate DateOf(std::int16_t type, ByteView b) {
  const StoredDate stored = DateStored(type, b);
  if (stored.unix_time) return support::LocalDateOf(stored.value);
  const auto word = static_cast<int>(stored.value);
  return {word / 512 + 1980, (word / 32) & 15, word & 31};
}

}  // namespace archive::headers
