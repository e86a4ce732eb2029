// CRC-32 from zlib; the CRC-16 of the DOS archivers, which zlib lacks, from a table made at
// compile time.
#include "support/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace support {

namespace {

constexpr std::array<std::uint16_t, 256> kCrc16Table = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}();

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  uLong value = crc;
  // zlib takes at most a uInt of bytes at a time.
  while (!bytes.empty()) {
    const std::size_t part = std::min<std::size_t>(bytes.size(), UINT_MAX);
    value = crc32(value, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(part));
    bytes.remove_prefix(part);
  }
  return static_cast<std::uint32_t>(value);
}

std::uint16_t Crc16(std::uint16_t crc, std::string_view bytes) {
  unsigned value = crc;
  for (const unsigned char byte : bytes) value = (value >> 8) ^ kCrc16Table[(value ^ byte) & 0xFF];
  return static_cast<std::uint16_t>(value);
}

}  // namespace support
