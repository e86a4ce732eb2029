// The kinds of file the walk fuzz target opens its input as, from the type table: one per walked
// type, under its first extension, in the order of the type codes. A seed's first byte picks
// the kind, so the seeds count on that order (ARC, PAK, LZH, ZIP, ZOO, ARJ); a type added later
// has a greater code and goes after them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/type_table.h"

namespace fuzz {

struct WalkKind {
  std::string file_name;  // "WALK.ZIP"
  std::int16_t type;
  // The least distance from one header to the next (archive::ShortestStep).
  std::int64_t shortest_step;
};

inline std::vector<WalkKind> WalkKinds() {
  std::vector<WalkKind> kinds;
  std::vector<std::string_view> types_taken;
  for (const archive::ArchiveTypeRow& row : archive::kArchiveTypes) {
    const std::int16_t type = row.reading.walked_type;
    // Another spelling of a type (.LHA) walks as its first one does.
    if (type == 0 || std::ranges::find(types_taken, row.type) != types_taken.end()) continue;
    types_taken.push_back(row.type);
    kinds.push_back({"WALK" + std::string(row.extension), type, archive::ShortestStep(type)});
  }
  std::ranges::stable_sort(kinds, {}, &WalkKind::type);
  return kinds;
}

}  // namespace fuzz
