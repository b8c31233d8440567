// The "Wert" column's formats against published values: IEEE 754 single
// precision (0x40490FDB is the float nearest pi) and two's complement.
#include "commands/value_formats.h"

#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::string>;

TEST(FormatValues, PublishedValuesInEveryFormat) {
  struct Case {
    ValueFormat format;
    std::vector<uint16_t> registers;
    Cells cells;
  } cases[] = {
      // Pi in the four byte orders: ABCD big-endian, CDAB word-swapped,
      // BADC and DCBA byte-swapped.
      {ValueFormat::Float32ABCD, {0x4049, 0x0FDB}, {"3,141593", ""}},
      {ValueFormat::Float32CDAB, {0x0FDB, 0x4049}, {"3,141593", ""}},
      {ValueFormat::Float32BADC, {0x4940, 0xDB0F}, {"3,141593", ""}},
      {ValueFormat::Float32DCBA, {0xDB0F, 0x4940}, {"3,141593", ""}},
      // Floats by name, a negative one, one in exponent form, zero.
      {ValueFormat::Float32ABCD, {0x7FC0, 0x0000}, {"NaN", ""}},
      {ValueFormat::Float32ABCD, {0x7F80, 0x0000}, {"+Unendlich", ""}},
      {ValueFormat::Float32ABCD, {0xFF80, 0x0000}, {"-Unendlich", ""}},
      {ValueFormat::Float32ABCD, {0xBF00, 0x0000}, {"-0,5", ""}},
      {ValueFormat::Float32ABCD, {0x505F, 0x8476}, {"1,5E+10", ""}},
      {ValueFormat::Float32ABCD, {0x42C8, 0x0000, 0x0000, 0x0000}, {"100", "", "0", ""}},
      // 32-bit integers, signed.
      {ValueFormat::Int32ABCD, {0xFFFF, 0xFFFF}, {"-1", ""}},
      {ValueFormat::Int32ABCD, {0x0001, 0x0000}, {"65536", ""}},
      {ValueFormat::Int32CDAB, {0x0001, 0x0000}, {"1", ""}},
      {ValueFormat::Int32ABCD, {0x8000, 0x0000}, {"-2147483648", ""}},
      {ValueFormat::Int32CDAB, {0xFFFF, 0x7FFF}, {"2147483647", ""}},
      // An odd count: the last register has no partner.
      {ValueFormat::Float32ABCD, {0x4049, 0x0FDB, 0x1234}, {"3,141593", "", "\u2014"}},
      {ValueFormat::Int32CDAB, {0x0005}, {"\u2014"}},
      // One register each.
      {ValueFormat::Signed16, {0xFFFF, 0x8000, 0x7FFF, 0}, {"-1", "-32768", "32767", "0"}},
      {ValueFormat::Binary, {0x4049, 0xFFFF}, {"0100 0000 0100 1001", "1111 1111 1111 1111"}},
      {ValueFormat::HexDecimal, {0x4049}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " / " << c.registers.size());
    EXPECT_EQ(FormatValues(c.format, c.registers, int(c.registers.size())), c.cells);
  }
}

TEST(FormatValues, OnlyTheFirstCountRegistersArePaired) {
  EXPECT_EQ(FormatValues(ValueFormat::Int32ABCD, {0, 7, 1, 2}, 3), (Cells{"7", "", "\u2014"}));
}

TEST(FormatValues, EveryEntryOfTheListHasItsFormat) {
  EXPECT_EQ(ValueFormatAt(0), ValueFormat::HexDecimal);
  EXPECT_EQ(ValueFormatAt(4), ValueFormat::Float32ABCD);
  EXPECT_EQ(ValueFormatAt(8), ValueFormat::Binary);
  EXPECT_EQ(ValueFormatAt(9), ValueFormat::HexDecimal);
  EXPECT_EQ(ValueFormatAt(-1), ValueFormat::HexDecimal);
  EXPECT_STREQ(kValueFormatCaptions[8], "Binär");
}

}  // namespace
