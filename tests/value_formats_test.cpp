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

// Each entry of FormatCombo formats the pair C049 0FDB as its caption says
// (the float bytes worked out by hand: C0 49 0F DB is -3.1415927); outside
// the entries no "Wert" column is made.
TEST(FormatValues, EachEntryOfTheListFormatsAsItsCaptionSays) {
  const struct Case {
    int index;
    const char* caption;
    Cells cells;
  } cases[] = {
      {0, "Hex / Dezimal", {}},
      {1, "Vorzeichenbehaftet (16 Bit)", {"-16311", "4059"}},
      {2, "32 Bit ganzzahlig (ABCD)", {"-1068953637", ""}},
      {3, "32 Bit ganzzahlig (CDAB)", {"266059849", ""}},
      {4, "32 Bit Gleitkomma (ABCD)", {"-3,141593", ""}},
      {5, "32 Bit Gleitkomma (CDAB)", {"2,166913E-29", ""}},
      {6, "32 Bit Gleitkomma (BADC)", {"1579874", ""}},
      {7, "32 Bit Gleitkomma (DCBA)", {"-4,033201E+16", ""}},
      {8, "Binär", {"1100 0000 0100 1001", "0000 1111 1101 1011"}},
      {-1, nullptr, {}},
      {9, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    if (c.caption) {
      EXPECT_STREQ(kValueFormatCaptions[c.index], c.caption);
    }
    EXPECT_EQ(FormatValues(ValueFormatAt(c.index), {0xC049, 0x0FDB}, 2), c.cells);
  }
}

}  // namespace
