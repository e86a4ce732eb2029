// LZH members built in the test with the checksums lhasa verifies: the header's byte sum and the
// data's CRC-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/byte_builder.h"

namespace testing_support {

// CRC-16 as LZH archivers compute it (polynomial A001h, reflected, starting at 0).
inline unsigned LzhCrc16(std::string_view data) {
  unsigned crc = 0;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// A level-0 header and the data of one stored (-lh0-) member. `name_field` is the whole name
// field, which some archivers end with a 00h and a comment.
inline std::string LzhLevel0Member(std::string_view name_field, std::string_view data,
                                   unsigned date = DosDate(1994, 3, 15)) {
  const auto size = static_cast<std::uint32_t>(data.size());
  ByteBuilder body;
  body.Bytes("-lh0-").U32(size).U32(size).U16(0x6000).U16(date).U8(0x20).U8(0);
  body.U8(static_cast<unsigned>(name_field.size())).Bytes(name_field).U16(LzhCrc16(data));
  unsigned sum = 0;
  for (unsigned char byte : body.str()) sum += byte;
  return ByteBuilder()
      .U8(static_cast<unsigned>(body.size()))
      .U8(sum & 0xFF)
      .Append(body)
      .Bytes(data)
      .str();
}

// A level-0 archive of one stored member and its end mark.
inline std::string LzhLevel0Archive(std::string_view name, std::string_view data) {
  return LzhLevel0Member(name, data) + std::string(1, '\0');
}

}  // namespace testing_support
