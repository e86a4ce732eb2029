// One traits struct per format: what a header of that format says, decided from the bytes held
// alone (a byte past them is absent). Each format's rules are defined in its own file
// (arc.cpp, lzh.cpp, zip.cpp, zoo.cpp, arj.cpp); Formats lists them, and WithFormat is the one
// place where a type code becomes a format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "archive/archive.h"
#include "support/bytes.h"

namespace archive {

using support::ByteView;

// Position of the first byte of the file, where every format but ZOO has its first header.
inline constexpr std::int64_t kFirstPosition = 1;

struct Sizes {
  std::uint64_t original = 0;
  std::uint64_t compressed = 0;
};

// The field a member's date is made from: a DOS date word, or a Unix time.
struct StoredDate {
  bool unix_time = false;
  std::uint32_t value = 0;
};

// The check value a header stores for its member's unpacked data; absent where the header's
// bytes end before it.
struct StoredCheck {
  enum class Kind : std::uint8_t { kNone, kCrc16, kCrc32 };
  Kind kind = Kind::kNone;
  std::uint32_t value = 0;
};

// The CRC of `kind` stored at `at`; kNone when the bytes end before it.
inline StoredCheck CheckAt(ByteView b, std::size_t at, StoredCheck::Kind kind) {
  std::optional<std::uint32_t> value;
  if (kind == StoredCheck::Kind::kCrc16) {
    value = support::U16At(b, at);
  } else {
    value = support::U32At(b, at);
  }
  if (!value) return {};
  return {kind, *value};
}

// Every format has these, each a pure function of the header's bytes:
//   kType, kExtensions   its type code and the extensions that name it
//   HasSignature(b)      the bytes at the start of the file carry the format's signature
//   FirstHeader(b)       where its first member header is, from the bytes at the start
//   IsEnd(b)             the bytes read at a next position end the walk
//   WholeLength(b)       the length to read a header again with when its fields may run past
//                        the first kHeaderBytes; 0 when it never does
//   FieldsHeld(b)        every field the walk, the name, the sizes and the date read is held
//   Next(b, position)    where the header after the one at `position` begins; nullopt when the
//                        walk cannot go there
//   Name(b)              the member's name as stored; empty for no reportable member
//   InDirectory(b)       only where a format stores the directory apart from the name: the
//                        member lies in a directory
//   SizesOf(b)           unpacked and packed size, unsigned (absent bytes read as zero)
//   DateStored(b)        the field the member's date is made from
//   CheckOf(b)           the member's stored CRC (kNone when absent)

struct ArcFormat {
  static constexpr std::int16_t kType = kArcType;
  static constexpr std::string_view kExtensions[] = {".ARC", ".PAK"};
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b) { return !HasSignature(b); }
  static std::size_t WholeLength(ByteView) { return 0; }
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

struct LzhFormat {
  static constexpr std::int16_t kType = kLzhType;
  static constexpr std::string_view kExtensions[] = {".LZH"};
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b);
  static std::size_t WholeLength(ByteView b);
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static bool InDirectory(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

struct ZipFormat {
  static constexpr std::int16_t kType = kZipType;
  static constexpr std::string_view kExtensions[] = {".ZIP"};
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b) { return !HasSignature(b); }
  static std::size_t WholeLength(ByteView b);
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

struct ZooFormat {
  static constexpr std::int16_t kType = kZooType;
  static constexpr std::string_view kExtensions[] = {".ZOO"};
  static bool HasSignature(ByteView b);
  // The archive header names the first directory entry; nullopt when that is not held.
  static std::optional<std::int64_t> FirstHeader(ByteView b);
  // The chain of entries ends by its offsets, never at the bytes read.
  static bool IsEnd(ByteView) { return false; }
  static std::size_t WholeLength(ByteView) { return 0; }
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

struct ArjFormat {
  static constexpr std::int16_t kType = kArjType;
  static constexpr std::string_view kExtensions[] = {".ARJ"};
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b);
  static std::size_t WholeLength(ByteView) { return 0; }
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

template <typename... Format>
struct FormatList {};

// The formats, in the order their extensions are tried on a name that holds no ".".
using Formats = FormatList<ZipFormat, LzhFormat, ArcFormat, ZooFormat, ArjFormat>;

// `visit(Format{})` for the format whose type code is `type`, `otherwise()` for none.
template <typename Visit, typename Otherwise>
decltype(auto) WithFormat(std::int16_t type, Visit&& visit, Otherwise&& otherwise) {
  return [&]<typename... Format>(FormatList<Format...>) -> decltype(otherwise()) {
    decltype(otherwise()) result{};
    const bool found = ((type == Format::kType ? (result = visit(Format{}), true) : false) || ...);
    return found ? result : otherwise();
  }(Formats{});
}

// The same for a visit that returns nothing.
template <typename Visit>
void ForFormat(std::int16_t type, Visit&& visit) {
  [&]<typename... Format>(FormatList<Format...>) {
    static_cast<void>(((type == Format::kType ? (visit(Format{}), true) : false) || ...));
  }(Formats{});
}

// The current member's fields for a caller that knows the archive's format at compile time, so
// that a loop over the members looks the format up once: what EntryNameView, EntrySizes and
// EntryDateKey give.
inline ByteView HeaderOf(const ArchiveSession& session) {
  return support::AsBytes(session.HeaderBuffer);
}
template <typename Format>
std::string_view EntryNameIn(const ArchiveSession& session) {
  return Format::Name(HeaderOf(session));
}
// Whether the member lies in a directory that its format stores apart from the name (in the
// others the directory is part of the name).
template <typename Format>
bool EntryInDirectoryIn(const ArchiveSession& session) {
  if constexpr (requires(ByteView b) { Format::InDirectory(b); }) {
    return Format::InDirectory(HeaderOf(session));
  } else {
    return false;
  }
}
template <typename Format>
Sizes EntrySizesIn(const ArchiveSession& session) {
  return Format::SizesOf(HeaderOf(session));
}
inline std::uint64_t DateKeyOf(StoredDate stored) {
  return (stored.unix_time ? std::uint64_t{1} << 32 : 0) | stored.value;
}
template <typename Format>
std::uint64_t EntryDateKeyIn(const ArchiveSession& session) {
  return DateKeyOf(Format::DateStored(HeaderOf(session)));
}
template <typename Format>
StoredCheck EntryCheckIn(const ArchiveSession& session) {
  return Format::CheckOf(HeaderOf(session));
}

// ArchiveNext for an open archive of this format (made in archive.cpp for every format).
template <typename Format>
void ArchiveNextIn(ArchiveSession& session, std::int16_t& status);

// The length a header of `type` must be read with for every field read to be held (0: the first
// read always suffices).
inline std::size_t WholeLength(std::int16_t type, ByteView b) {
  return WithFormat(
      type, [&](auto format) { return decltype(format)::WholeLength(b); },
      [] { return std::size_t{0}; });
}

}  // namespace archive
