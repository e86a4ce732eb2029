// One traits struct per format, private to the archive library: what a header of that format
// says, decided from the bytes held alone (a byte past them is absent). Each format's rules are
// defined in its own file (arc.cpp, lzh.cpp, zip.cpp, zip_central.cpp, zoo.cpp, arj.cpp, rar.cpp,
// rar5.cpp); Formats lists them, and SessionReads decides which one a session's type code,
// generation and directory flag mean.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "archive/archive.h"
#include "archive/format/header_layouts.h"
#include "support/bytes.h"

namespace archive {

using support::ByteView;

// Position of the first byte of the file, where every format but ZOO has its first header.
inline constexpr std::int64_t kFirstPosition = 1;

struct Sizes {
  std::uint64_t original = 0;
  std::uint64_t compressed = 0;
};

// The field a member's date is made from, as stored: a DOS date word, a Unix time, or a Windows
// time (RAR 5's time record), taken apart only when the date is asked for.
struct StoredDate {
  bool unix_time = false;
  std::uint64_t value = 0;
  bool windows_time = false;
};

// A Windows time (100 ns since 1601) as a Unix time, within what 32 bits hold.
inline std::uint32_t UnixTimeOfWindowsTime(std::uint64_t windows_time) {
  using E = Rar5ExtraLayout;
  const std::uint64_t seconds = windows_time / E::kWindowsTicksPerSecond;
  if (seconds <= E::kWindowsEpochToUnix) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(seconds - E::kWindowsEpochToUnix, UINT32_MAX));
}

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
//   kType                its type code (the type table, type_table.h, names its extensions)
//   kShortestStep        the least distance from one header to the next (ShortestStep)
//   HasSignature(b)      the bytes at the start of the file carry the format's signature
//   FirstHeader(b)       where its first member header is, from the bytes at the start
//   IsEnd(b)             the bytes read at a next position end the walk
//   WholeLength(b)       the length to read a header again with when its fields may run past
//                        the first kHeaderBytes; 0 when it never does
//   FieldsHeld(b)        every field the walk, the name, the sizes and the date read is held
//   Next(b, position)    where the header after the one at `position` begins; nullopt when the
//                        walk cannot go there
//   Name(b)              the member's name as stored; empty for no reportable member
//   NameCut(b)           only where a format states the name's length: the name runs past the
//                        bytes held (the file, or the first read, ends inside it)
//   InDirectory(b)       only where a format stores the directory apart from the name: the
//                        member lies in a directory
//   kBackslashSeparates  only where a format's names may separate directories with "\" as
//                        well as "/" (as DOS archivers write them, and their extractors read)
//   SizesOf(b)           unpacked and packed size, unsigned (absent bytes read as zero)
//   DateStored(b)        the field the member's date is made from
//   CheckOf(b)           the member's stored CRC (kNone when absent)
//   Encrypted(b)         only where a format marks it: the member's data is encrypted
//   NotRegular(b)        only where a format marks it: the member is no regular file (a
//                        directory, a symbolic or hard link, a FIFO, a device)
//   IsEmptyArchive(b)    only where an archive of no members has no signature but an end mark
//                        at the start: the file is such an archive
//   RefusalOf(b)         only where a file of the type may be one whose members are not read:
//                        why, from the bytes at the start (Refusal::kNone when they are read)
//   Decode(b)            only where a header's fields have no fixed places (RAR): what IsEnd,
//                        FieldsHeld, Name, SizesOf and DateStored give, found in one pass, as
//                        members end, held, name, sizes and date; Next(decoded, position) then
//                        steps from it, and the walk asks nothing else of a header
// A format that is a later generation of its type's (RAR 5) has kGeneration, not 0: it is taken
// where its signature is at the start, the type's first format otherwise.
// A format with a Directory (ZIP) has EndsWalk(b), the walk ended where it should, and
// SizesAfterData(b), the walk cannot step past this member: where either fails, the members
// from there on are read from that directory. A format read from a directory (kReadsDirectory)
// is reached only that way, never from a type code alone: it has no FirstHeader, and no row in
// the type table.

struct ArcFormat {
  static constexpr std::int16_t kType = kArcType;
  static constexpr std::int64_t kShortestStep = ArcLayout::kShortHeaderLength;
  static bool HasSignature(ByteView b);
  // The end mark at the start: an archive of no members.
  static bool IsEmptyArchive(ByteView b);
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
  static constexpr bool kBackslashSeparates = true;
  // Levels 0 and 1 state the length after the first two bytes.
  static constexpr std::int64_t kShortestStep = LzhLayout::kLengthBias;
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b);
  static std::size_t WholeLength(ByteView b);
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static bool NameCut(ByteView b);
  static bool InDirectory(ByteView b);
  static bool NotRegular(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

// A ZIP's members as its central directory lists them, for a ZIP whose local headers cannot
// be walked (sizes in data descriptors, a stub in front, a local header missing). No type of its
// own: a ZipFormat walk turns into this one, before the member it cannot read. Found from the
// end of the file, so it has neither a row in the type table nor a first header.
struct ZipCentralFormat {
  static constexpr std::int16_t kType = kZipType;
  static constexpr bool kReadsDirectory = true;
  static bool HasSignature(ByteView b);
  static bool IsEnd(ByteView b) { return !HasSignature(b); }
  static std::size_t WholeLength(ByteView b);
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static bool NameCut(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
  static bool Encrypted(ByteView b);
  static bool NotRegular(ByteView b);
};

// A local header keeps no file type: what a ZIP made on Unix says of one is in its central
// directory alone, which a local walk does not read (a link, a FIFO or a device there is caught
// after its extraction, by what the archiver left and by the local header's size and CRC).
struct ZipFormat {
  static constexpr std::int16_t kType = kZipType;
  static constexpr std::int64_t kShortestStep = ZipLayout::kFixedLength;
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b) { return !HasSignature(b); }
  // The walk ended where it should (at the central directory or an end record); at any other
  // bytes it could not go on, and the members come from the central directory, if there is one.
  static bool EndsWalk(ByteView b);
  // Flag bit 3: the member's sizes and CRC follow its data, and the header's may be 0.
  static bool SizesAfterData(ByteView b);
  using Directory = ZipCentralFormat;
  static std::size_t WholeLength(ByteView b);
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static bool NameCut(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
  static bool Encrypted(ByteView b);
};

// What a ZIP's end records say of its central directory: its length and its offset from the
// start of the archive (which a stub in front of the archive moves).
struct DirectoryExtent {
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The pure steps of finding a ZIP's central directory from the bytes at the end of the file.
namespace zip_directory {

// The bytes at the end of the file that hold its end record, with the longest comment, and the
// ZIP64 locator in front of it.
inline constexpr std::size_t kTailLength =
    ZipEndLayout::kFixedLength + ZipEndLayout::kLongestComment + Zip64LocatorLayout::kLength;

// The offset in `tail` (the last bytes of the file) of the end record: the last "PK 05h 06h"
// whose fixed part is held and whose comment ends within `tail`; nullopt when there is none.
std::optional<std::size_t> EndRecordAt(ByteView tail);
// The extent the end record at the start of `end` states.
DirectoryExtent EndRecordExtent(ByteView end);
// The offset of the ZIP64 end record that `locator` states, when it is a ZIP64 locator.
std::optional<std::uint64_t> Zip64EndOffset(ByteView locator);
// The extent a ZIP64 end record states, when `record` starts with one.
std::optional<DirectoryExtent> Zip64EndExtent(ByteView record);

}  // namespace zip_directory

// Where a ZIP's central directory is, found from the end of the file.
struct CentralDirectory {
  bool end_record = false;                   // an end record was found
  std::optional<std::int64_t> first_header;  // the file position of its first header
};

// The end record searched back over its comment, then the ZIP64 end record through its locator,
// and the directory's first header where it is found (made in zip_directory_search.cpp). Reads
// the session's file, leaving its position anywhere.
[[gnu::noinline]] CentralDirectory FindCentralDirectory(ArchiveSession& session);

struct ZooFormat {
  static constexpr std::int16_t kType = kZooType;
  // The chain's offsets need only move forward.
  static constexpr std::int64_t kShortestStep = 1;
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
  static constexpr std::int64_t kShortestStep = ArjLayout::kFraming;
  static bool HasSignature(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static bool IsEnd(ByteView b);
  static std::size_t WholeLength(ByteView) { return 0; }
  static bool FieldsHeld(ByteView b);
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position);
  static std::string_view Name(ByteView b);
  static bool NotRegular(ByteView b);
  static Sizes SizesOf(ByteView b);
  static StoredDate DateStored(ByteView b);
  static StoredCheck CheckOf(ByteView b);
};

// The rules of a format that decodes its header in one pass (Decode), each taken from that.
template <typename Format>
struct DecodedRules {
  static bool IsEnd(ByteView b) { return Format::Decode(b).end; }
  static bool FieldsHeld(ByteView b) { return Format::Decode(b).held; }
  static std::optional<std::int64_t> Next(ByteView b, std::int64_t position) {
    return Format::Next(Format::Decode(b), position);
  }
  static std::string_view Name(ByteView b) { return Format::Decode(b).name; }
  static Sizes SizesOf(ByteView b) { return Format::Decode(b).sizes; }
  static StoredDate DateStored(ByteView b) { return Format::Decode(b).date; }
};

// RAR 1.5 to 4: the marker block, the main header, then file, service and older blocks, each
// stepped over by its header size and data size, up to the end block or the end of the file.
struct RarFormat : DecodedRules<RarFormat> {
  static constexpr std::int16_t kType = kRarType;
  // Its archivers write a backslash between folders (RAR 5 writes "/").
  static constexpr bool kBackslashSeparates = true;
  static constexpr std::int64_t kShortestStep = RarBlockLayout::kFixedLength;
  // What the walk reads of a block.
  struct Decoded {
    bool end = true;
    bool held = false;
    std::string_view name;
    Sizes sizes;
    StoredDate date;
    std::uint32_t header_length = 0;
    std::uint64_t data_size = 0;
  };
  static Decoded Decode(ByteView b);
  using DecodedRules::Next;
  static std::optional<std::int64_t> Next(const Decoded& d, std::int64_t position);
  static bool HasSignature(ByteView b);
  // The main header's flag, or RAR 1.4's marker.
  static Refusal RefusalOf(ByteView b);
  // The marker is a block of its own, stepped over as the others are.
  static std::optional<std::int64_t> FirstHeader(ByteView) { return kFirstPosition; }
  static std::size_t WholeLength(ByteView b);
  static StoredCheck CheckOf(ByteView b);
  static bool Encrypted(ByteView b);
  static bool NotRegular(ByteView b);
};

// RAR 5: the marker, then blocks of variable-length fields, each stepped over by its header size
// and data size, up to the end block. File headers are read whole.
struct Rar5Format : DecodedRules<Rar5Format> {
  static constexpr std::int16_t kType = kRarType;
  static constexpr std::uint8_t kGeneration = 5;
  static constexpr std::int64_t kShortestStep = Rar5BlockLayout::kShortestBlock;
  // What the walk reads of a block, its file fields and extra records up to the time record;
  // the member's facts (CheckOf, Encrypted, NotRegular) are read only where asked for.
  struct Decoded {
    bool end = true;
    bool held = false;
    std::string_view name;
    Sizes sizes;
    // The time record's, else the header's Unix time; 0 (1970) where the header holds neither.
    StoredDate date{true, 0};
    std::size_t header_length = 0;
    std::uint64_t data_size = 0;
  };
  static Decoded Decode(ByteView b);
  using DecodedRules::Next;
  static std::optional<std::int64_t> Next(const Decoded& d, std::int64_t position);
  static bool HasSignature(ByteView b);
  // An archive-encryption header after the marker.
  static Refusal RefusalOf(ByteView b);
  static std::optional<std::int64_t> FirstHeader(ByteView) {
    return kFirstPosition + static_cast<std::int64_t>(Rar5BlockLayout::kSignatureBytes.size());
  }
  static std::size_t WholeLength(ByteView b);
  static StoredCheck CheckOf(ByteView b);
  static bool Encrypted(ByteView b);
  static bool NotRegular(ByteView b);
};

template <typename... Format>
struct FormatList {};

// The formats the reader walks; the type table names the extensions of each.
using Formats = FormatList<ZipFormat, LzhFormat, ArcFormat, ZooFormat, ArjFormat, RarFormat,
                           Rar5Format, ZipCentralFormat>;

template <typename Format>
inline constexpr bool kReadsDirectory = requires { requires Format::kReadsDirectory; };

template <typename Format>
inline constexpr std::uint8_t kGenerationOf = [] {
  if constexpr (requires { Format::kGeneration; }) {
    return Format::kGeneration;
  } else {
    return std::uint8_t{0};
  }
}();

// True when the session's headers are of `Format`.
template <typename Format>
bool SessionReads(std::int16_t type, std::uint8_t generation, bool from_directory) {
  return type == Format::kType && generation == kGenerationOf<Format> &&
         from_directory == kReadsDirectory<Format>;
}

// `visit(Format{})` for the format whose headers the session holds (its type's own, or its
// central directory's), `otherwise()` for none.
template <typename Visit, typename Otherwise>
decltype(auto) WithFormat(const ArchiveSession& session, Visit&& visit, Otherwise&& otherwise) {
  const std::int16_t type = session.ArchiveType;
  const std::uint8_t generation = session.Generation;
  const bool from_directory = session.FromCentralDirectory;
  return [&]<typename... Format>(FormatList<Format...>) -> decltype(otherwise()) {
    decltype(otherwise()) result{};
    const bool found =
        ((SessionReads<Format>(type, generation, from_directory) ? (result = visit(Format{}), true)
                                                                 : false) ||
         ...);
    return found ? result : otherwise();
  }(Formats{});
}

// The same for a visit that returns nothing.
template <typename Visit>
void ForFormat(const ArchiveSession& session, Visit&& visit) {
  const std::int16_t type = session.ArchiveType;
  const std::uint8_t generation = session.Generation;
  const bool from_directory = session.FromCentralDirectory;
  [&]<typename... Format>(FormatList<Format...>) {
    static_cast<void>(
        ((SessionReads<Format>(type, generation, from_directory) ? (visit(Format{}), true)
                                                                 : false) ||
         ...));
  }(Formats{});
}

// `visit(Format{})` for the own format of type code `type` (never one read from a directory)
// that the bytes at the start of the file, `start`, are: a later generation where its signature
// is there, the type's first format otherwise.
template <typename Visit>
void ForFormat(std::int16_t type, ByteView start, Visit&& visit) {
  auto one = [&]<typename Format>(Format format, bool later) {
    if constexpr (kReadsDirectory<Format>) {
      return false;
    } else {
      if (type != Format::kType || later != (kGenerationOf<Format> != 0)) return false;
      if (later && !Format::HasSignature(start)) return false;
      visit(format);
      return true;
    }
  };
  [&]<typename... Format>(FormatList<Format...>) {
    static_cast<void>((one(Format{}, true) || ...) || (one(Format{}, false) || ...));
  }(Formats{});
}

// The same for the type's first format, whatever the file holds.
template <typename Visit>
void ForFormat(std::int16_t type, Visit&& visit) {
  ForFormat(type, ByteView{}, visit);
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
// Whether the member's name, as its header states it, runs past the bytes held.
template <typename Format>
bool EntryNameCutIn(const ArchiveSession& session) {
  if constexpr (requires(ByteView b) { Format::NameCut(b); }) {
    return Format::NameCut(HeaderOf(session));
  } else {
    return false;
  }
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
// Whether the member's name may separate directories with "\" too.
template <typename Format>
constexpr bool BackslashSeparatesIn() {
  if constexpr (requires { Format::kBackslashSeparates; }) {
    return Format::kBackslashSeparates;
  } else {
    return false;
  }
}
template <typename Format>
Sizes EntrySizesIn(const ArchiveSession& session) {
  return Format::SizesOf(HeaderOf(session));
}
// Equal keys, equal dates. A Windows time's lowest bit (100 ns) never changes its second, and
// its keys lie above those of the other kinds.
inline std::uint64_t DateKeyOf(StoredDate stored) {
  if (stored.windows_time) return std::uint64_t{1} << 63 | stored.value >> 1;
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
// A Unix mode whose type bits name something other than a regular file; bits of 0 (the
// permission bits alone) say nothing.
inline bool UnixModeNotRegular(std::uint64_t mode) {
  const std::uint64_t type = mode & UnixModeLayout::kTypeBits;
  return type != 0 && type != UnixModeLayout::kRegular;
}

// Whether the member is no regular file, where its format marks that.
template <typename Format>
bool EntryNotRegularIn(const ArchiveSession& session) {
  if constexpr (requires(ByteView b) { Format::NotRegular(b); }) {
    return Format::NotRegular(HeaderOf(session));
  } else {
    return false;
  }
}

// Whether the member's data is encrypted, where its format marks that.
template <typename Format>
bool EntryEncryptedIn(const ArchiveSession& session) {
  if constexpr (requires(ByteView b) { Format::Encrypted(b); }) {
    return Format::Encrypted(HeaderOf(session));
  } else {
    return false;
  }
}

}  // namespace archive
