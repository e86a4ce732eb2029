// The archive directory reader: opens an ARC, PAK, LZH, ZIP, ZOO, ARJ or RAR file, walks its
// member headers one at a time without unpacking anything (a ZIP's central directory where its
// local headers cannot be followed), and hands out the current member's name, sizes and date. Bad
// archive bytes never throw: they end the walk with kNoMoreMembers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/name_pattern.h"
#include "support/text.h"

namespace archive {

// Reader status values.
inline constexpr std::int16_t kOnMember = 0, kNoMoreMembers = 9999, kNoArchiveOpen = -1;

// Archive type codes.
inline constexpr std::int16_t kArcType = 1, kLzhType = 2, kZipType = 3, kZooType = 4, kArjType = 5,
                              kRarType = 6;

// The least distance from a member header of type `type` to the next: the fixed part a walk
// steps over at every member (1 for ZOO, whose entries chain by offsets that need only move
// forward, and for a type the reader does not walk).
std::int64_t ShortestStep(std::int16_t type);

// The reader reads this many bytes at each header; fields beyond them are not seen, except in
// the headers that are read again whole (LZH levels 2 and 3, ZIP64 local headers, RAR file
// headers with long names, RAR 5 file headers longer than this).
inline constexpr int kHeaderBytes = 128;

// Why a file of its type has no members read: its list of members is encrypted (a RAR's
// headers), or it is of a version of its format that the reader does not read (RAR 1.4).
enum class Refusal : std::uint8_t { kNone, kEncryptedList, kUnreadVersion };

// One per walk, owned by the caller. The current header's position is the archive file's read
// position.
struct ArchiveSession {
  std::int16_t ArchiveFile = 0;  // file number, 0 when none open
  std::int16_t ArchiveType = 0;  // 1 ARC/PAK, 2 LZH, 3 ZIP, 4 ZOO, 5 ARJ, 6 RAR
  // The generation of its type's format, decided at open by the marker: 5 for RAR 5, else 0.
  std::uint8_t Generation = 0;
  // Set at open, with status 9999: the members are not read, and why.
  Refusal Refused = Refusal::kNone;
  // The file opened holds its type's signature: its first header, an empty archive's end mark,
  // or for a ZIP an end of central directory record. False also while nothing is open.
  bool SignatureFound = false;
  // The headers held are a ZIP's central-directory headers rather than its local headers: from
  // the open on, or from the first member whose local header cannot be read or stepped past.
  bool FromCentralDirectory = false;
  // A ZIP's central directory was looked for and is not there: it is not looked for again.
  bool CentralDirectoryMissing = false;
  // The bytes read at the current header: 128, fewer where the file ends, or the whole header
  // where it may run past them (LZH levels 2 and 3, ZIP64).
  std::string HeaderBuffer;
  std::string EntryMask;  // at most 12 characters
  // Reads made at header positions since the open; every step of a walk makes one, so it
  // bounds the walk (a header read again whole counts once).
  std::int32_t HeaderReads = 0;
  // EntryMask's 8.3 pattern, made once when the archive is opened, and whether it fits every
  // name (then names need not be taken apart).
  NamePattern MaskPattern{};
  bool MaskTakesEveryName = false;
};

// Opens `name` (probing the walked extensions of the type table, type_table.h, in its order:
// ".ZIP", ".LZH", ".ARC", ".PAK", ".ZOO", ".ARJ", then ".LHA" and ".RAR", when it holds no "."),
// takes the type from its last three characters and stands on the first member `mask` selects.
// status 0: on that member; 9999 with ArchiveFile 0: unknown extension (the type is left as it
// was) or no such file, nothing opened or created; 9999 with ArchiveFile set: no selected member,
// no signature (SignatureFound false), or members refused (Refused set); close it. A ZIP with no
// local header at its start (a stub in front) is read from its central directory, as is every
// member of a ZIP from the first whose local header cannot be stepped past (its sizes after its
// data) or is not where the one before says; a RAR must start with its marker. An archive still
// open in the session is closed first.
void ArchiveOpen(ArchiveSession& session, std::string_view name, std::string_view mask,
                 std::int16_t& status);

// With status 0, moves to the next selected member: 0 there, 9999 at the end or at bytes that
// are not a header of the format (for a ZIP, where its central directory does not list the
// member either). Any other status is left alone; -1 whenever nothing is open.
void ArchiveNext(ArchiveSession& session, std::int16_t& status);

// Closes the archive if one is open; the type stays.
void ArchiveClose(ArchiveSession& session);

// The current member's name as stored, or empty when the header is no reportable member.
std::string EntryName(const ArchiveSession& session);
// The same name as a view into HeaderBuffer, valid until the session moves on.
std::string_view EntryNameView(const ArchiveSession& session);

// True when `name` fits the 8.3 wildcard `mask` ("*", "?"; case counts).
bool MaskMatch(std::string_view mask, std::string_view name);

// The current member's unpacked and packed sizes, unsigned (ZIP64 sizes where the header
// refers to them); both unchanged for an unknown type.
void EntrySizes(const ArchiveSession& session, std::uint64_t& original, std::uint64_t& compressed);

// The stored field the current member's date is made from, as one number: members with equal
// keys have the same date, so a walk need not write the date of each.
std::uint64_t EntryDateKey(const ArchiveSession& session);

// Whether the current member's name runs past the bytes held, as its stated length says (a ZIP
// or LZH header cut by the end of the file, or a name longer than the first read holds): the
// name EntryName gives is then only its beginning.
bool EntryNameCut(const ArchiveSession& session);

// Whether the current member lies in a directory that its format stores apart from the name
// (an LZH extended header); false where the directory is part of the name.
bool EntryInDirectory(const ArchiveSession& session);

// Whether the current member's name may separate directories with "\" as well as "/" (LZH and
// RAR 1.5 to 4, as DOS archivers write it and their extractors read it).
bool EntryBackslashSeparates(const ArchiveSession& session);

// Whether the current member's header marks its data encrypted (ZIP's flag bit 0, RAR's
// password flag or encryption record); false for the formats that mark nothing.
bool EntryEncrypted(const ArchiveSession& session);

// Whether the current member's header marks it as no regular file (a directory, a symbolic or
// hard link, a FIFO, a device): RAR by its directory flag, the file-type bits of a Unix mode and
// RAR 5's redirection record; a ZIP central-directory header made on Unix by its mode; LZH by its
// directory method or the Unix mode of its extended header; ARJ by its file type. False for the
// headers that mark nothing: ARC, PAK, ZOO and a ZIP's local headers.
bool EntryNotRegular(const ArchiveSession& session);

// The length the current header is read again with when its fields may run past the first
// kHeaderBytes (LZH levels 2 and 3, ZIP64, RAR); 0 where the first read always suffices.
std::size_t EntryWholeLength(const ArchiveSession& session);

// The current member's stored CRC of its unpacked data: CRC-32 for ZIP, ARJ and RAR, CRC-16 for
// LZH, ARC/PAK and ZOO; false when the header holds none (a RAR 5 header without one, or the type
// is unknown).
bool EntryCrc(const ArchiveSession& session, std::uint32_t& crc, int& bits);

// The current member's date, unchecked: its DOS date taken apart (year 1980 to 2107, month 0 to
// 15, day 0 to 31; 00-00-1980 for an unknown type), or the local date of a stored Unix time.
support::CalendarDate EntryDate(const ArchiveSession& session);

// EntryDate as MM-DD-YYYY.
std::string FormatStampDate(const ArchiveSession& session);

}  // namespace archive
