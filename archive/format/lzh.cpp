// LZH: member headers each followed by its packed data, ended by a 00h byte. Levels 0 and 1
// carry the name in the header; levels 2 and 3 state the whole header's length and carry the
// name in an extended header.
#include "archive/format/field_reads.h"
#include "archive/format/format_rules.h"
#include "archive/format/header_layouts.h"

namespace archive {

using field_reads::U16;
using field_reads::U32;
using L = LzhLayout;

namespace {

enum class LzhLevel { kZeroOrOne, kTwo, kThree };

LzhLevel LevelOf(ByteView b) {
  const auto level = support::U8At(b, L::kLevel);
  if (level == LzhLevel2Layout::kLevel) return LzhLevel::kTwo;
  if (level == LzhLevel3Layout::kLevel) return LzhLevel::kThree;
  return LzhLevel::kZeroOrOne;
}

// A length field of `Length`'s width: 16 bits in levels 1 and 2, 32 in level 3.
template <typename Length>
std::optional<std::uint32_t> LengthAt(ByteView b, std::size_t at) {
  if constexpr (sizeof(Length) == 2) {
    return support::U16At(b, at);
  } else {
    return support::U32At(b, at);
  }
}

template <typename Level>
std::uint32_t StatedLength(ByteView b) {
  return LengthAt<typename Level::Length>(b, Level::kHeaderLength).value_or(0);
}

// Visits a chain of extended headers that starts at `at` with one `size` bytes long, each with
// its type and where its data lies. False when a length is damaged: too short for the type
// byte and the length field, or running past `bytes`.
template <typename Length, typename Visit>
bool WalkExtensions(ByteView bytes, std::size_t at, std::uint32_t size, Visit visit) {
  using E = LzhExtensionLayout;
  constexpr std::size_t kWidth = sizeof(Length);
  while (size != 0) {
    if (size < E::kData + kWidth || at > bytes.size() || size > bytes.size() - at) return false;
    visit(bytes[at + E::kType], at + E::kData, size - E::kData - kWidth);
    const std::size_t next_length = at + size - kWidth;
    at += size;
    size = *LengthAt<Length>(bytes, next_length);
  }
  return true;
}

// The extended headers of a level-2 or level-3 header, which is held whole: false when it is not
// held whole or its lengths are damaged (the header shorter than its fixed part, an extended
// header too short or running past the header).
template <typename Level, typename Visit>
bool WalkLevelExtensions(ByteView b, Visit visit) {
  using Length = typename Level::Length;
  const std::uint32_t length = StatedLength<Level>(b);
  if (length < Level::kFirstExtension || length > b.size()) return false;
  const ByteView header = b.first(length);
  return WalkExtensions<Length>(header, Level::kFirstExtension,
                                *LengthAt<Length>(header, Level::kFirstExtensionLength), visit);
}

// Level 1 keeps its extended headers after the header, in the packed data: those the bytes held
// show (level 0 has none).
template <typename Visit>
void WalkLevel1Extensions(ByteView b, Visit visit) {
  if (support::U8At(b, L::kLevel) != 1) return;
  const std::size_t first = L::kLengthBias + support::U8At(b, L::kHeaderLength).value_or(0);
  const std::optional<std::uint32_t> size =
      LengthAt<std::uint16_t>(b, first - sizeof(std::uint16_t));
  if (size) WalkExtensions<std::uint16_t>(b, first, *size, visit);
}

// Every extended header of the member that the bytes held show, whatever its level.
template <typename Visit>
void ForEachExtension(ByteView b, Visit visit) {
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      WalkLevelExtensions<LzhLevel2Layout>(b, visit);
      break;
    case LzhLevel::kThree:
      WalkLevelExtensions<LzhLevel3Layout>(b, visit);
      break;
    case LzhLevel::kZeroOrOne:
      WalkLevel1Extensions(b, visit);
      break;
  }
}

// The name of a level-2 or level-3 header: the data of its first 01h, empty when there is none;
// nullopt when the header is not held whole or is damaged.
template <typename Level>
std::optional<std::string_view> ExtendedNameOf(ByteView b) {
  using E = LzhExtensionLayout;
  std::optional<std::string_view> name;
  const bool intact =
      WalkLevelExtensions<Level>(b, [&](std::uint8_t type, std::size_t data, std::size_t size) {
        if (!name && type == E::kFileNameType) name = support::TextAt(b, data, size);
      });
  if (!intact) return std::nullopt;
  return name.value_or(std::string_view{});
}

// Levels 0 and 1: the name field, up to a NUL where some archivers put the file's comment.
std::string_view FieldName(ByteView b) {
  const std::size_t field = support::U8At(b, L::kNameLength).value_or(0);
  auto ended = support::NulEndedAt(b, L::kName, field);
  return ended ? *ended : support::TextAt(b, L::kName, field);
}

std::optional<std::string_view> NameOfLevel(ByteView b) {
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      return ExtendedNameOf<LzhLevel2Layout>(b);
    case LzhLevel::kThree:
      return ExtendedNameOf<LzhLevel3Layout>(b);
    case LzhLevel::kZeroOrOne:
      break;
  }
  return FieldName(b);
}

}  // namespace

bool LzhFormat::HasSignature(ByteView b) {
  return support::BytesEqualAt(b, L::kMethodDash, L::kDash);
}

bool LzhFormat::IsEnd(ByteView b) {
  if (!HasSignature(b)) return true;
  // A level-2 header of 256 bytes has a low length byte of 00h.
  if (LevelOf(b) == LzhLevel::kTwo) return support::U16At(b, LzhLevel2Layout::kHeaderLength) == 0;
  return support::U8At(b, L::kHeaderLength) == 0;
}

std::size_t LzhFormat::WholeLength(ByteView b) {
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

bool LzhFormat::FieldsHeld(ByteView b) {
  if (LevelOf(b) == LzhLevel::kZeroOrOne) return b.size() >= L::kFieldsEnd;
  return NameOfLevel(b).has_value();
}

// Levels 2 and 3 state the whole header's length; levels 0 and 1 the bytes after the first two.
std::optional<std::int64_t> LzhFormat::Next(ByteView b, std::int64_t position) {
  std::uint32_t header = 0;
  switch (LevelOf(b)) {
    case LzhLevel::kTwo:
      header = StatedLength<LzhLevel2Layout>(b);
      break;
    case LzhLevel::kThree:
      header = StatedLength<LzhLevel3Layout>(b);
      break;
    case LzhLevel::kZeroOrOne:
      header = L::kLengthBias + support::U8At(b, L::kHeaderLength).value_or(0u);
      break;
  }
  return field_reads::Advance(position, header, U32(b, L::kCompressedSize));
}

std::string_view LzhFormat::Name(ByteView b) { return NameOfLevel(b).value_or(std::string_view{}); }

// Levels 2 and 3 keep the name in an extended header, which is held whole or not read at all.
bool LzhFormat::NameCut(ByteView b) {
  if (LevelOf(b) != LzhLevel::kZeroOrOne) return false;
  return b.size() < L::kName + support::U8At(b, L::kNameLength).value_or(0u);
}

bool LzhFormat::InDirectory(ByteView b) {
  using E = LzhExtensionLayout;
  bool in_directory = false;
  ForEachExtension(b, [&](std::uint8_t type, std::size_t, std::size_t size) {
    if (type == E::kDirectoryType && size > 0) in_directory = true;
  });
  return in_directory;
}

// -lhd- is a directory (LHa for UNIX stores a symbolic link so too, its target after a "|" in
// the name); the Unix mode of a 50h extended header states the type where a writer stored it.
bool LzhFormat::NotRegular(ByteView b) {
  using E = LzhExtensionLayout;
  if (support::BytesEqualAt(b, L::kMethodDash, L::kDirectoryMethod)) return true;
  bool not_regular = false;
  ForEachExtension(b, [&](std::uint8_t type, std::size_t data, std::size_t size) {
    if (type == E::kUnixModeType && size >= sizeof(std::uint16_t)) {
      not_regular = UnixModeNotRegular(U16(b, data));
    }
  });
  return not_regular;
}

Sizes LzhFormat::SizesOf(ByteView b) {
  return {U32(b, L::kOriginalSize), U32(b, L::kCompressedSize)};
}

StoredDate LzhFormat::DateStored(ByteView b) {
  static_assert(LzhLevel2Layout::kUnixTime == LzhLevel3Layout::kUnixTime);
  if (LevelOf(b) != LzhLevel::kZeroOrOne) return {true, U32(b, LzhLevel2Layout::kUnixTime)};
  return {false, U16(b, L::kDate)};
}

// Levels 0 and 1 keep it after the name, levels 2 and 3 at a fixed place.
StoredCheck LzhFormat::CheckOf(ByteView b) {
  static_assert(LzhLevel2Layout::kCrc == LzhLevel3Layout::kCrc);
  constexpr auto kCrc16 = StoredCheck::Kind::kCrc16;
  if (LevelOf(b) != LzhLevel::kZeroOrOne) return CheckAt(b, LzhLevel2Layout::kCrc, kCrc16);
  return CheckAt(b, L::kCrcAfterName + support::U8At(b, L::kNameLength).value_or(0), kCrc16);
}

}  // namespace archive
