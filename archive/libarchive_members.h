// The member headers of 7Z and TAR (plain or compressed) archives, read through libarchive
// with only the reader of the archive's own type: each member's name, unpacked size, date and
// whether it is a regular file, nothing unpacked. Bad archive bytes never throw: they come back
// as a status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_identity.h"

namespace archive {

// What libarchive may read for one archive type: this format and, for TAR, this compression
// and no other (kNone: not compressed; kCompress: compress's .Z).
enum class LibraryFormat : std::uint8_t { kSevenZip, kTar };
enum class LibraryFilter : std::uint8_t { kNone, kGzip, kBzip2, kXz, kCompress };
struct LibraryReading {
  LibraryFormat format;
  LibraryFilter filter = LibraryFilter::kNone;
};

struct LibraryMember {
  // As stored; empty when libarchive cannot show it in the C locale (a name that is not ASCII).
  std::string_view name;
  std::uint64_t unpacked_size = 0;       // 0 when the header states none
  std::optional<std::int64_t> modified;  // seconds since 1970 (UTC); none when not stored
  // A directory, a symbolic or hard link, a FIFO or a device, as the header's file type and
  // link fields say; a header that states no type is taken for a regular file.
  bool not_regular = false;
};

enum class LibraryStatus : std::uint8_t {
  kRead,          // every member visited
  kCannotOpen,    // the file could not be opened or read
  kNotOfItsType,  // no archive of the type, or of another compression
  kEncrypted,     // the member list needs a password
  kDamaged,       // a header that cannot be read, after the members visited
  kOutOfTime,     // the time limit ran out, or the run is to end
};

struct LibraryResult {
  LibraryStatus status = LibraryStatus::kRead;
  std::string reason;  // libarchive's or the system's words; empty for kRead
  // The file read, told while it was open; none where it was not read as an archive of its type.
  std::optional<support::FileIdentity> file = std::nullopt;
};

// Calls `visit` for each member of the archive at `path` in the archive's order, reading it as
// `reading` allows. Stops with kOutOfTime once `seconds` have passed or `keep_going` returns false
// (asked between reads of the file).
LibraryResult VisitLibraryMembers(const std::string& path, LibraryReading reading, int seconds,
                                  const std::function<bool()>& keep_going,
                                  const std::function<void(const LibraryMember&)>& visit);

}  // namespace archive
