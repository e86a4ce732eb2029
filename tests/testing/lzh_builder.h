// LZH members (header and stored -lh0- data) built field by field with the checksums and CRCs
// that lhasa verifies: levels 0 and 1 with a name field, level 2 with extended headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/byte_builder.h"

namespace testing_support {

// The CRC-16 of LZH archives (polynomial A001h, reflected, starting at 0).
inline unsigned LzhCrc16(std::string_view bytes) {
  unsigned crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// A level-0 or level-1 header with `method` ("-lh0-", "-lhd-") and the DOS `attribute`, then the
// data: +0 length +1 checksum +2 method +7 packed +11 size +15 time +17 date +19 attribute
// +20 level +21 field length +22 `name_field`, data CRC, and for level 1 the OS ID and an empty
// extended-header chain. The time is 12:00 unless `dos_time` says otherwise.
inline std::string LzhLevel01Member(std::string_view method, unsigned attribute, unsigned level,
                                    std::string_view name_field, std::string_view data,
                                    unsigned dos_date, unsigned dos_time = 0x6000) {
  const auto packed = static_cast<std::uint32_t>(data.size());
  ByteBuilder body;
  body.Bytes(method).U32(packed).U32(packed).U16(dos_time).U16(dos_date).U8(attribute).U8(level);
  body.U8(static_cast<unsigned>(name_field.size())).Bytes(name_field).U16(LzhCrc16(data));
  if (level == 1) body.Bytes("M").U16(0);
  unsigned checksum = 0;
  for (unsigned char byte : body.str()) checksum += byte;
  return ByteBuilder().U8(static_cast<unsigned>(body.size())).U8(checksum).Append(body).str() +
         std::string(data);
}

// A stored member (-lh0-, attribute 20h); `name_field` is stored as given, a NUL and a comment
// included.
inline std::string LzhMember(unsigned level, std::string_view name_field, std::string_view data,
                             unsigned dos_date, unsigned dos_time = 0x6000) {
  return LzhLevel01Member("-lh0-", 0x20, level, name_field, data, dos_date, dos_time);
}

// A level-0 directory entry as DOS LHA writes it: -lhd-, attribute 10h, no data.
inline std::string LzhDirectoryMember(std::string_view name, unsigned dos_date) {
  return LzhLevel01Member("-lhd-", 0x10, 0, name, "", dos_date);
}

struct LzhExtension {
  unsigned type;
  std::string data;
};

// A stored level-1 member whose extended headers follow its header, counted in its packed size as
// level 1 counts them.
inline std::string LzhLevel1Member(std::string_view name, std::string_view data, unsigned dos_date,
                                   const std::vector<LzhExtension>& extensions) {
  auto size_of = [](const LzhExtension& e) { return static_cast<unsigned>(e.data.size() + 3); };
  ByteBuilder chain;
  for (std::size_t k = 0; k < extensions.size(); ++k) {
    chain.U8(extensions[k].type).Bytes(extensions[k].data);
    chain.U16(k + 1 < extensions.size() ? size_of(extensions[k + 1]) : 0);
  }
  const auto packed = static_cast<std::uint32_t>(chain.size() + data.size());
  ByteBuilder body;
  body.Bytes("-lh0-").U32(packed).U32(static_cast<std::uint32_t>(data.size())).U16(0x6000);
  body.U16(dos_date).U8(0x20).U8(1).U8(static_cast<unsigned>(name.size())).Bytes(name);
  body.U16(LzhCrc16(data)).Bytes("M").U16(extensions.empty() ? 0 : size_of(extensions.front()));
  unsigned checksum = 0;
  for (unsigned char byte : body.str()) checksum += byte;
  return ByteBuilder().U8(static_cast<unsigned>(body.size())).U8(checksum).Append(body).str() +
         chain.str() + std::string(data);
}

// A level-2 member: +0 whole length +2 "-lh0-" +7 packed +11 size +15 Unix time +20 level 2
// +21 data CRC +23 OS ID +24 first extended header's length +26 a header-CRC extended header,
// then `extensions`; padded with 00h to `length` bytes when that is longer.
inline std::string LzhLevel2Member(const std::vector<LzhExtension>& extensions,
                                   std::string_view data, std::uint32_t unix_time,
                                   std::size_t length = 0) {
  std::vector<LzhExtension> chain = {{0x00, std::string(2, '\0')}};
  chain.insert(chain.end(), extensions.begin(), extensions.end());
  auto size_of = [](const LzhExtension& e) { return static_cast<unsigned>(e.data.size() + 3); };
  ByteBuilder tail;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    tail.U8(chain[k].type).Bytes(chain[k].data);
    tail.U16(k + 1 < chain.size() ? size_of(chain[k + 1]) : 0);
  }
  constexpr std::size_t kFixed = 26;
  if (kFixed + tail.size() < length) tail.Zeros(length - kFixed - tail.size());
  const auto packed = static_cast<std::uint32_t>(data.size());
  ByteBuilder header;
  header.U16(static_cast<unsigned>(kFixed + tail.size())).Bytes("-lh0-").U32(packed).U32(packed);
  header.U32(unix_time).U8(0x20).U8(2).U16(LzhCrc16(data)).Bytes("U").U16(size_of(chain[0]));
  std::string bytes = header.Append(tail).str();
  // The header CRC covers the whole header with its own field 0.
  const std::string crc = ByteBuilder().U16(LzhCrc16(bytes)).str();
  bytes.replace(kFixed + 1, 2, crc);
  return bytes + std::string(data);
}

// A level-3 header without its data: +0 word size 4 +2 "-lh0-" +7 packed +11 size +15 Unix time
// +20 level 3 +24 whole length +28 first extended header's length, then `extensions` as given
// (32-bit lengths). The whole length is the header's own unless `stated_length` says otherwise.
inline std::string LzhLevel3Header(std::uint32_t packed, std::uint32_t size,
                                   std::uint32_t unix_time, std::uint32_t first_length,
                                   std::string_view extensions, std::uint32_t stated_length = 0) {
  constexpr std::uint32_t kFixed = 32;
  const auto length = static_cast<std::uint32_t>(kFixed + extensions.size());
  ByteBuilder header;
  header.U16(4).Bytes("-lh0-").U32(packed).U32(size).U32(unix_time).U8(0x20).U8(3).U16(0);
  header.Bytes("U").U32(stated_length != 0 ? stated_length : length).U32(first_length);
  return header.Bytes(extensions).str();
}

}  // namespace testing_support
