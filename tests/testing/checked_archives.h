// Whole TAR, ARJ and ARC archives of stored members, built header by header with the checksums
// and CRCs that the real extractors verify, under any name a test gives (the tools that make
// archives would change "./" and the like).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/byte_builder.h"
#include "testing/lzh_builder.h"
#include "testing/zip_image.h"

namespace testing_support {

struct StoredMember {
  std::string name;
  std::string data;
};

// 1994-03-15 12:00 UTC, the date of every member here.
inline constexpr long kNoon19940315 = 763732800;

// One ustar header and its data, padded to 512-byte blocks; `type` '0' is a file, '5' a folder.
inline std::string TarMember(const std::string& name, const std::string& data, char type = '0') {
  std::string header(512, '\0');
  auto field = [&](std::size_t at, std::size_t width, long value) {
    std::snprintf(&header[at], width, "%0*lo", static_cast<int>(width - 1), value);
  };
  name.copy(header.data(), name.size());
  field(100, 8, 0644);
  field(108, 8, 0);
  field(116, 8, 0);
  field(124, 12, static_cast<long>(data.size()));
  field(136, 12, kNoon19940315);
  header[156] = type;
  header.replace(257, 8, std::string("ustar\0" "00", 8));
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(&header[148], 8, "%06o", sum);
  std::string padded = data;
  padded.resize((data.size() + 511) / 512 * 512, '\0');
  return header + padded;
}

// The members' headers and data, then the two zero blocks that end a TAR.
inline std::string Tar(const std::vector<std::string>& members) {
  std::string tar;
  for (const std::string& member : members) tar += member;
  return tar + std::string(1024, '\0');
}

inline std::string TarOf(const std::vector<StoredMember>& members) {
  std::vector<std::string> headers;
  for (const StoredMember& m : members) headers.push_back(TarMember(m.name, m.data));
  return Tar(headers);
}

// An ARJ header of `file_type` (0 a member, 2 the archive's own) and its data: the early 30-byte
// fixed part, a DOS date, the data's CRC-32 and the header's.
inline std::string ArjCheckedHeader(unsigned file_type, const std::string& name,
                                    const std::string& data) {
  const auto size = static_cast<std::uint32_t>(data.size());
  ByteBuilder basic;
  basic.U8(30).U8(11).U8(1).U8(0).U8(0).U8(0).U8(file_type).U8(0);  // +4 to +11
  basic.U16(0x6000).U16(DosDate(1994, 3, 15)).U32(size).U32(size);  // +12 time, date, sizes
  basic.U32(ZipCrc32(data)).U16(0).U16(file_type == 2 ? 0 : 0644).U16(0);
  basic.Nul(name).Nul("");
  ByteBuilder header;
  header.Bytes("\x60\xEA").U16(static_cast<unsigned>(basic.size())).Append(basic);
  header.U32(ZipCrc32(basic.str())).U16(0);
  return header.str() + data;
}

inline std::string ArjOf(const std::vector<StoredMember>& members) {
  std::string arj = ArjCheckedHeader(2, "UPLOAD.ARJ", "");
  for (const StoredMember& m : members) arj += ArjCheckedHeader(0, m.name, m.data);
  return arj + ByteBuilder().Bytes("\x60\xEA").U16(0).str();
}

// ARC members stored (method 2), each name at most 12 bytes, with their CRC-16, then the end mark.
inline std::string ArcOf(const std::vector<StoredMember>& members) {
  ByteBuilder arc;
  for (const StoredMember& m : members) {
    const auto size = static_cast<std::uint32_t>(m.data.size());
    arc.U8(0x1A).U8(2).Bytes(m.name).Zeros(13 - m.name.size());
    arc.U32(size).U16(DosDate(1994, 3, 15)).U16(0x6000).U16(LzhCrc16(m.data)).U32(size);
    arc.Bytes(m.data);
  }
  return arc.U8(0x1A).U8(0).str();
}

}  // namespace testing_support
