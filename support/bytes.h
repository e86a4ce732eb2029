// The one little-endian reader over bytes read from a file. A byte past the data is absent:
// "byte k equals X" is `U8At(b, k) == X` (false when absent), "differs" is `!=` (true when absent).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace support {

using ByteView = std::span<const std::uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline bool Holds(ByteView b, std::size_t at, std::size_t width) {
  return at <= b.size() && b.size() - at >= width;
}

inline std::optional<std::uint8_t> U8At(ByteView b, std::size_t at) {
  if (!Holds(b, at, 1)) return std::nullopt;
  return b[at];
}

namespace detail {

// The field at `at`, which the caller has checked is held: one load on little-endian hosts.
template <typename Unsigned>
Unsigned LittleEndianAt(ByteView b, std::size_t at) {
  Unsigned value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, b.data() + at, sizeof value);
  } else {
    for (std::size_t i = sizeof value; i-- > 0;)
      value = static_cast<Unsigned>(value << 8 | b[at + i]);
  }
  return value;
}

}  // namespace detail

inline std::optional<std::uint16_t> U16At(ByteView b, std::size_t at) {
  if (!Holds(b, at, 2)) return std::nullopt;
  return detail::LittleEndianAt<std::uint16_t>(b, at);
}

inline std::optional<std::uint32_t> U32At(ByteView b, std::size_t at) {
  if (!Holds(b, at, 4)) return std::nullopt;
  return detail::LittleEndianAt<std::uint32_t>(b, at);
}

inline std::optional<std::uint64_t> U64At(ByteView b, std::size_t at) {
  if (!Holds(b, at, 8)) return std::nullopt;
  return detail::LittleEndianAt<std::uint64_t>(b, at);
}

inline std::optional<std::int16_t> I16At(ByteView b, std::size_t at) {
  auto v = U16At(b, at);
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

inline std::optional<std::int32_t> I32At(ByteView b, std::size_t at) {
  auto v = U32At(b, at);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// A RAR 5 variable-length integer: seven bits a byte, the lowest first, every byte but the last
// with its high bit set.
struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;  // in bytes, 1 to 10
};

// Reads the variable-length integer at `at` into `value` and moves `at` past it; false, leaving
// both, when its last byte is not held, or when it runs past the ten bytes that hold 64 bits.
inline bool ReadVint(ByteView b, std::size_t& at, std::uint64_t& value) {
  constexpr std::size_t kLongest = 10;
  if (at >= b.size()) return false;
  // Most fields fit one byte.
  if (b[at] < 0x80) [[likely]] {
    value = b[at++];
    return true;
  }
  std::uint64_t read = 0;
  const std::size_t end = b.size() - at < kLongest ? b.size() : at + kLongest;
  for (std::size_t i = at; i < end; ++i) {
    read |= std::uint64_t{b[i] & 0x7Fu} << (7 * (i - at));
    if (b[i] < 0x80) {
      value = read;
      at = i + 1;
      return true;
    }
  }
  return false;
}

// The variable-length integer at `at`; nullopt when ReadVint finds none there.
inline std::optional<Vint> VintAt(ByteView b, std::size_t at) {
  std::size_t end = at;
  std::uint64_t value = 0;
  if (!ReadVint(b, end, value)) return std::nullopt;
  return Vint{value, end - at};
}

// True when the bytes at `at` are exactly `expected`; false when any of them is absent.
inline bool BytesEqualAt(ByteView b, std::size_t at, std::string_view expected) {
  // memcmp may not be given the null pointer of an empty view, even for no bytes.
  return Holds(b, at, expected.size()) &&
         (expected.empty() || std::memcmp(b.data() + at, expected.data(), expected.size()) == 0);
}

// The bytes from `at` up to but not including the first 00h within `limit` bytes, cut at the
// end of the data; nullopt when no 00h is held there.
inline std::optional<std::string_view> NulEndedAt(ByteView b, std::size_t at, std::size_t limit) {
  if (at >= b.size()) return std::nullopt;
  std::size_t end = b.size() - at < limit ? b.size() : at + limit;
  for (std::size_t i = at; i < end; ++i) {
    if (b[i] == 0) return std::string_view(reinterpret_cast<const char*>(b.data()) + at, i - at);
  }
  return std::nullopt;
}

// Up to `count` bytes from `at`, fewer where the data end.
inline std::string_view TextAt(ByteView b, std::size_t at, std::size_t count) {
  if (at >= b.size()) return {};
  std::size_t n = b.size() - at < count ? b.size() - at : count;
  return {reinterpret_cast<const char*>(b.data()) + at, n};
}

}  // namespace support
