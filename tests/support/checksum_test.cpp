// The CRCs an extracted FILE_ID.DIZ is checked with, against the published check values of the
// two algorithms and as a sum of parts.
#include "support/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(ChecksumTest, PublishedCheckValuesAndPartsMakeTheWhole) {
  EXPECT_EQ(Crc32(0, ""), 0u);
  EXPECT_EQ(Crc16(0, ""), 0u);
  // The check value of each: the CRC of "123456789".
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16(0, "123456789"), 0xBB3Du);
  // Bytes above 7Fh, where a signed char would go wrong.
  const std::string high = "\xFF\x80\xE9 Caf\xE9\r\n\x1A";
  EXPECT_EQ(Crc32(0, high), 0xFC41C346u);
  EXPECT_EQ(Crc16(0, high), 0x3AC5u);
  std::string text;
  for (int i = 0; i < 70000; ++i) text.push_back(static_cast<char>(i * 7 + i / 256));
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, text.size()}) {
    SCOPED_TRACE(cut);
    const std::string_view all = text;
    EXPECT_EQ(Crc32(Crc32(0, all.substr(0, cut)), all.substr(cut)), Crc32(0, all));
    EXPECT_EQ(Crc16(Crc16(0, all.substr(0, cut)), all.substr(cut)), Crc16(0, all));
  }
}

}  // namespace
}  // namespace support
