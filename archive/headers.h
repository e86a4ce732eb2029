// What one header says, decided from the bytes held alone (a byte past them is absent). Only
// the walk in archive.cpp positions and reads the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/bytes.h"
#include "support/text.h"

namespace archive::headers {

using support::ByteView;

// Position of the first byte of the file, where every format but ZOO has its first header.
inline constexpr std::int64_t kFirstPosition = 1;

// True when the bytes read at the start of the file carry the format's signature.
bool HasSignature(std::int16_t type, ByteView bytes);

// True when the bytes read at a next position end the walk: no header of the format, or its
// end marker. Never for ZOO, whose chain of entries ends by its offsets.
bool IsEnd(std::int16_t type, ByteView bytes);

// The length a header must be read with for every field read to be held, when the header
// may run past the first kHeaderBytes: a level-2 or level-3 LZH header's stated length (0 past
// kLongestLzhHeader), a ZIP64 local header's length through its extra field. 0 for all others.
std::size_t WholeLength(std::int16_t type, ByteView bytes);

// True when every field that the walk, the name, the sizes and the date use is held; false too
// for a level-2 or level-3 LZH header whose lengths are damaged.
bool FieldsHeld(std::int16_t type, ByteView bytes);

// Where the header after the one at `position` begins; nullopt when the walk cannot go there:
// further than any file reaches or, for ZOO, not beyond `position`.
std::optional<std::int64_t> NextPosition(std::int16_t type, ByteView bytes, std::int64_t position);

// Position of the first directory entry named by a ZOO archive header; nullopt when the offset
// is not held.
std::optional<std::int64_t> ZooFirstEntry(ByteView archive_header);

// The member's name as stored; empty for a header that is no reportable member or whose name
// cannot be read. A length-counted name longer than the bytes held comes back shortened.
std::string_view Name(std::int16_t type, ByteView bytes);

struct Sizes {
  std::uint64_t original = 0;
  std::uint64_t compressed = 0;
};

// Stored sizes, unsigned (absent bytes read as zero), ZIP64 sizes where a ZIP header refers to
// them; nullopt for an unknown type.
std::optional<Sizes> SizesOf(std::int16_t type, ByteView bytes);

// The field a member's date is made from: a DOS date word, or the Unix time of an ARJ header
// made on UNIX or of a level-2 or level-3 LZH header (0 when absent or for an unknown type).
struct StoredDate {
  bool unix_time = false;
  std::uint32_t value = 0;
};
StoredDate DateStored(std::int16_t type, ByteView bytes);

// The member's date, unchecked: the DOS date word taken apart, or the local date of a stored
// Unix time.
support::CalendarDate DateOf(std::int16_t type, ByteView bytes);

}  // namespace archive::headers
