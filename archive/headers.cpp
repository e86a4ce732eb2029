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

enum class LzhLevel { kZeroOrOne, kTwo, kThree };

LzhLevel LevelOf(ByteView b) {
  const auto level = U8At(b, LzhLayout::kLevel);
  if (level == LzhLevel2Layout::kLevel) return LzhLevel::kTwo;
  if (level == LzhLevel3Layout::kLevel) return LzhLevel::kThree;
  return LzhLevel::kZeroOrOne;
}

template <typename L>
std::optional<std::uint32_t> LengthAt(ByteView b, std::size_t at) {
  if constexpr (sizeof(typename L::Length) == 2) {
    return U16At(b, at);
  } else {
    return U32At(b, at);
  }
}

template <typename L>
std::uint32_t StatedLength(ByteView b) {
  return LengthAt<L>(b, L::kHeaderLength).value_or(0);
}

// The name of a level-2 or level-3 header: the data of its first extended header 01h, empty
// when it has none; nullopt when the header is not held whole or its lengths are damaged (the
// header shorter than its fixed part, an extended header too short for its type and length or
// running past the header).
template <typename L>
std::optional<std::string_view> ExtendedName(ByteView b) {
  using E = LzhExtensionLayout;
  constexpr std::size_t kWidth = sizeof(typename L::Length);
  const std::uint32_t length = StatedLength<L>(b);
  if (length < L::kFirstExtension || length > b.size()) return std::nullopt;
  const ByteView header = b.first(length);
  std::optional<std::string_view> name;
  std::size_t at = L::kFirstExtension;
  std::uint32_t size = *LengthAt<L>(header, L::kFirstExtensionLength);
  while (size != 0) {
    if (size < E::kData + kWidth || size > header.size() - at) return std::nullopt;
    if (!name && header[at + E::kType] == E::kFileNameType) {
      name = support::TextAt(header, at + E::kData, size - E::kData - kWidth);
    }
    const std::size_t next_length = at + size - kWidth;
    at += size;
    size = *LengthAt<L>(header, next_length);
  }
  return name.value_or(std::string_view{});
}

// Levels 0 and 1: the name field, up to a NUL where some archivers put the file's comment.
std::string_view FieldName(ByteView b) {
  const std::size_t field = U8At(b, LzhLayout::kNameLength).value_or(0);
  auto ended = support::NulEndedAt(b, LzhLayout::kName, field);
  return ended ? *ended : support::TextAt(b, LzhLayout::kName, field);
}

std::optional<std::string_view> LzhName(ByteView b) {
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      return ExtendedName<LzhLevel2Layout>(b);
    case LzhLevel::kThree:
      return ExtendedName<LzhLevel3Layout>(b);
    case LzhLevel::kZeroOrOne:
      break;
  }
  return FieldName(b);
}

bool LzhIsEnd(ByteView b) {
  if (!BytesEqualAt(b, LzhLayout::kMethodDash, LzhLayout::kDash)) return true;
  // A level-2 header of 256 bytes has a low length byte of 00h.
  if (LevelOf(b) == LzhLevel::kTwo) return U16At(b, LzhLevel2Layout::kHeaderLength) == 0;
  return U8At(b, LzhLayout::kHeaderLength) == 0;
}

std::size_t LzhWholeLength(ByteView b) {
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      return StatedLength<LzhLevel2Layout>(b);
    case LzhLevel::kThree: {
      const std::uint32_t length = StatedLength<LzhLevel3Layout>(b);
      return length > kLongestLzhHeader ? 0 : length;
    }
    case LzhLevel::kZeroOrOne:
      break;
  }
  return 0;
}

bool LzhFieldsHeld(ByteView b) {
  if (LevelOf(b) == LzhLevel::kZeroOrOne) return b.size() >= LzhLayout::kFieldsEnd;
  return LzhName(b).has_value();
}

// Levels 2 and 3 state the whole header's length; levels 0 and 1 the bytes after the first two.
std::optional<std::int64_t> LzhNext(ByteView b, std::int64_t position) {
  using L = LzhLayout;
  std::uint32_t header = 0;
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      header = StatedLength<LzhLevel2Layout>(b);
      break;
    case LzhLevel::kThree:
      header = StatedLength<LzhLevel3Layout>(b);
      break;
    case LzhLevel::kZeroOrOne:
      header = L::kLengthBias + U8At(b, L::kHeaderLength).value_or(0u);
      break;
  }
  return Advance(position, header, U32(b, L::kCompressedSize));
}

StoredDate LzhDate(ByteView b) {
  static_assert(LzhLevel2Layout::kUnixTime == LzhLevel3Layout::kUnixTime);
  if (LevelOf(b) != LzhLevel::kZeroOrOne) return {true, U32(b, LzhLevel2Layout::kUnixTime)};
  return {false, U16(b, LzhLayout::kDate)};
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
      return LzhIsEnd(b);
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
    case kLzhType:
      return LzhWholeLength(b);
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
      return LzhFieldsHeld(b);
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
      return LzhName(b).value_or(std::string_view{});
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
      return LzhDate(b);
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
