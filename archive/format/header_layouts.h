// The member-header layouts of the formats the reader walks (a ZIP's central directory and the
// records that find it are in archive/zip_records.h): named offsets, 0-based from the first byte
// of a header; multi-byte fields little-endian. Nothing else names an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/zip_records.h"

namespace archive {

// The file type bits of a Unix mode (st_mode), where a header stores one; a writer that stores
// the permission bits alone leaves them 0.
struct UnixModeLayout {
  static constexpr std::uint32_t kTypeMask = 0170000;
  static constexpr std::uint32_t kRegularType = 0100000;
};

// ARC/PAK: +0 1Ah  +1 method  +2 name[13]  +15 packed  +19 date  +23 CRC-16  +25 size (not when
// method 01h)
struct ArcLayout {
  static constexpr std::size_t kMarker = 0;
  static constexpr std::uint8_t kMarkerByte = 0x1A;
  static constexpr std::size_t kMethod = 1;
  static constexpr std::uint8_t kEndMethod = 0x00;
  // Method 01h headers are short: they lack the unpacked size.
  static constexpr std::uint8_t kShortMethod = 0x01;
  static constexpr std::size_t kName = 2;
  static constexpr std::size_t kNameField = 13;
  static constexpr std::size_t kCompressedSize = 15;
  static constexpr std::size_t kDate = 19;
  static constexpr std::size_t kCrc = 23;
  static constexpr std::size_t kOriginalSize = 25;
  static constexpr std::size_t kShortHeaderLength = 25;
  static constexpr std::size_t kFullHeaderLength = 29;
  // Bytes a header must hold for every field read: through the date, or the unpacked size.
  static constexpr std::size_t kShortFieldsEnd = kDate + 2;
  static constexpr std::size_t kFullFieldsEnd = kOriginalSize + 4;
};

// LZH levels 0 and 1: +0 length (00h ends)  +2 "-"  +7 packed  +11 size  +17 date  +20 level
// +21 name length n  +22 name (a NUL may end it, a comment following)  +22+n CRC-16
struct LzhLayout {
  static constexpr std::size_t kHeaderLength = 0;
  // The header length counts the bytes after the first two.
  static constexpr std::size_t kLengthBias = 2;
  static constexpr std::size_t kMethodDash = 2;
  static constexpr std::string_view kDash = "-";
  // The method of a directory entry, at the same place in every level.
  static constexpr std::string_view kDirectoryMethod = "-lhd-";
  static constexpr std::size_t kCompressedSize = 7;
  static constexpr std::size_t kOriginalSize = 11;
  static constexpr std::size_t kDate = 17;
  // The header level, at the same place in every level; levels other than 2 and 3 are read as
  // levels 0 and 1.
  static constexpr std::size_t kLevel = 20;
  static constexpr std::size_t kNameLength = 21;
  static constexpr std::size_t kName = 22;
  static constexpr std::size_t kFieldsEnd = kNameLength + 1;
  // The CRC-16 of the unpacked data follows the name field.
  static constexpr std::size_t kCrcAfterName = kName;
};

// LZH level 2: +0 whole header's length (16 bits, 0 ends)  +2 "-"  +7 packed  +11 size
// +15 Unix time  +20 level 2  +21 CRC-16  +24 first extended header's length  +26 extended headers
// The next header follows the whole header and the packed data.
struct LzhLevel2Layout {
  static constexpr std::uint8_t kLevel = 2;
  using Length = std::uint16_t;
  static constexpr std::size_t kHeaderLength = 0;
  static constexpr std::size_t kUnixTime = 15;
  static constexpr std::size_t kCrc = 21;
  static constexpr std::size_t kFirstExtensionLength = 24;
  static constexpr std::size_t kFirstExtension = 26;
};

// LZH level 3, level 2 with 32-bit lengths: +0 word size  +7 packed  +11 size  +15 Unix time
// +20 level 3  +21 CRC-16  +24 whole header's length  +28 first extended header's length  +32 extended headers
struct LzhLevel3Layout {
  static constexpr std::uint8_t kLevel = 3;
  using Length = std::uint32_t;
  static constexpr std::size_t kHeaderLength = 24;
  static constexpr std::size_t kUnixTime = 15;
  static constexpr std::size_t kCrc = 21;
  static constexpr std::size_t kFirstExtensionLength = 28;
  static constexpr std::size_t kFirstExtension = 32;
};

// An LZH extended header: +0 type  +1 data, then the length of the next one (as wide as the
// level's lengths), which counts its type byte, its data and that length field; 0: no more.
struct LzhExtensionLayout {
  static constexpr std::size_t kType = 0;
  static constexpr std::size_t kData = 1;
  // 01h holds the file name; the directory (02h) is not part of it.
  static constexpr std::uint8_t kFileNameType = 0x01;
  static constexpr std::uint8_t kDirectoryType = 0x02;
  // 50h holds the file's Unix mode, 16 bits.
  static constexpr std::uint8_t kUnixModeType = 0x50;
};

// Levels 2 and 3 are read whole up to this length; a longer stated length ends the walk.
inline constexpr std::size_t kLongestLzhHeader = 65535;

// ZIP local header: +0 PK 03h 04h  +6 flags  +12 date  +14 CRC-32  +18 packed  +22 size  +26 n
// +28 e  +30 name[n]
struct ZipLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes = "PK\x03\x04";
  // General-purpose flags; bit 0: the member is encrypted; bit 3: its CRC and sizes are in a
  // record after its data (the local header's may be 0), so no step can go past it.
  static constexpr std::size_t kFlags = 6;
  static constexpr std::uint16_t kEncryptedFlag = 0x0001;
  static constexpr std::uint16_t kSizesAfterDataFlag = 0x0008;
  static constexpr std::size_t kDate = 12;
  static constexpr std::size_t kCrc = 14;
  static constexpr std::size_t kCompressedSize = 18;
  static constexpr std::size_t kOriginalSize = 22;
  static constexpr std::size_t kNameLength = 26;
  static constexpr std::size_t kExtraLength = 28;
  static constexpr std::size_t kName = 30;
  static constexpr std::size_t kFixedLength = 30;
  static constexpr std::size_t kFieldsEnd = kExtraLength + 2;
  // A size field of FFFFFFFFh says the size is in the ZIP64 record of the extra field.
  static constexpr std::uint32_t kZip64Escape = 0xFFFFFFFF;
};

// A block of a ZIP extra field: +0 tag  +2 data length  +4 data. The ZIP64 record (tag 0001h)
// holds the unpacked size, then the packed size, 64 bits each, each only where the header's
// 32-bit field is FFFFFFFFh (local and central headers alike).
struct ZipExtraLayout {
  static constexpr std::size_t kTag = 0;
  static constexpr std::size_t kDataLength = 2;
  static constexpr std::size_t kData = 4;
  static constexpr std::uint16_t kZip64Tag = 0x0001;
  static constexpr std::size_t kZip64SizeWidth = 8;
};

// ZOO archive header: +20 tag DCh A7h C4h FDh  +24 file offset of the first directory entry
struct ZooArchiveLayout {
  static constexpr std::size_t kTag = 20;
  static constexpr std::string_view kTagBytes = "\xDC\xA7\xC4\xFD";
  static constexpr std::size_t kFirstEntry = 24;
};

// ZOO entry: +6 next entry's offset  +14 date  +18 CRC-16  +20 size  +24 packed  +30 deleted
// +38 name[13]
struct ZooEntryLayout {
  static constexpr std::size_t kNextEntry = 6;
  static constexpr std::size_t kDate = 14;
  static constexpr std::size_t kCrc = 18;
  static constexpr std::size_t kOriginalSize = 20;
  static constexpr std::size_t kCompressedSize = 24;
  static constexpr std::size_t kDeleted = 30;
  static constexpr std::uint8_t kDeletedByte = 0x01;
  static constexpr std::size_t kName = 38;
  static constexpr std::size_t kNameField = 13;
  // The name may be cut short; it then has no 00h and the entry is passed over.
  static constexpr std::size_t kFieldsEnd = kDeleted + 1;
};

// ARJ: +0 60h EAh  +2 size (0 ends)  +4 f  +7 host OS  +10 type  +12 date-time (+14 DOS date)
// +16 packed  +20 size  +24 CRC-32  +4+f name
struct ArjLayout {
  static constexpr std::size_t kId = 0;
  static constexpr std::string_view kIdBytes = "\x60\xEA";
  static constexpr std::size_t kHeaderSize = 2;
  // Identifier and header size in front of the counted bytes, check value and extended-header
  // size behind them.
  static constexpr std::size_t kFraming = 10;
  // f, the fixed part's length: 30 in early ARJ, 46 from 2.50 on; the name follows it.
  static constexpr std::size_t kFirstHeaderSize = 4;
  static constexpr std::size_t kNameBase = 4;
  static constexpr std::size_t kNameField = 80;
  static constexpr std::size_t kFileType = 10;
  // Types 00h (binary) and 01h (text) are members; the archive's own header, directories (03h)
  // and ARJ for UNIX's links, FIFOs and devices (06h) carry greater values. Its mode field holds
  // the permission bits and flags of its own, no Unix file type.
  static constexpr std::uint8_t kLastMemberType = 0x01;
  // Host OS 2 (UNIX): ARJ for UNIX stores the date and time at offset 12 as a Unix time.
  static constexpr std::size_t kHostOs = 7;
  static constexpr std::uint8_t kUnixHost = 2;
  static constexpr std::size_t kDateTime = 12;
  // The upper half of the 32-bit DOS date and time at offset 12.
  static constexpr std::size_t kDate = 14;
  // In the archive's own header this field is a time in later ARJ, so it is not stepped over.
  static constexpr std::size_t kCompressedSize = 16;
  static constexpr std::size_t kOriginalSize = 20;
  static constexpr std::size_t kCrc = 24;
  static constexpr std::size_t kFieldsEnd = kOriginalSize + 4;
};

}  // namespace archive
