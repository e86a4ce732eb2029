// Probe of a ZIP file's central directory for the authenticity-verification (AV Info) mark:
// the header ID of the first extra block of the first central directory entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zipav {

// The header ID with which AV Info blocks start, read as a little-endian 16-bit number.
inline constexpr std::int16_t kAvInfoTag = 7;

// The first 2 bytes of the extra field of the first central directory entry, as stored; two
// zero bytes when that entry has no extra field; empty when the file does not exist, holds no
// end record in the windows searched, stores a negative directory offset, or ends before a field
// needed. Opens the file by name under the lowest free number and leaves nothing of its own open.
std::string ZipAvTag(std::string_view name);

// Up to `count` bytes of binary file `file_number` starting at position - 1 (1-based; the first
// byte returned is the one at 0-based offset position - 2); fewer when the file ends first.
// Raises 63 for a position below 2.
std::string ReadAt(int file_number, std::int64_t position, int count);

}  // namespace zipav
