// How FILE_ID.DIZ is extracted from each archive type of the archive library's type table
// (archive/type_table.h, which also says how the members are read): the archivers, in the order
// they are tried, with their arguments, and whether the authenticity mark is probed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/child_programs.h"

namespace driver {

// The arguments of one archiver for the archive's path and the member's stored name.
using ArgumentsFor = std::vector<std::string> (*)(const std::string& archive,
                                                  const std::string& member);

struct Archiver {
  std::string_view program;
  ArgumentsFor arguments;
};

struct Extraction {
  std::string_view type;  // as the type table names it: "ZIP", "TAR.GZ"
  std::span<const Archiver> extractors;
  // The ZIP authenticity mark is probed, and with "/AV" this verifier runs; nullptr: neither.
  const Archiver* verifier = nullptr;
  // The archivers, in their order, for an archive of the later generation of its format (RAR 5),
  // where they differ; empty: `extractors`.
  std::span<const Archiver> later_extractors = {};
};

// The extraction of the type that `extension_text` names exactly, or nothing (".ZI" and the like
// pass the type check but name no type).
const Extraction* ExtractionOf(std::string_view extension_text);

// The archivers of that row for an archive of format generation `generation` (as the survey
// found it: 5 for RAR 5, else 0) made into commands for `archive` and `member`.
std::vector<Candidate> ExtractionCandidates(std::string_view extension_text,
                                            std::uint8_t generation, const std::string& archive,
                                            const std::string& member);

// The text the old type check searches, ".ZIP.ARJ.LZH", where a part of one of those three
// extensions passes as it always has.
std::string_view KnownExtensions();

}  // namespace driver
