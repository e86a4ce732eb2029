// The one table of the archive types the program takes: the extension that names each, the type
// it is a spelling of (.LHA is an LZH) and how its members are read, walked by the archive reader
// (archive.h) or through libarchive (libarchive_members.h). The driver adds, per type, how
// FILE_ID.DIZ is extracted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "archive/archive.h"
#include "archive/libarchive_members.h"

namespace archive {

// How an archive's members are read: walked under the reader's type code, or, where that is 0,
// through libarchive as `library` allows.
struct MemberReading {
  std::int16_t walked_type = 0;
  std::optional<LibraryReading> library;
};

constexpr MemberReading Walked(std::int16_t type) { return {type, std::nullopt}; }
constexpr MemberReading ThroughLibrary(LibraryFormat format,
                                       LibraryFilter filter = LibraryFilter::kNone) {
  return {0, LibraryReading{format, filter}};
}

struct ArchiveTypeRow {
  // The extension text that names the type, exactly (".LHA", ".TAR.GZ"); a walked type's is a
  // "." and the three characters ArchiveOpen takes the type from.
  std::string_view extension;
  // The type the extension is a spelling of, one name for all of them ("LZH" for .LZH and .LHA).
  std::string_view type;
  MemberReading reading;
};

// The walked types first, in the order ArchiveOpen probes them on a name that holds no "." (the
// reader's six as they always were, then the spellings and types added since), then libarchive's.
inline constexpr ArchiveTypeRow kArchiveTypes[] = {
    {".ZIP", "ZIP", Walked(kZipType)},
    {".LZH", "LZH", Walked(kLzhType)},
    {".ARC", "ARC", Walked(kArcType)},
    // PKPAK's archives, which the ARC walk reads.
    {".PAK", "PAK", Walked(kArcType)},
    {".ZOO", "ZOO", Walked(kZooType)},
    {".ARJ", "ARJ", Walked(kArjType)},
    {".LHA", "LZH", Walked(kLzhType)},
    // RAR 1.5 to 4 and RAR 5, told apart by their markers.
    {".RAR", "RAR", Walked(kRarType)},
    {".7Z", "7Z", ThroughLibrary(LibraryFormat::kSevenZip)},
    {".TAR", "TAR", ThroughLibrary(LibraryFormat::kTar)},
    {".TGZ", "TAR.GZ", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kGzip)},
    {".TAR.GZ", "TAR.GZ", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kGzip)},
    {".TBZ", "TAR.BZ2", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kBzip2)},
    {".TBZ2", "TAR.BZ2", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kBzip2)},
    {".TB2", "TAR.BZ2", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kBzip2)},
    {".TAR.BZ2", "TAR.BZ2", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kBzip2)},
    {".TXZ", "TAR.XZ", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kXz)},
    {".TAR.XZ", "TAR.XZ", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kXz)},
    {".TAZ", "TAR.Z", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kCompress)},
    {".TAR.Z", "TAR.Z", ThroughLibrary(LibraryFormat::kTar, LibraryFilter::kCompress)},
};

// Each extension names one type; a walked one is a "." and three characters; the spellings of one
// type are read alike; a row is read one way or the other.
static_assert([] {
  for (const ArchiveTypeRow& row : kArchiveTypes) {
    const MemberReading& reading = row.reading;
    if ((reading.walked_type != 0) == reading.library.has_value()) return false;
    if (reading.walked_type != 0 && row.extension.size() != 4) return false;
    if (!row.extension.starts_with('.')) return false;
    for (const ArchiveTypeRow& other : kArchiveTypes) {
      if (&other == &row) continue;
      if (other.extension == row.extension) return false;
      if (other.type != row.type) continue;
      if (other.reading.walked_type != reading.walked_type) return false;
      if (reading.library && (other.reading.library->format != reading.library->format ||
                              other.reading.library->filter != reading.library->filter)) {
        return false;
      }
    }
  }
  return true;
}());

// The row whose extension is exactly `extension_text`, or nullptr (".ZI" and the like).
constexpr const ArchiveTypeRow* ArchiveTypeNamed(std::string_view extension_text) {
  for (const ArchiveTypeRow& row : kArchiveTypes) {
    if (row.extension == extension_text) return &row;
  }
  return nullptr;
}

// What libarchive may read for the type `extension_text` names; nothing where the reader walks
// its members, or where it names no type.
constexpr std::optional<LibraryReading> LibraryReadingOf(std::string_view extension_text) {
  const ArchiveTypeRow* row = ArchiveTypeNamed(extension_text);
  if (row == nullptr) return std::nullopt;
  return row->reading.library;
}

}  // namespace archive
