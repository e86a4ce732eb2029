// A whole ZIP built in the test: local headers, the central directory and its end record, as a
// ZIP archiver lays them out. CRCs are left zero unless asked for: the survey reads only that of
// FILE_ID.DIZ, to check what an archiver extracts, and most archivers either never check them or
// never get that far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/byte_builder.h"

namespace testing_support {

struct ZipMember {
  std::string name = {};
  std::string data = {};  // as stored
  unsigned method = 0;
  std::uint32_t unpacked_size = 0;  // for method 0, the data's size
  unsigned date = DosDate(1994, 3, 15);
  std::string extra = {};       // the extra field, in the local and the central header
  bool unix_directory = false;  // made on Unix with a directory's mode, whatever the name says
  bool with_crc = false;        // the data's true CRC-32, for extractors that check it
};

// The CRC-32 of ZIP (polynomial EDB88320h, reflected).
inline std::uint32_t ZipCrc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// An extra-field block: +0 tag, +2 data length, +4 data.
inline std::string ZipExtraBlock(unsigned tag, std::string_view data = {}) {
  return ByteBuilder().U16(tag).U16(static_cast<unsigned>(data.size())).Bytes(data).str();
}

// The fields local and central headers share, from "version needed" (+4 local, +6 central)
// through the extra-field length.
inline ByteBuilder ZipSharedFields(const ZipMember& m) {
  const auto packed = static_cast<std::uint32_t>(m.data.size());
  const std::uint32_t unpacked = m.method == 0 ? packed : m.unpacked_size;
  ByteBuilder fields;
  fields.U16(20).U16(0).U16(m.method).U16(0).U16(m.date).U32(m.with_crc ? ZipCrc32(m.data) : 0);
  fields.U32(packed).U32(unpacked).U16(static_cast<unsigned>(m.name.size()));
  return fields.U16(static_cast<unsigned>(m.extra.size()));
}

// "PK\3\4", the shared fields, name, extra field, then the data.
inline std::string ZipLocalHeader(const ZipMember& m) {
  return ByteBuilder().Bytes("PK\x03\x04").Append(ZipSharedFields(m)).Bytes(m.name).str() +
         m.extra + m.data;
}

// "PK\1\2": +4 version made by (Unix for a directory), the shared fields, +32 comment length,
// +34 disk, +36 internal and +38 external attributes, +42 the local header's offset, +46 name.
inline std::string ZipCentralHeader(const ZipMember& m, std::uint32_t local_at = 0) {
  const std::uint32_t external = m.unix_directory ? (040755u << 16 | 0x10) : 0;
  ByteBuilder h;
  h.Bytes("PK\x01\x02").U16(m.unix_directory ? (3 << 8 | 20) : 20).Append(ZipSharedFields(m));
  h.U16(0).U16(0).U16(0).U32(external).U32(local_at).Bytes(m.name).Bytes(m.extra);
  return h.str();
}

// "PK\5\6": +10 entries, +12 directory size, +16 directory offset, +20 comment length, comment.
inline std::string ZipEndRecord(unsigned entries, std::uint32_t directory_size,
                                std::uint32_t directory_offset, std::string_view comment = {}) {
  ByteBuilder end;
  end.Bytes("PK\x05\x06").U16(0).U16(0).U16(entries).U16(entries).U32(directory_size);
  end.U32(directory_offset).U16(static_cast<unsigned>(comment.size())).Bytes(comment);
  return end.str();
}

// The whole archive, with `comment` as the archive comment.
inline std::string ZipOf(const std::vector<ZipMember>& members, std::string_view comment) {
  std::string local;
  std::string central;
  for (const auto& m : members) {
    central += ZipCentralHeader(m, static_cast<std::uint32_t>(local.size()));
    local += ZipLocalHeader(m);
  }
  return local + central +
         ZipEndRecord(static_cast<unsigned>(members.size()),
                      static_cast<std::uint32_t>(central.size()),
                      static_cast<std::uint32_t>(local.size()), comment);
}

inline std::string ZipOf(const std::vector<ZipMember>& members) { return ZipOf(members, {}); }

// A ZIP whose FILE_ID.DIZ holds `text` and README.TXT "hello", each with its true CRC: what a
// stand-in archiver that writes `text` extracts as the member's own.
inline std::string ZipWithDiz(std::string_view text) {
  return ZipOf({{.name = "FILE_ID.DIZ", .data = std::string(text), .with_crc = true},
                {.name = "README.TXT", .data = "hello", .with_crc = true}});
}

}  // namespace testing_support
