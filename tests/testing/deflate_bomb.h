// A deflate stream that inflates a thousandfold: the FILE_ID.DIZ of a decompression bomb.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/byte_builder.h"

namespace testing_support {

// Deflate bits, least significant first. Every Huffman code below is one bit long, so none
// needs its bits reversed.
class BitPacker {
 public:
  void Put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  void Align() { used_ = 0; }
  void Raw(std::string_view bytes) { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

inline constexpr std::size_t kBombPeriod = 64;  // one line, CR LF included
inline constexpr std::uint32_t kLongestMatch = 258;

// A deflate stream of `line` (64 bytes) followed by `copies` matches of 258 bytes at distance
// 64: a stored block, then one dynamic block whose only codes are "match of 258" and "end" and
// the distance codes 11 and 12. Each match costs 6 bits, near deflate's best ratio of 1:1032.
inline std::string DeflateBomb(std::string_view line, std::uint32_t copies) {
  BitPacker out;
  out.Put(0, 1);  // not the last block
  out.Put(0, 2);  // stored
  out.Align();
  const auto length = static_cast<unsigned>(line.size());
  out.Raw(ByteBuilder().U16(length).U16(~length).Bytes(line).str());

  out.Put(1, 1);          // the last block
  out.Put(2, 2);          // dynamic Huffman codes
  out.Put(286 - 257, 5);  // literal/length codes 0-285
  out.Put(13 - 1, 5);     // distance codes 0-12
  out.Put(18 - 4, 4);     // code-length codes sent, in the order below
  // Only the code-length symbols 18 (a run of zeros) and 1 (length 1) occur: 1 is code 0, 18 is 1.
  const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (int symbol : order) out.Put(symbol == 18 || symbol == 1 ? 1 : 0, 3);
  auto zeros = [&](int count) {  // 11 to 138 zeros
    out.Put(1, 1);
    out.Put(count - 11, 7);
  };
  auto length_one = [&] { out.Put(0, 1); };
  zeros(138);    // literals 0-137
  zeros(118);    // literals 138-255
  length_one();  // 256, end of block: code 0
  zeros(28);     // lengths 257-284
  length_one();  // 285, a match of 258: code 1
  zeros(11);     // distance codes 0-10
  length_one();  // 11, distances 49-64: code 0
  length_one();  // 12, unused, completes the code
  for (std::uint32_t i = 0; i < copies; ++i) {
    out.Put(1, 1);   // a match of 258
    out.Put(0, 1);   // distance code 11
    out.Put(15, 4);  // 49 + 15 = 64
  }
  out.Put(0, 1);  // end of block
  return out.bytes();
}

}  // namespace testing_support
