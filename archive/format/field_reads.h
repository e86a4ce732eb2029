// Field reads and position arithmetic shared by the formats' rules. A header becomes current
// only when its fields are all held, so an absent field here reads as zero.
#pragma once

#include <cstdint>
#include <optional>

#include "support/bytes.h"

namespace archive::field_reads {

using support::ByteView;

inline std::uint32_t U16(ByteView b, std::size_t at) { return support::U16At(b, at).value_or(0); }
inline std::uint32_t U32(ByteView b, std::size_t at) { return support::U32At(b, at).value_or(0); }

// Positions stay this far below the 64-bit limit, beyond any file, so no sum of a position and
// a length overflows.
inline constexpr std::uint64_t kFarthestPosition = std::uint64_t{1} << 62;

// `position` (1 or more) + `header` (below 2^32) + `data`; nullopt past kFarthestPosition.
inline std::optional<std::int64_t> Advance(std::int64_t position, std::uint32_t header,
                                           std::uint64_t data) {
  const std::uint64_t data_start = static_cast<std::uint64_t>(position) + header;
  if (data_start > kFarthestPosition || data > kFarthestPosition - data_start) return std::nullopt;
  return static_cast<std::int64_t>(data_start + data);
}

}  // namespace archive::field_reads
