// RAR archives built block by block with the header CRCs and data CRC-32s that unar and bsdtar
// check: RAR 1.5 to 4 (the marker, a main header, file, service and older blocks, the end block)
// and RAR 5 (variable-length fields, extra records). Members are stored, never compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "testing/byte_builder.h"
#include "testing/zip_image.h"

namespace testing_support {

// ---- RAR 1.5 to 4: +0 CRC-16 +2 type +3 flags +5 header size [+7 data size] ----

inline constexpr std::string_view kRarMarker{"Rar!\x1A\x07\x00", 7};

// Main-header flags.
inline constexpr unsigned kRarVolume = 0x0001, kRarArchiveComment = 0x0002, kRarSolid = 0x0008,
                          kRarRecoveryRecord = 0x0040, kRarEncryptedHeaders = 0x0080,
                          kRarFirstVolume = 0x0100;
// File-header flags.
inline constexpr unsigned kRarSplitBefore = 0x01, kRarSplitAfter = 0x02, kRarEncrypted = 0x04,
                          kRarSolidMember = 0x10, kRarDirectory = 0xE0, kRarLarge = 0x100,
                          kRarUnicode = 0x200;
// Blocks after the marker.
inline constexpr unsigned kRarMainBlock = 0x73, kRarFileBlock = 0x74, kRarOldCommentBlock = 0x75,
                          kRarOldAvBlock = 0x76, kRarOldSubBlock = 0x77,
                          kRarOldRecoveryBlock = 0x78, kRarServiceBlock = 0x7A, kRarEndBlock = 0x7B;
inline constexpr unsigned kRarDataFlag = 0x8000;
// Host systems.
inline constexpr unsigned kRarMsDos = 0, kRarWin32 = 2, kRarUnix = 3;

// A block: its header from the type on is `fields` after type, flags and size; its CRC-16 (the
// low half of a CRC-32) covers the header from the type on, or its first `crc_length` bytes
// from there.
inline std::string RarBlock(unsigned type, unsigned flags, std::string_view fields,
                            std::size_t crc_length = 0) {
  ByteBuilder rest;
  rest.U8(type).U16(flags).U16(static_cast<unsigned>(7 + fields.size())).Bytes(fields);
  const std::string_view covered = crc_length == 0
                                       ? std::string_view(rest.str())
                                       : std::string_view(rest.str()).substr(0, crc_length);
  return ByteBuilder().U16(ZipCrc32(covered) & 0xFFFF).Append(rest).str();
}

// The main header; with a comment, the comment block inside it that RAR 2 writes (stored, its
// own CRC over the comment), and the header's CRC over its 13 fixed bytes alone, as RAR 2 has it.
inline std::string RarMainHeader(unsigned flags = 0, std::string_view comment = {}) {
  ByteBuilder fields;
  fields.U16(0).U32(0);  // reserved
  if (comment.empty()) return RarBlock(kRarMainBlock, flags, fields.str());
  ByteBuilder comment_fields;
  comment_fields.U16(static_cast<unsigned>(comment.size())).U8(20).U8(0x30);
  comment_fields.U16(ZipCrc32(comment) & 0xFFFF).Bytes(comment);
  fields.Bytes(RarBlock(kRarOldCommentBlock, 0, comment_fields.str()));
  return RarBlock(kRarMainBlock, flags | kRarArchiveComment, fields.str(), 11);
}

struct RarMember {
  // The name field as stored; with kRarUnicode a NUL and the encoded name may follow.
  std::string name = {};
  std::string data = {};  // stored as it is
  unsigned date = DosDate(1994, 3, 15);
  unsigned flags = 0;
  unsigned host = kRarWin32;
  std::uint32_t attributes = 0x20;  // a Unix mode for kRarUnix
  // The unpacked size stated, where it is not the data's (a large file's, with kRarLarge).
  std::optional<std::uint64_t> size = std::nullopt;
  unsigned version = 29;  // of the archiver that can unpack it: 15, 20, 29
  unsigned block = kRarFileBlock;
};

// A file block (or, with `block`, a service block) and its stored data.
inline std::string RarFile(const RarMember& m) {
  const std::uint64_t packed = m.data.size();
  const std::uint64_t size = m.size.value_or(packed);
  const bool large = (m.flags & kRarLarge) != 0;
  ByteBuilder fields;
  fields.U32(static_cast<std::uint32_t>(packed)).U32(static_cast<std::uint32_t>(size));
  fields.U8(m.host).U32(ZipCrc32(m.data)).U16(0x6000).U16(m.date).U8(m.version).U8(0x30);
  fields.U16(static_cast<unsigned>(m.name.size())).U32(m.attributes);
  if (large)
    fields.U32(static_cast<std::uint32_t>(packed >> 32))
        .U32(static_cast<std::uint32_t>(size >> 32));
  fields.Bytes(m.name);
  return RarBlock(m.block, m.flags | kRarDataFlag, fields.str()) + m.data;
}

// A service block named `name` ("CMT", "RR", "ACL", "STM") holding `data`.
inline std::string RarService(std::string_view name, std::string_view data) {
  return RarFile({.name = std::string(name),
                  .data = std::string(data),
                  .date = 0,
                  .attributes = 0,
                  .block = kRarServiceBlock});
}

// An older block whose data, when it has any, follows its header as the data size says.
inline std::string RarOldBlock(unsigned type, std::string_view fields, std::string_view data = {}) {
  if (data.empty()) return RarBlock(type, 0, fields);
  ByteBuilder with_size;
  with_size.U32(static_cast<std::uint32_t>(data.size())).Bytes(fields);
  return RarBlock(type, kRarDataFlag, with_size.str()) + std::string(data);
}

inline std::string RarEnd() { return RarBlock(kRarEndBlock, 0x4000, ""); }

inline std::string RarArchive(const std::vector<RarMember>& members, unsigned main_flags = 0) {
  std::string rar = std::string(kRarMarker) + RarMainHeader(main_flags);
  for (const RarMember& member : members) rar += RarFile(member);
  return rar + RarEnd();
}

// ---- RAR 5: +0 CRC-32 +4 header size, then vints: type, flags, [extra size], [data size] ----

inline constexpr std::string_view kRar5Marker{"Rar!\x1A\x07\x01\x00", 8};
inline constexpr unsigned kRar5MainBlock = 1, kRar5FileBlock = 2, kRar5ServiceBlock = 3,
                          kRar5EncryptionBlock = 4, kRar5EndBlock = 5;
// Main-header archive flags.
inline constexpr unsigned kRar5Volume = 0x0001, kRar5Solid = 0x0004;
// File flags.
inline constexpr unsigned kRar5Directory = 0x0001, kRar5UnixTime = 0x0002, kRar5Crc = 0x0004,
                          kRar5UnknownSize = 0x0008;
// Extra records.
inline constexpr unsigned kRar5EncryptionRecord = 0x01, kRar5TimeRecord = 0x03,
                          kRar5VersionRecord = 0x04, kRar5RedirectionRecord = 0x05,
                          kRar5ServiceDataRecord = 0x07;
inline constexpr unsigned kRar5Windows = 0, kRar5Unix = 1;

// `value` in at least `width` bytes: WinRAR writes the sizes and the compression information
// wider than their values need, the last bytes 80h ... 00h.
inline std::string Vint(std::uint64_t value, std::size_t width = 1) {
  std::string bytes;
  do {
    const auto low = static_cast<char>(value & 0x7F);
    value >>= 7;
    bytes += value != 0 || bytes.size() + 1 < width ? static_cast<char>(low | 0x80) : low;
  } while (value != 0 || bytes.size() < width);
  return bytes;
}

// A block: `fields` are the type's own, `extra` its extra area, `data` what follows the header
// (its size in at least `data_size_width` bytes); the CRC-32 covers the header from its size on.
// `header_flags` add to those of the extra area and the data.
inline std::string Rar5Block(unsigned type, std::string_view fields, std::string_view extra = {},
                             std::string_view data = {}, unsigned header_flags = 0,
                             std::size_t data_size_width = 1) {
  const unsigned flags = header_flags | (extra.empty() ? 0 : 1) | (data.empty() ? 0 : 2);
  std::string body = Vint(type) + Vint(flags);
  if (!extra.empty()) body += Vint(extra.size());
  if (!data.empty()) body += Vint(data.size(), data_size_width);
  body += std::string(fields) + std::string(extra);
  const std::string header = Vint(body.size()) + body;
  return ByteBuilder().U32(ZipCrc32(header)).Bytes(header).str() + std::string(data);
}

// An extra record: its size, its type, its data.
inline std::string Rar5Record(unsigned type, std::string_view data) {
  const std::string typed = Vint(type) + std::string(data);
  return Vint(typed.size()) + typed;
}

// A time record with the modification time: as a Unix time, or as the Windows time WinRAR writes.
inline std::string Rar5TimeRecord(std::uint32_t unix_time, bool windows = true) {
  if (!windows) return Rar5Record(kRar5TimeRecord, Vint(0x03) + ByteBuilder().U32(unix_time).str());
  const std::uint64_t ticks = (std::uint64_t{unix_time} + 11644473600u) * 10000000u;
  ByteBuilder time;
  time.U32(static_cast<std::uint32_t>(ticks)).U32(static_cast<std::uint32_t>(ticks >> 32));
  return Rar5Record(kRar5TimeRecord, Vint(0x02) + time.str());
}

inline std::string Rar5Main(unsigned archive_flags = 0) {
  return Rar5Block(kRar5MainBlock, Vint(archive_flags));
}

struct Rar5Member {
  std::string name = {};
  std::string data = {};           // stored as it is
  std::uint32_t time = 763732800;  // 1994-03-15 12:00 UTC, in a Windows time record
  unsigned file_flags = kRar5Crc;  // with the data's CRC-32
  unsigned host = kRar5Windows;
  std::uint64_t attributes = 0x20;                   // a Unix mode for kRar5Unix
  std::string records = {};                          // more extra records, after the time record
  std::optional<std::uint64_t> size = std::nullopt;  // stated, where it is not the data's
  unsigned block = kRar5FileBlock;
  unsigned header_flags = 0;  // 08h, 10h: the data continues from, or in, another volume
  // The least widths of the data size and the size, and of the compression information: WinRAR
  // writes 3 and 2 for a member of some kilobytes.
  std::size_t size_width = 1, compression_width = 1;
};

// A file block (or, with `block`, a service block): flags, size, attributes, [Unix time],
// [CRC-32], compression (stored), host, name; the time record and `records` as its extra area.
inline std::string Rar5File(const Rar5Member& m) {
  std::string fields =
      Vint(m.file_flags) + Vint(m.size.value_or(m.data.size()), m.size_width) + Vint(m.attributes);
  if ((m.file_flags & kRar5UnixTime) != 0) fields += ByteBuilder().U32(m.time).str();
  if ((m.file_flags & kRar5Crc) != 0) fields += ByteBuilder().U32(ZipCrc32(m.data)).str();
  fields += Vint(0, m.compression_width) + Vint(m.host) + Vint(m.name.size()) + m.name;
  const std::string extra =
      ((m.file_flags & kRar5UnixTime) != 0 ? std::string() : Rar5TimeRecord(m.time)) + m.records;
  return Rar5Block(m.block, fields, extra, m.data, m.header_flags, m.size_width);
}

inline std::string Rar5End() { return Rar5Block(kRar5EndBlock, Vint(0)); }

inline std::string Rar5Archive(const std::vector<Rar5Member>& members, unsigned archive_flags = 0) {
  std::string rar = std::string(kRar5Marker) + Rar5Main(archive_flags);
  for (const Rar5Member& member : members) rar += Rar5File(member);
  return rar + Rar5End();
}

// ---- Real archives with a member renamed, so that a real solid or compressed RAR holds
// FILE_ID.DIZ: its header's name, lengths and CRC changed, its data left as they are ----

namespace rar_rename {

inline std::uint32_t U16(std::string_view b, std::size_t at) {
  return support::U16At(support::AsBytes(b), at).value_or(0);
}
inline std::uint32_t U32(std::string_view b, std::size_t at) {
  return support::U32At(support::AsBytes(b), at).value_or(0);
}
inline support::Vint VintOf(std::string_view b, std::size_t at) {
  return support::VintAt(support::AsBytes(b), at).value_or(support::Vint{0, 1});
}

// RAR 1.5 to 4: the code-page name before a NUL is compared and replaced, the Unicode form
// dropped with its flag.
inline std::optional<std::string> Renamed4(const std::string& rar, std::string_view from,
                                           std::string_view to) {
  std::size_t at = kRarMarker.size();
  while (at + 7 <= rar.size()) {
    const unsigned type = static_cast<unsigned char>(rar[at + 2]);
    const unsigned flags = U16(rar, at + 3);
    const std::size_t size = U16(rar, at + 5);
    if (type == kRarEndBlock || size < 7) break;
    std::uint64_t data = (flags & kRarDataFlag) != 0 ? U32(rar, at + 7) : 0;
    if (type == kRarFileBlock || type == kRarServiceBlock) {
      const std::size_t name_at = (flags & kRarLarge) != 0 ? 40 : 32;
      const std::string header = rar.substr(at, size);
      const std::string field = header.substr(name_at, U16(header, 26));
      if (type == kRarFileBlock && field.substr(0, field.find('\0')) == from) {
        std::string fields =
            header.substr(7, name_at - 7) + std::string(to) + header.substr(name_at + field.size());
        fields.replace(26 - 7, 2, ByteBuilder().U16(static_cast<unsigned>(to.size())).str());
        const std::string renamed = RarBlock(type, flags & ~kRarUnicode, fields);
        return rar.substr(0, at) + renamed + rar.substr(at + size);
      }
    }
    at += size + data;
  }
  return std::nullopt;
}

inline std::optional<std::string> Renamed5(const std::string& rar, std::string_view from,
                                           std::string_view to) {
  std::size_t at = kRar5Marker.size();
  while (at + 7 <= rar.size()) {
    const support::Vint size = VintOf(rar, at + 4);
    const std::size_t body = at + 4 + size.length, end = body + size.value;
    std::size_t cursor = body;
    auto next = [&] {
      const support::Vint v = VintOf(rar, cursor);
      cursor += v.length;
      return v.value;
    };
    const std::uint64_t type = next(), flags = next();
    if ((flags & 1) != 0) next();
    const std::uint64_t data = (flags & 2) != 0 ? next() : 0;
    if (type == kRar5EndBlock) break;
    if (type == kRar5FileBlock) {
      const std::uint64_t file_flags = next();
      next();
      next();
      cursor +=
          ((file_flags & kRar5UnixTime) != 0 ? 4 : 0) + ((file_flags & kRar5Crc) != 0 ? 4 : 0);
      next();
      next();
      const std::size_t length_at = cursor;
      const std::uint64_t length = next();
      if (rar.substr(cursor, length) == from) {
        const std::string fields = rar.substr(body, length_at - body) + Vint(to.size()) +
                                   std::string(to) +
                                   rar.substr(cursor + length, end - cursor - length);
        const std::string header = Vint(fields.size()) + fields;
        return rar.substr(0, at) + ByteBuilder().U32(ZipCrc32(header)).Bytes(header).str() +
               rar.substr(end);
      }
    }
    at = end + data;
  }
  return std::nullopt;
}

}  // namespace rar_rename

// `rar` with its file member `from` (for RAR 1.5 to 4 its code-page name) named `to`; nullopt
// when it holds no such member.
inline std::optional<std::string> RarWithMemberRenamed(const std::string& rar,
                                                       std::string_view from, std::string_view to) {
  if (rar.starts_with(kRar5Marker)) return rar_rename::Renamed5(rar, from, to);
  if (rar.starts_with(kRarMarker)) return rar_rename::Renamed4(rar, from, to);
  return std::nullopt;
}

}  // namespace testing_support
