// The CRCs archivers store for a member's unpacked data, to check what an archiver extracted.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// The CRC-32 of ZIP and ARJ over `bytes`, continued from `crc` (0 for the first bytes).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes);

// The CRC-16 of LZH, ARC, PAK and ZOO (polynomial A001h, reflected, starting at 0) over `bytes`,
// continued from `crc` (0 for the first bytes).
std::uint16_t Crc16(std::uint16_t crc, std::string_view bytes);

}  // namespace support
