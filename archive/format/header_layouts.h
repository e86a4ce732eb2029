// The member-header layouts of the formats the reader walks (a ZIP's central directory and the
// records that find it are in archive/zip_records.h): named offsets, 0-based from the first byte
// of a header; multi-byte fields little-endian. Nothing else names an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/zip_records.h"

namespace archive {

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

// RAR 1.5 to 4, a chain of blocks: +0 header CRC-16  +2 type  +3 flags  +5 header size  +7 data
// size (where flag 8000h is set; file and service blocks always have it: their packed size).
// The marker at the start, "Rar!" 1Ah 07h 00h, is itself a block of 7 bytes, of type 72h.
struct RarBlockLayout {
  static constexpr std::size_t kType = 2;
  static constexpr std::size_t kFlags = 3;
  static constexpr std::size_t kHeaderSize = 5;
  static constexpr std::size_t kDataSize = 7;
  static constexpr std::size_t kFixedLength = 7;
  static constexpr std::size_t kWithDataSize = kDataSize + 4;
  // The block's data, of the data size, follows its header.
  static constexpr std::uint16_t kDataFlag = 0x8000;
  static constexpr std::uint8_t kMarkerType = 0x72;
  static constexpr std::uint8_t kMainType = 0x73;
  static constexpr std::uint8_t kFileType = 0x74;
  // Between them: old comment 75h, old AV 76h, old sub-block 77h, old recovery 78h, old
  // authenticity 79h; service blocks (comment, recovery record, ACL, streams) are 7Ah.
  static constexpr std::uint8_t kServiceType = 0x7A;
  static constexpr std::uint8_t kEndType = 0x7B;
};

// RAR 1.5 to 4 marker and main header: +0 "Rar!" 1Ah 07h 00h  +7 main header (+3 flags  +5 size,
// counting the comment that RAR 2 keeps inside it; its CRC covers only its 13 fixed bytes)
struct RarMarkerLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes{"Rar!\x1A\x07\x00", 7};
  static constexpr std::size_t kMainHeader = 7;
  // 0080h: every header after the main one is encrypted.
  static constexpr std::uint16_t kEncryptedHeadersFlag = 0x0080;
  // RAR 1.4 and earlier start "RE~^" 5Eh: another format.
  static constexpr std::string_view kRar14Bytes = "RE~^";
};

// RAR 1.5 to 4 file and service header: +3 flags  +5 size  +7 packed  +11 size  +15 host OS
// +16 CRC-32  +20 DOS time  +22 DOS date  +26 name length n  +28 attributes  +32 name[n], or with
// flag 0100h +32 high packed  +36 high size  +40 name[n]
struct RarFileLayout {
  static constexpr std::size_t kPackedSize = 7;
  static constexpr std::size_t kOriginalSize = 11;
  static constexpr std::size_t kHostOs = 15;
  static constexpr std::size_t kCrc = 16;
  static constexpr std::size_t kDate = 22;
  static constexpr std::size_t kNameLength = 26;
  static constexpr std::size_t kAttributes = 28;
  static constexpr std::size_t kName = 32;
  static constexpr std::size_t kHighPackedSize = 32;
  static constexpr std::size_t kHighOriginalSize = 36;
  static constexpr std::size_t kLargeName = 40;
  // Flags: 0004h the data is encrypted; E0h all set, a directory; 0100h the high sizes are
  // there; 0200h the name field holds a code-page name, a NUL, and the name in Unicode.
  static constexpr std::uint16_t kEncryptedFlag = 0x0004;
  static constexpr std::uint16_t kDirectoryBits = 0x00E0;
  static constexpr std::uint16_t kLargeFlag = 0x0100;
  static constexpr std::uint16_t kUnicodeFlag = 0x0200;
  // Host OS 3 (Unix): the attributes are a Unix mode.
  static constexpr std::uint8_t kUnixHost = 3;
};

// The file-type bits of a Unix mode, as RAR, a ZIP's central directory and LZH's 50h extended
// header store it from a Unix host; a writer that stores the permission bits alone leaves them 0.
struct UnixModeLayout {
  static constexpr std::uint32_t kTypeBits = 0xF000;
  static constexpr std::uint32_t kRegular = 0x8000;
};

// RAR 5 marker: "Rar!" 1Ah 07h 01h 00h
// RAR 5 block: +0 header CRC-32  +4 header size (a vint counting the bytes after it), then vints:
// type, flags, the extra area's size (flag 0001h), the data size (flag 0002h), the type's fields;
// the extra area ends the header, the data follow it.
struct Rar5BlockLayout {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::string_view kSignatureBytes{"Rar!\x1A\x07\x01\x00", 8};
  static constexpr std::size_t kHeaderSize = 4;
  static constexpr std::uint64_t kExtraFlag = 0x0001;
  static constexpr std::uint64_t kDataFlag = 0x0002;
  static constexpr std::uint64_t kMainType = 1;
  static constexpr std::uint64_t kFileType = 2;
  // Comments, recovery records, quick-open data and the like.
  static constexpr std::uint64_t kServiceType = 3;
  // Right after the marker: every header after it is encrypted.
  static constexpr std::uint64_t kEncryptionType = 4;
  static constexpr std::uint64_t kEndType = 5;
  // A header holds at least its type and flags; a block is then at least its CRC, a 1-byte size
  // and those.
  static constexpr std::uint64_t kShortestHeader = 2;
  static constexpr std::int64_t kShortestBlock = kHeaderSize + 1 + kShortestHeader;
};

// RAR 5 headers are read whole up to this length (RAR 5 names are at most 2048 bytes); a longer
// one ends the walk.
inline constexpr std::size_t kLongestRar5Header = 65535;

// RAR 5 file header, after the block's fields, vints but where a width is given: flags (0001h a
// directory, 0002h with a Unix time, 0004h with a CRC-32, 0008h size unknown), size, attributes,
// Unix time [4], CRC-32 [4], compression, host OS (1 Unix: the attributes are a mode), name
// length n, name[n] (UTF-8)
struct Rar5FileLayout {
  static constexpr std::uint64_t kDirectoryFlag = 0x0001;
  static constexpr std::uint64_t kUnixTimeFlag = 0x0002;
  static constexpr std::uint64_t kCrcFlag = 0x0004;
  static constexpr std::uint64_t kUnknownSizeFlag = 0x0008;
  static constexpr std::size_t kUnixTimeWidth = 4;
  static constexpr std::size_t kCrcWidth = 4;
  static constexpr std::uint64_t kUnixHost = 1;
};

// A RAR 5 extra-area record: size (a vint counting what follows it), type (a vint), data. The
// time record (03h) starts with flags: 0001h Unix times of 4 bytes, else Windows times of 8
// (100 ns since 1601); 0002h with a modification time, first.
struct Rar5ExtraLayout {
  static constexpr std::uint64_t kEncryptionType = 0x01;
  static constexpr std::uint64_t kTimeType = 0x03;
  // A link, a junction or a copy of another member.
  static constexpr std::uint64_t kRedirectionType = 0x05;
  static constexpr std::uint64_t kUnixTimesFlag = 0x0001;
  static constexpr std::uint64_t kModifiedFlag = 0x0002;
  static constexpr std::size_t kUnixTimeWidth = 4;
  static constexpr std::size_t kWindowsTimeWidth = 8;
  // The record WinRAR writes first for every file: size 10, the time type, flags 0002h (a
  // Windows modification time alone), then the time. Its first three bytes, little-endian:
  static constexpr std::uint32_t kWindowsModifiedStart = 0x02030A;
  static constexpr std::uint32_t kWindowsModifiedStartMask = 0xFFFFFF;
  static constexpr std::size_t kWindowsModifiedTime = 3;
  static constexpr std::size_t kWindowsModifiedLength = 11;
  static constexpr std::uint64_t kWindowsTicksPerSecond = 10000000;
  // Seconds from 1601-01-01 to 1970-01-01.
  static constexpr std::uint64_t kWindowsEpochToUnix = 11644473600;
};

}  // namespace archive
