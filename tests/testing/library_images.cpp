// The 7Z, TAR and gzip images of library_images.h, field by field.
#include "testing/library_images.h"

#include <cstdio>

#include "support/checksum.h"
#include "testing/byte_builder.h"

namespace testing_support {

namespace {

// ---- TAR ------------------------------------------------------------------------------------

constexpr std::size_t kTarBlock = 512;

// `value` in octal, `width` - 1 digits and a NUL, as ustar fields hold numbers.
std::string Octal(std::uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", width - 1, static_cast<unsigned long long>(value));
  return std::string(text) + '\0';
}

std::string Field(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, '\0');
  return field;
}

// The header block: +0 name  +100 mode  +108 uid  +116 gid  +124 size  +136 mtime  +148 checksum
// +156 type  +157 link name  +257 "ustar" 00h "00"  +265 owner and group names.
std::string TarHeader(const ImageMember& member) {
  const std::string name = member.directory ? member.name + "/" : member.name;
  const char type = member.directory ? '5' : member.special_type != '\0' ? member.special_type : '0';
  ByteBuilder header;
  header.Bytes(Field(name, 100))
      .Bytes(Octal(member.directory ? 0755 : 0644, 8))
      .Bytes(Octal(0, 8))
      .Bytes(Octal(0, 8))
      .Bytes(Octal(member.data.size(), 12))
      .Bytes(Octal(static_cast<std::uint64_t>(member.modified), 12))
      .Fill(8, ' ')
      .U8(static_cast<unsigned char>(type))
      .Bytes(Field(member.link_name, 100))
      .Bytes(std::string_view("ustar\0" "00", 8))
      .Bytes(Field("root", 32))
      .Bytes(Field("root", 32))
      .PadTo(kTarBlock);
  std::string block = header.str();
  unsigned sum = 0;
  for (const unsigned char byte : block) sum += byte;
  // Six digits, a NUL and the space that was counted.
  block.replace(148, 7, Octal(sum, 7));
  return block;
}

// ---- 7Z -------------------------------------------------------------------------------------

// A 7Z number: as many leading 1 bits in the first byte as bytes follow it, the value's high bits
// after them and its low bytes, little-endian, in the bytes that follow.
void Number(ByteBuilder& out, std::uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  const unsigned ones = (0xFF00u >> extra) & 0xFF;
  out.U8(extra == 8 ? 0xFF : ones | static_cast<unsigned>(value >> (8 * extra)));
  for (int i = 0; i < extra; ++i) out.U8(static_cast<unsigned>(value >> (8 * i)));
}

void U64(ByteBuilder& out, std::uint64_t value) {
  out.U32(static_cast<std::uint32_t>(value)).U32(static_cast<std::uint32_t>(value >> 32));
}

// One bit per flag, the first in the high bit of the first byte.
std::string Bits(const std::vector<bool>& flags) {
  std::string bytes((flags.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
  }
  return bytes;
}

void Property(ByteBuilder& out, unsigned id, std::string_view bytes) {
  out.U8(id);
  Number(out, bytes.size());
  out.Bytes(bytes);
}

// Property ids of the header.
enum : unsigned {
  kEnd = 0x00,
  kHeader = 0x01,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kName = 0x11,
  kModified = 0x14,
};

// Pack info, one folder of one Copy coder, and the members' sizes and CRCs within it.
void StreamsInfo(ByteBuilder& out, const std::vector<const ImageMember*>& streams,
                 std::uint64_t packed) {
  out.U8(kMainStreamsInfo).U8(kPackInfo);
  Number(out, 0);  // at the start of the packed data
  Number(out, 1);
  out.U8(kSize);
  Number(out, packed);
  out.U8(kEnd).U8(kUnpackInfo).U8(kFolder);
  Number(out, 1);
  out.U8(0);        // not external
  Number(out, 1);   // coders
  out.U8(0x01).U8(0x00);  // a simple coder with a 1-byte id: 00h, Copy
  out.U8(kCodersUnpackSize);
  Number(out, packed);
  out.U8(kEnd).U8(kSubStreamsInfo).U8(kNumUnpackStream);
  Number(out, streams.size());
  if (streams.size() > 1) {
    out.U8(kSize);
    for (std::size_t i = 0; i + 1 < streams.size(); ++i) Number(out, streams[i]->data.size());
  }
  out.U8(kCrc).U8(1);  // all defined
  for (const ImageMember* member : streams) out.U32(support::Crc32(0, member->data));
  out.U8(kEnd).U8(kEnd);
}

void FilesInfo(ByteBuilder& out, const std::vector<ImageMember>& members) {
  out.U8(kFilesInfo);
  Number(out, members.size());
  std::vector<bool> empty_stream;
  std::vector<bool> empty_file;
  ByteBuilder names;
  ByteBuilder times;
  names.U8(0);            // not external
  times.U8(1).U8(0);      // all defined, not external
  for (const ImageMember& member : members) {
    const bool empty = member.data.empty();
    empty_stream.push_back(empty);
    if (empty) empty_file.push_back(!member.directory);
    for (const char c : member.name) names.U16(static_cast<unsigned char>(c));
    names.U16(0);
    // FILETIME: 100 ns since 1601.
    U64(times, static_cast<std::uint64_t>(member.modified + 11644473600) * 10000000);
  }
  if (!empty_file.empty()) {
    Property(out, kEmptyStream, Bits(empty_stream));
    Property(out, kEmptyFile, Bits(empty_file));
  }
  Property(out, kName, names.str());
  Property(out, kModified, times.str());
  out.U8(kEnd);
}

}  // namespace

std::string TarImage(const std::vector<ImageMember>& members) {
  ByteBuilder tar;
  for (const ImageMember& member : members) {
    tar.Bytes(TarHeader(member)).Bytes(member.data);
    tar.PadTo((tar.size() + kTarBlock - 1) / kTarBlock * kTarBlock);
  }
  return tar.Zeros(2 * kTarBlock).str();
}

std::string GzipImage(std::string_view bytes) {
  constexpr std::size_t kStoredBlock = 0xFFFF;
  // ID, deflate, no flags, no time, no extra flags, Unix.
  ByteBuilder gzip;
  gzip.U8(0x1F).U8(0x8B).U8(8).U8(0).U32(0).U8(0).U8(3);
  std::string_view rest = bytes;
  do {
    const std::string_view block = rest.substr(0, kStoredBlock);
    rest.remove_prefix(block.size());
    const auto length = static_cast<unsigned>(block.size());
    gzip.U8(rest.empty() ? 1 : 0).U16(length).U16(~length & 0xFFFF).Bytes(block);
  } while (!rest.empty());
  return gzip.U32(support::Crc32(0, bytes)).U32(static_cast<std::uint32_t>(bytes.size())).str();
}

std::string SevenZipImage(const std::vector<ImageMember>& members) {
  std::string packed;
  std::vector<const ImageMember*> streams;
  for (const ImageMember& member : members) {
    if (member.data.empty()) continue;
    packed += member.data;
    streams.push_back(&member);
  }
  ByteBuilder header;
  header.U8(kHeader);
  if (!streams.empty()) StreamsInfo(header, streams, packed.size());
  FilesInfo(header, members);
  header.U8(kEnd);
  // The start header: where the header lies after the packed data, its length and its CRC.
  ByteBuilder start;
  U64(start, packed.size());
  U64(start, header.size());
  start.U32(support::Crc32(0, header.str()));
  ByteBuilder image;
  image.Bytes("7z\xBC\xAF\x27\x1C").U8(0).U8(4).U32(support::Crc32(0, start.str()));
  return image.Append(start).Bytes(packed).Append(header).str();
}

}  // namespace testing_support
