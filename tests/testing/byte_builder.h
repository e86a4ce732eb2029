// Builds archive bytes field by field inside a test, so the bytes sit beside the assertion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

class ByteBuilder {
 public:
  ByteBuilder& Bytes(std::string_view bytes) {
    data_.append(bytes);
    return *this;
  }
  ByteBuilder& U8(unsigned value) {
    data_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  ByteBuilder& U16(unsigned value) { return U8(value).U8(value >> 8); }
  ByteBuilder& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  ByteBuilder& Zeros(std::size_t count) { return Fill(count, 0); }
  ByteBuilder& Fill(std::size_t count, unsigned value) {
    data_.append(count, static_cast<char>(value));
    return *this;
  }
  // Text followed by a 00h byte.
  ByteBuilder& Nul(std::string_view text) { return Bytes(text).U8(0); }
  // Pads with 00h up to `size` bytes in all.
  ByteBuilder& PadTo(std::size_t size) {
    if (data_.size() < size) data_.append(size - data_.size(), '\0');
    return *this;
  }
  ByteBuilder& Append(const ByteBuilder& other) { return Bytes(other.data_); }

  std::size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

// A DOS date word.
inline unsigned DosDate(int year, int month, int day) {
  return static_cast<unsigned>(((year - 1980) << 9) | (month << 5) | day);
}

}  // namespace testing_support
