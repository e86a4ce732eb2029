// The layouts of a ZIP's central directory and of the records at the end of the file that find
// it, for every reader of those records (the member walk and the authenticity probe): named
// offsets, 0-based from a record's first byte; multi-byte fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archive {

// ZIP central-directory header: +0 PK 01h 02h  +5 host system  +14 date  +16 CRC-32  +20 packed
// +24 size  +28 n  +30 e  +32 c  +38 external attributes  +46 name[n], extra field[e],
// comment[c]. The headers follow one another.
struct ZipCentralLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes = "PK\x01\x02";
  // The high byte of "version made by"; made on Unix (3), the high half of the external
  // attributes is the file's Unix mode.
  static constexpr std::size_t kHostSystem = 5;
  static constexpr std::uint8_t kUnixHost = 3;
  static constexpr std::size_t kUnixMode = 40;
  static constexpr std::size_t kFlags = 8;
  static constexpr std::uint16_t kEncryptedFlag = 0x0001;
  static constexpr std::size_t kDate = 14;
  static constexpr std::size_t kCrc = 16;
  static constexpr std::size_t kCompressedSize = 20;
  static constexpr std::size_t kOriginalSize = 24;
  static constexpr std::size_t kNameLength = 28;
  static constexpr std::size_t kExtraLength = 30;
  static constexpr std::size_t kCommentLength = 32;
  static constexpr std::size_t kName = 46;
  static constexpr std::size_t kFixedLength = 46;
  static constexpr std::size_t kFieldsEnd = kFixedLength;
  static constexpr std::uint32_t kZip64Escape = 0xFFFFFFFF;
};

// ZIP end of central directory record, the last bytes of the file but its comment:
// +0 PK 05h 06h  +12 directory size  +16 directory offset  +20 comment length  +22 comment
struct ZipEndLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes = "PK\x05\x06";
  static constexpr std::size_t kDirectorySize = 12;
  static constexpr std::size_t kDirectoryOffset = 16;
  static constexpr std::size_t kCommentLength = 20;
  static constexpr std::size_t kFixedLength = 22;
  static constexpr std::size_t kLongestComment = 65535;
};

// ZIP64 end-record locator, just in front of the end record: +0 PK 06h 07h  +8 the ZIP64 end
// record's offset (64 bits)
struct Zip64LocatorLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes = "PK\x06\x07";
  static constexpr std::size_t kEndRecordOffset = 8;
  static constexpr std::size_t kLength = 20;
};

// ZIP64 end record: +0 PK 06h 06h  +40 directory size  +48 directory offset (64 bits each)
// +56 extensible data. Without that data it lies just in front of the locator.
struct Zip64EndLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes = "PK\x06\x06";
  static constexpr std::size_t kDirectorySize = 40;
  static constexpr std::size_t kDirectoryOffset = 48;
  static constexpr std::size_t kFixedLength = 56;
};

}  // namespace archive
