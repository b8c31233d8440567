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

// ---- Typed values into registers -----------------------------------------

// Published values: 3.5 is 0x40600000 in IEEE 754 single precision, -1250
// 0xC49C4000, 1.5e10 0x505F8476; -1 is 0xFFFFFFFF in two's complement.
TEST(EncodeWideValues, PublishedValuesInEveryByteOrder) {
  using Registers = std::vector<uint16_t>;
  struct Case {
    ValueFormat format;
    std::vector<std::string> values;
    Registers registers;
  } cases[] = {
      {ValueFormat::Float32ABCD, {"3,5"}, {0x4060, 0x0000}},
      {ValueFormat::Float32CDAB, {"3,5"}, {0x0000, 0x4060}},
      {ValueFormat::Float32BADC, {"3,5"}, {0x6040, 0x0000}},
      {ValueFormat::Float32DCBA, {"3,5"}, {0x0000, 0x6040}},
      {ValueFormat::Float32ABCD,
       {"-1,25e3", "1.5E10", "+0,5"},
       {0xC49C, 0x4000, 0x505F, 0x8476, 0x3F00, 0x0000}},
      {ValueFormat::Float32DCBA, {"-1250"}, {0x0040, 0x9CC4}},
      {ValueFormat::Int32ABCD, {"-1", "65536"}, {0xFFFF, 0xFFFF, 0x0001, 0x0000}},
      {ValueFormat::Int32CDAB, {"-1", "65536"}, {0xFFFF, 0xFFFF, 0x0000, 0x0001}},
      {ValueFormat::Int32ABCD, {"-2147483648", "4294967295"}, {0x8000, 0x0000, 0xFFFF, 0xFFFF}},
      {ValueFormat::Int32CDAB, {"$12345678", "%101"}, {0x5678, 0x1234, 0x0005, 0x0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " / " << c.values[0]);
    Registers registers = {7};
    ASSERT_EQ(EncodeWideValues(c.values, c.format, 123, registers), 0);
    EXPECT_EQ(registers, c.registers);
  }
}

// What a read shows in the same format is what was written.
TEST(EncodeWideValues, ReadBackInTheSameFormatGivesTheValue) {
  for (ValueFormat format : {ValueFormat::Float32ABCD, ValueFormat::Float32CDAB,
                             ValueFormat::Float32BADC, ValueFormat::Float32DCBA}) {
    std::vector<uint16_t> registers;
    ASSERT_EQ(EncodeWideValues({"3,5", "-0.001", "1e-3"}, format, 123, registers), 0);
    EXPECT_EQ(FormatValues(format, registers, 6), (Cells{"3,5", "", "-0,001", "", "0,001", ""}));
  }
  for (ValueFormat format : {ValueFormat::Int32ABCD, ValueFormat::Int32CDAB}) {
    std::vector<uint16_t> registers;
    ASSERT_EQ(EncodeWideValues({"-1", "305419896"}, format, 123, registers), 0);
    EXPECT_EQ(FormatValues(format, registers, 4), (Cells{"-1", "", "305419896", ""}));
  }
}

TEST(EncodeWideValues, TheFirstValueThatDoesNotFitIsNamedByItsPlace) {
  struct Case {
    ValueFormat format;
    std::vector<std::string> values;
    int maxRegisters;
    int refused;
  } cases[] = {
      // Out of range or not one number.
      {ValueFormat::Int32ABCD, {"1", "4294967296"}, 123, 2},
      {ValueFormat::Int32ABCD, {"-2147483649"}, 123, 1},
      {ValueFormat::Int32CDAB, {"3,5"}, 123, 1},
      {ValueFormat::Int32CDAB, {"0x"}, 123, 1},
      {ValueFormat::Float32ABCD, {"1e40"}, 123, 1},
      {ValueFormat::Float32ABCD, {"3,5", "-3.5e38"}, 123, 2},
      {ValueFormat::Float32CDAB, {"inf"}, 123, 1},
      {ValueFormat::Float32CDAB, {"nan"}, 123, 1},
      {ValueFormat::Float32BADC, {"1,5,0"}, 123, 1},
      {ValueFormat::Float32DCBA, {"1e"}, 123, 1},
      {ValueFormat::Float32DCBA, {"$10"}, 123, 1},
      {ValueFormat::Float32DCBA, {"++1"}, 123, 1},
      // Past the registers of one request.
      {ValueFormat::Float32ABCD, {"1", "2", "3"}, 5, 3},
      {ValueFormat::Int32ABCD, {"1", "2"}, 4, 0},
      // The largest float is finite.
      {ValueFormat::Float32ABCD, {"3,4028234e38", "-3.4028234E+38"}, 123, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.back());
    std::vector<uint16_t> registers;
    EXPECT_EQ(EncodeWideValues(c.values, c.format, c.maxRegisters, registers), c.refused);
  }
}

TEST(FormatNames, InRefusalsAndInTheLog) {
  EXPECT_EQ(FormatKind(ValueFormat::Float32CDAB), "32 Bit Gleitkomma");
  EXPECT_EQ(FormatKind(ValueFormat::Int32ABCD), "32 Bit ganzzahlig");
  EXPECT_EQ(FormatLogName(ValueFormat::Float32BADC), "32 Bit Gleitkomma, BADC");
  EXPECT_EQ(FormatLogName(ValueFormat::Signed16), "Vorzeichenbehaftet, 16 Bit");
  EXPECT_EQ(FormatLogName(ValueFormat::HexDecimal), "Hex / Dezimal");
}

}  // namespace
