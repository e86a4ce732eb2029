// A whole ZIP built in the test: local headers, the central directory and its end record, as a
// ZIP archiver lays them out, or as today's tools do (into a pipe, behind a stub, ZIP64). CRCs are
// left zero unless asked for: the survey reads only that of FILE_ID.DIZ, to check what an
// archiver extracts, and most archivers either never check them or never get that far.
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
  std::uint32_t unix_mode = 0;  // made on Unix with this mode, its type bits included; 0: on DOS
  bool with_crc = false;        // the data's true CRC-32, for extractors that check it
  // Written as into a pipe: flag bit 3, the local header's CRC and packed size 0, the real ones
  // in a data descriptor after the data (the central header has them too).
  bool streamed = false;
  bool encrypted = false;  // flag bit 0 in both headers; the data stay as given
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

inline std::uint32_t ZipPacked(const ZipMember& m) {
  return static_cast<std::uint32_t>(m.data.size());
}
inline std::uint32_t ZipUnpacked(const ZipMember& m) {
  return m.method == 0 ? ZipPacked(m) : m.unpacked_size;
}
inline std::uint32_t ZipCrcOf(const ZipMember& m) { return m.with_crc ? ZipCrc32(m.data) : 0; }

// The fields local and central headers share, from "version needed" (+4 local, +6 central)
// through the extra-field length; a streamed member's local header leaves CRC and packed size 0
// (its unpacked size stays, as Info-ZIP writes it).
inline ByteBuilder ZipSharedFields(const ZipMember& m, bool local = false) {
  const bool hidden = local && m.streamed;
  ByteBuilder fields;
  fields.U16(20).U16((m.streamed ? 0x08 : 0) | (m.encrypted ? 0x01 : 0)).U16(m.method).U16(0);
  fields.U16(m.date);
  fields.U32(hidden ? 0 : ZipCrcOf(m)).U32(hidden ? 0 : ZipPacked(m)).U32(ZipUnpacked(m));
  fields.U16(static_cast<unsigned>(m.name.size()));
  return fields.U16(static_cast<unsigned>(m.extra.size()));
}

// "PK\3\4", the shared fields, name, extra field, the data, and a streamed member's data
// descriptor ("PK\7\8", CRC, packed and unpacked size).
inline std::string ZipLocalHeader(const ZipMember& m) {
  ByteBuilder h;
  h.Bytes("PK\x03\x04").Append(ZipSharedFields(m, true)).Bytes(m.name).Bytes(m.extra);
  h.Bytes(m.data);
  if (m.streamed) h.Bytes("PK\x07\x08").U32(ZipCrcOf(m)).U32(ZipPacked(m)).U32(ZipUnpacked(m));
  return h.str();
}

// "PK\1\2": +4 version made by (Unix for a Unix mode), the shared fields, +32 comment length,
// +34 disk, +36 internal and +38 external attributes, +42 the local header's offset, +46 name.
inline std::string ZipCentralHeader(const ZipMember& m, std::uint32_t local_at = 0) {
  const std::uint32_t external = m.unix_directory ? (040755u << 16 | 0x10) : m.unix_mode << 16;
  const bool on_unix = m.unix_directory || m.unix_mode != 0;
  ByteBuilder h;
  h.Bytes("PK\x01\x02").U16(on_unix ? (3 << 8 | 20) : 20).Append(ZipSharedFields(m));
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

// The ZIP64 end record ("PK\6\6": +4 size of the rest, +24 and +32 entries, +40 directory
// size, +48 directory offset) and its locator ("PK\6\7": +8 the record's offset).
inline std::string Zip64EndRecords(std::uint64_t entries, std::uint64_t directory_size,
                                   std::uint64_t directory_offset, std::uint64_t record_offset) {
  auto u64 = [](ByteBuilder& b, std::uint64_t v) {
    b.U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
  };
  ByteBuilder end;
  end.Bytes("PK\x06\x06");
  u64(end, 44);
  end.U16(45).U16(45).U32(0).U32(0);
  u64(end, entries);
  u64(end, entries);
  u64(end, directory_size);
  u64(end, directory_offset);
  end.Bytes("PK\x06\x07").U32(0);
  u64(end, record_offset);
  return end.U32(1).str();
}

// How an archive is laid out around its members, as today's tools may write it.
struct ZipShape {
  std::string comment = {};
  std::string stub = {};  // bytes in front of the first local header (a self-extractor's)
  // The stored offsets count from the stub's first byte (`zip -A`), not the archive's.
  bool offsets_from_stub = false;
  // Members whose local header and data are overwritten by as many "X", the central directory
  // still naming them.
  std::vector<std::size_t> overwritten = {};
  // A ZIP64 end record and its locator; the end record's counts FFFFh, its size and offset
  // FFFFFFFFh.
  bool zip64_end = false;
};

// The whole archive, laid out as `shape` says.
inline std::string ZipOf(const std::vector<ZipMember>& members, const ZipShape& shape) {
  const std::uint32_t base =
      shape.offsets_from_stub ? static_cast<std::uint32_t>(shape.stub.size()) : 0;
  std::string local;
  std::string central;
  for (std::size_t k = 0; k < members.size(); ++k) {
    central += ZipCentralHeader(members[k], base + static_cast<std::uint32_t>(local.size()));
    std::string header = ZipLocalHeader(members[k]);
    for (std::size_t overwritten : shape.overwritten) {
      if (overwritten == k) header.assign(header.size(), 'X');
    }
    local += header;
  }
  const auto directory_offset = base + static_cast<std::uint32_t>(local.size());
  const auto directory_size = static_cast<std::uint32_t>(central.size());
  std::string end;
  if (shape.zip64_end) {
    end = Zip64EndRecords(members.size(), directory_size, directory_offset,
                          directory_offset + directory_size) +
          ByteBuilder()
              .Bytes("PK\x05\x06")
              .U16(0)
              .U16(0)
              .U16(0xFFFF)
              .U16(0xFFFF)
              .U32(0xFFFFFFFF)
              .U32(0xFFFFFFFF)
              .U16(static_cast<unsigned>(shape.comment.size()))
              .Bytes(shape.comment)
              .str();
  } else {
    end = ZipEndRecord(static_cast<unsigned>(members.size()), directory_size, directory_offset,
                       shape.comment);
  }
  return shape.stub + local + central + end;
}

// The whole archive, with `comment` as the archive comment.
inline std::string ZipOf(const std::vector<ZipMember>& members, std::string_view comment) {
  return ZipOf(members, ZipShape{.comment = std::string(comment)});
}

inline std::string ZipOf(const std::vector<ZipMember>& members) {
  return ZipOf(members, ZipShape{});
}

}  // namespace testing_support

namespace testing_support {

// Three members of 31 bytes in all, FILE_ID.DIZ second, each with its CRC, as an upload holds
// them.
inline std::vector<ZipMember> UploadMembers() {
  return {
      {.name = "A.TXT", .data = "Alpha!", .date = DosDate(1994, 3, 15), .with_crc = true},
      {.name = "FILE_ID.DIZ",
       .data = "Piped upload\r\n",
       .date = DosDate(1995, 7, 4),
       .with_crc = true},
      {.name = "B.TXT", .data = "Bravo text\n", .date = DosDate(2001, 12, 31), .with_crc = true}};
}

struct LabelledZip {
  std::string label;
  std::string bytes;
};

// UploadMembers() laid out as today's tools may write them, so that a walk of the local headers
// from the start of the file cannot list them: only the central directory does.
inline std::vector<LabelledZip> DirectoryOnlyZips() {
  std::vector<ZipMember> streamed = UploadMembers();
  for (ZipMember& m : streamed) m.streamed = true;
  std::vector<ZipMember> first_streamed = UploadMembers();
  first_streamed[0].streamed = true;
  std::string stub = "MZ";
  for (int k = 0; k < 300; ++k) stub += static_cast<char>(k * 7);
  return {
      {"streamed, FILE_ID.DIZ second", ZipOf(streamed)},
      {"a data descriptor on the first member", ZipOf(first_streamed)},
      {"a stub in front", ZipOf(UploadMembers(), ZipShape{.stub = stub})},
      {"a stub in front, offsets counted from it (zip -A)",
       ZipOf(UploadMembers(), ZipShape{.stub = stub, .offsets_from_stub = true})},
      {"a stub in front, a comment after the end record",
       ZipOf(UploadMembers(), ZipShape{.comment = std::string(300, 'c'), .stub = stub})},
      {"a local header missing", ZipOf(UploadMembers(), ZipShape{.overwritten = {2}})},
      {"ZIP64 end record through its locator", ZipOf(first_streamed, ZipShape{.zip64_end = true})},
      {"ZIP64 end record behind a stub, in front of its locator",
       ZipOf(UploadMembers(), ZipShape{.stub = stub, .zip64_end = true})},
  };
}

// A ZIP whose FILE_ID.DIZ holds `text` and README.TXT "hello", each with its true CRC: what a
// stand-in archiver that writes `text` extracts as the member's own.
inline std::string ZipWithDiz(std::string_view text) {
  return ZipOf({{.name = "FILE_ID.DIZ", .data = std::string(text), .with_crc = true},
                {.name = "README.TXT", .data = "hello", .with_crc = true}});
}

}  // namespace testing_support
