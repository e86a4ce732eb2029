// What one header says, decided from the bytes held alone (a byte past them is absent). Only
// the walk in archive.cpp positions and reads the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/bytes.h"
#include "support/text.h"

namespace archive::headers {

using support::ByteView;

// Position of the first byte of the file, where every format but ZOO has its first header.
inline constexpr std::int32_t kFirstPosition = 1;

// True when the bytes read at the start of the file carry the format's signature.
bool HasSignature(std::int16_t type, ByteView bytes);

// True when the bytes read at a next position end the walk: no header of the format, or its
// end marker. Never for ZOO, whose chain of entries ends by its offsets.
bool IsEnd(std::int16_t type, ByteView bytes);

// True when every fixed field that the walk, the name, the sizes and the date use is held.
bool FieldsHeld(std::int16_t type, ByteView bytes);

// Where the header after the one at `position` begins; nullopt when the walk cannot go there:
// outside the signed 32-bit range or, for ZOO, not beyond `position`.
std::optional<std::int32_t> NextPosition(std::int16_t type, ByteView bytes, std::int32_t position);

// Position of the first directory entry named by a ZOO archive header; nullopt when the offset
// is not held or does not fit.
std::optional<std::int32_t> ZooFirstEntry(ByteView archive_header);

// The member's name as stored; empty for a header that is no reportable member or whose name
// cannot be read. A length-counted name longer than the bytes held comes back shortened.
std::string_view Name(std::int16_t type, ByteView bytes);

struct Sizes {
  std::int32_t original = 0;
  std::int32_t compressed = 0;
};

// Stored sizes as two's-complement values (absent bytes read as zero); nullopt for an
// unknown type.
std::optional<Sizes> SizesOf(std::int16_t type, ByteView bytes);

// The DOS date word (0 when absent or for an unknown type).
std::uint16_t DateWord(std::int16_t type, ByteView bytes);

// The field a member's date is made from: a DOS date word, or an ARJ header's Unix time.
struct StoredDate {
  bool unix_time = false;
  std::uint32_t value = 0;
};
StoredDate DateStored(std::int16_t type, ByteView bytes);

// The member's date, unchecked: the DOS date word taken apart, or for an ARJ header made on
// UNIX the local date of its Unix time.
support::CalendarDate DateOf(std::int16_t type, ByteView bytes);

}  // namespace archive::headers
