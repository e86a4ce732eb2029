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

// A name field ends at its first 00h within its limit or at the end of the data held: a 00h just
// past the data, as in the rest of a buffer read before, is not the name's end.
TEST(Bytes, NamesEndAtTheirNulOrTheDataHeld) {
  const std::string data("NAME\0REST", 9);
  const ByteView b = AsBytes(data);
  const ByteView held = b.first(4);
  EXPECT_EQ(NulEndedAt(b, 0, 13), std::optional<std::string_view>("NAME"));
  EXPECT_EQ(NulEndedAt(b, 5, 13), std::nullopt);
  EXPECT_EQ(NulEndedAt(b, 0, 4), std::nullopt);
  EXPECT_EQ(NulEndedAt(held, 0, 13), std::nullopt);
  EXPECT_EQ(NulEndedAt(held, 4, 13), std::nullopt);
  EXPECT_EQ(TextAt(held, 1, 13), "AME");
  EXPECT_EQ(TextAt(held, 4, 13), "");
  EXPECT_EQ(TextAt(b, 5, 2), "RE");
}

// RAR 5's variable-length integers: low seven bits first, the high bit marks a byte to follow.
TEST(Bytes, VariableLengthIntegersEndAtTheirLastByte) {
  const struct {
    std::string bytes;
    std::size_t at;
    std::optional<std::uint64_t> value;
    std::size_t length;
  } cases[] = {
      {std::string(1, '\0'), 0, 0, 1},
      {"\x7F\x80", 0, 0x7F, 1},
      {"\x80\x01", 0, 0x80, 2},
      {"\xFF\xFF\x03", 0, 0xFFFF, 3},
      {"\x11\x85\x02", 1, 0x105, 2},
      // The largest: ten bytes, the last holding the top bit.
      {std::string(9, '\xFF') + "\x01", 0, UINT64_MAX, 10},
      // Its last byte not held: absent, also when the data end inside it.
      {"\x80", 0, std::nullopt, 0},
      {"\x85\x81", 0, std::nullopt, 0},
      {"\x05", 1, std::nullopt, 0},
      {std::string(10, '\x80') + "\x01", 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::optional<Vint> vint = VintAt(AsBytes(c.bytes), c.at);
    ASSERT_EQ(vint.has_value(), c.value.has_value());
    if (!vint) continue;
    EXPECT_EQ(vint->value, *c.value);
    EXPECT_EQ(vint->length, c.length);
  }
}

}  // namespace
}  // namespace support
