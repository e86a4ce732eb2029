// The bounds-checked little-endian reader: a field is read only when every byte of it is held.
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace support {
namespace {

TEST(Bytes, FieldsAreLittleEndianAndAbsentPastTheData) {
  const std::string data("\x01\x02\x03\x04\xFF", 5);
  const ByteView b = AsBytes(data);
  EXPECT_EQ(U16At(b, 0), std::optional<std::uint16_t>(0x0201));
  EXPECT_EQ(U16At(b, 3), std::optional<std::uint16_t>(0xFF04));
  EXPECT_EQ(U16At(b, 4), std::nullopt);
  EXPECT_EQ(U32At(b, 0), std::optional<std::uint32_t>(0x04030201));
  EXPECT_EQ(U32At(b, 1), std::optional<std::uint32_t>(0xFF040302));
  EXPECT_EQ(U32At(b, 2), std::nullopt);
  // The end of this field, SIZE_MAX - 1 + 4, wraps round to 2, which a check of offset plus size
  // against the length 5 would let through.
  EXPECT_EQ(U32At(b, SIZE_MAX - 1), std::nullopt);
  // The highest byte, 0xFF, carries the sign bit, so these four bytes read as -16514302.
  EXPECT_EQ(I32At(b, 1), std::optional<std::int32_t>(static_cast<std::int32_t>(0xFF040302)));
  EXPECT_EQ(U8At(b, 5), std::nullopt);
}

TEST(Bytes, ComparesOnlyHeldBytes) {
  const std::string data = "PK\x03\x04";
  const ByteView b = AsBytes(data);
  EXPECT_TRUE(BytesEqualAt(b, 0, "PK\x03\x04"));
  EXPECT_FALSE(BytesEqualAt(b, 1, "K\x03\x04\x05"));
  EXPECT_FALSE(BytesEqualAt(b, 0, "PK\x03\x05"));
  // An empty pattern matches up to and including the end, offset 4 of four bytes; offset 5 lies
  // past it and fails even with nothing to compare.
  EXPECT_TRUE(BytesEqualAt(b, 4, ""));
  EXPECT_FALSE(BytesEqualAt(b, 5, ""));
  EXPECT_TRUE(BytesEqualAt(ByteView{}, 0, ""));
  EXPECT_FALSE(BytesEqualAt(ByteView{}, 0, "-"));
}

}  // namespace
}  // namespace support
