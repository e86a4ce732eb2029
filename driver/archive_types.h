// The archive types a run takes, one row each: how its members are surveyed, the archivers that
// extract FILE_ID.DIZ, in the order they are tried, with their arguments, and whether the
// authenticity mark is probed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/libarchive_members.h"
#include "driver/child_programs.h"

namespace driver {

// The arguments of one archiver for the archive's path and the member's stored name.
using ArgumentsFor = std::vector<std::string> (*)(const std::string& archive,
                                                  const std::string& member);

struct Archiver {
  std::string_view program;
  ArgumentsFor arguments;
};

struct ArchiveType {
  std::string_view extension;  // ExtensionText, exactly
  std::span<const Archiver> extractors;
  // The ZIP authenticity mark is probed, and with "/AV" this verifier runs; nullptr: neither.
  const Archiver* verifier;
  // What libarchive may read to survey the members; none: the archive reader walks them.
  std::optional<archive::LibraryReading> library = std::nullopt;
  // The archivers, in their order, for an archive of the later generation of its format (RAR 5),
  // where they differ; empty: `extractors`.
  std::span<const Archiver> later_extractors = {};
};

// The row whose extension is exactly `extension_text`, or nothing (".ZI" and the like pass the
// type check but have no archiver).
const ArchiveType* ArchiveTypeOf(std::string_view extension_text);

// The archivers of that row for an archive of format generation `generation` (as the survey
// found it: 5 for RAR 5, else 0) made into commands for `archive` and `member`.
std::vector<Candidate> ExtractionCandidates(std::string_view extension_text,
                                            std::uint8_t generation, const std::string& archive,
                                            const std::string& member);

// The text the old type check searches: the first three rows' extensions in their order,
// ".ZIP.ARJ.LZH", where a part of one passes as it always has.
std::string_view KnownExtensions();

}  // namespace driver
