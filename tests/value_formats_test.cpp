// The formats against published values: IEEE 754 single and double
// precision (0x40490FDB is the float nearest pi, 0x400921FB54442D18 the
// double), two's complement, the byte orders by their letters (A the
// value's highest byte), Latin-1 and BCD.
#include "commands/value_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using Cells = std::vector<std::string>;
using Registers = std::vector<uint16_t>;

// "40 49 0F DB" as the registers that carry these bytes on the wire.
Registers Wire(const char* bytes) {
  std::istringstream in(bytes);
  std::vector<unsigned> all;
  for (unsigned byte; in >> std::hex >> byte;) all.push_back(byte);
  Registers registers;
  for (size_t i = 0; i + 1 < all.size(); i += 2)
    registers.push_back(uint16_t(all[i] << 8 | all[i + 1]));
  return registers;
}

// ---- Registers into the "Wert" column ------------------------------------

// The bytes as they come on the wire, the order, the value: each type in
// each of its orders, its largest and smallest values, the doubles' NaN
// and infinities.
TEST(FormatValues, PublishedValuesInEveryFormatAndOrder) {
  const struct Case {
    const char* bytes;
    ValueFormat format;
    const char* value;
  } cases[] = {
      // 32-bit float: pi, by name, negative, in exponent form.
      {"40 49 0F DB", ValueFormat::Float32ABCD, "3,141593"},
      {"0F DB 40 49", ValueFormat::Float32CDAB, "3,141593"},
      {"49 40 DB 0F", ValueFormat::Float32BADC, "3,141593"},
      {"DB 0F 49 40", ValueFormat::Float32DCBA, "3,141593"},
      {"7F C0 00 00", ValueFormat::Float32ABCD, "NaN"},
      {"7F 80 00 00", ValueFormat::Float32ABCD, "+Unendlich"},
      {"FF 80 00 00", ValueFormat::Float32ABCD, "-Unendlich"},
      {"BF 00 00 00", ValueFormat::Float32ABCD, "-0,5"},
      {"50 5F 84 76", ValueFormat::Float32ABCD, "1,5E+10"},
      {"7F 7F FF FF", ValueFormat::Float32ABCD, "3,402823E+38"},
      {"00 80 00 00", ValueFormat::Float32ABCD, "1,175494E-38"},
      // 32-bit signed: 0x12345678 is 305419896.
      {"12 34 56 78", ValueFormat::Int32ABCD, "305419896"},
      {"56 78 12 34", ValueFormat::Int32CDAB, "305419896"},
      {"34 12 78 56", ValueFormat::Int32BADC, "305419896"},
      {"78 56 34 12", ValueFormat::Int32DCBA, "305419896"},
      {"FF FF FF FF", ValueFormat::Int32ABCD, "-1"},
      {"80 00 00 00", ValueFormat::Int32ABCD, "-2147483648"},
      {"FF FF 7F FF", ValueFormat::Int32CDAB, "2147483647"},
      {"00 80 00 00", ValueFormat::Int32BADC, "-2147483648"},
      {"FF FF FF 7F", ValueFormat::Int32DCBA, "2147483647"},
      // 32-bit unsigned: what the signed read as negative.
      {"80 00 00 00", ValueFormat::UInt32ABCD, "2147483648"},
      {"FF FF FF FF", ValueFormat::UInt32ABCD, "4294967295"},
      {"56 78 12 34", ValueFormat::UInt32CDAB, "305419896"},
      {"34 12 78 56", ValueFormat::UInt32BADC, "305419896"},
      {"00 00 00 80", ValueFormat::UInt32DCBA, "2147483648"},
      {"00 00 00 00", ValueFormat::UInt32DCBA, "0"},
      // 64-bit signed: 0x0123456789ABCDEF is 81985529216486895.
      {"01 23 45 67 89 AB CD EF", ValueFormat::Int64ABCDEFGH, "81985529216486895"},
      {"CD EF 89 AB 45 67 01 23", ValueFormat::Int64GHEFCDAB, "81985529216486895"},
      {"23 01 67 45 AB 89 EF CD", ValueFormat::Int64BADCFEHG, "81985529216486895"},
      {"EF CD AB 89 67 45 23 01", ValueFormat::Int64HGFEDCBA, "81985529216486895"},
      {"80 00 00 00 00 00 00 00", ValueFormat::Int64ABCDEFGH, "-9223372036854775808"},
      {"7F FF FF FF FF FF FF FF", ValueFormat::Int64ABCDEFGH, "9223372036854775807"},
      {"FF FF FF FF FF FF FF FF", ValueFormat::Int64GHEFCDAB, "-1"},
      {"00 80 00 00 00 00 00 00", ValueFormat::Int64BADCFEHG, "-9223372036854775808"},
      {"FF FF FF FF FF FF FF 7F", ValueFormat::Int64HGFEDCBA, "9223372036854775807"},
      // 64-bit unsigned.
      {"01 23 45 67 89 AB CD EF", ValueFormat::UInt64ABCDEFGH, "81985529216486895"},
      {"CD EF 89 AB 45 67 01 23", ValueFormat::UInt64GHEFCDAB, "81985529216486895"},
      {"23 01 67 45 AB 89 EF CD", ValueFormat::UInt64BADCFEHG, "81985529216486895"},
      {"EF CD AB 89 67 45 23 01", ValueFormat::UInt64HGFEDCBA, "81985529216486895"},
      {"FF FF FF FF FF FF FF FF", ValueFormat::UInt64ABCDEFGH, "18446744073709551615"},
      {"00 00 00 00 00 00 00 80", ValueFormat::UInt64HGFEDCBA, "9223372036854775808"},
      {"00 00 00 00 00 00 00 00", ValueFormat::UInt64GHEFCDAB, "0"},
      // 64-bit float: pi to 15 digits, the largest, the smallest normal
      // and subnormal, by name.
      {"40 09 21 FB 54 44 2D 18", ValueFormat::Float64ABCDEFGH, "3,14159265358979"},
      {"2D 18 54 44 21 FB 40 09", ValueFormat::Float64GHEFCDAB, "3,14159265358979"},
      {"09 40 FB 21 44 54 18 2D", ValueFormat::Float64BADCFEHG, "3,14159265358979"},
      {"18 2D 44 54 FB 21 09 40", ValueFormat::Float64HGFEDCBA, "3,14159265358979"},
      {"3F F0 00 00 00 00 00 00", ValueFormat::Float64ABCDEFGH, "1"},
      {"C0 00 00 00 00 00 00 00", ValueFormat::Float64ABCDEFGH, "-2"},
      {"7F EF FF FF FF FF FF FF", ValueFormat::Float64ABCDEFGH, "1,79769313486232E+308"},
      {"FF EF FF FF FF FF FF FF", ValueFormat::Float64ABCDEFGH, "-1,79769313486232E+308"},
      {"00 10 00 00 00 00 00 00", ValueFormat::Float64ABCDEFGH, "2,2250738585072E-308"},
      {"00 00 00 00 00 00 00 01", ValueFormat::Float64ABCDEFGH, "4,94065645841247E-324"},
      {"7F F8 00 00 00 00 00 00", ValueFormat::Float64ABCDEFGH, "NaN"},
      {"00 00 00 00 00 00 F8 7F", ValueFormat::Float64HGFEDCBA, "NaN"},
      {"7F F0 00 00 00 00 00 00", ValueFormat::Float64ABCDEFGH, "+Unendlich"},
      {"00 00 00 00 00 00 FF F0", ValueFormat::Float64GHEFCDAB, "-Unendlich"},
      {"3F B9 99 99 99 99 99 9A", ValueFormat::Float64ABCDEFGH, "0,1"},
      // 16 bits.
      {"FF FF", ValueFormat::Signed16, "-1"},
      {"80 00", ValueFormat::Signed16, "-32768"},
      {"7F FF", ValueFormat::Signed16, "32767"},
      {"40 49", ValueFormat::Binary, "0100 0000 0100 1001"},
      // BCD: four digits a register, a nibble above 9 marked.
      {"12 34", ValueFormat::Bcd, "1234"},
      {"00 07", ValueFormat::Bcd, "7"},
      {"99 99", ValueFormat::Bcd, "9999"},
      {"12 A4", ValueFormat::Bcd, "12?4"},
      {"F0 0B", ValueFormat::Bcd, "?00?"},
      // Text: high byte first or swapped, Latin-1, a NUL ending it, other
      // unprintable bytes by their number.
      {"48 61 6C 6C 6F 00", ValueFormat::Text, "Hallo"},
      {"61 48 6C 6C 00 6F", ValueFormat::TextSwapped, "Hallo"},
      {"C4 E4 FC DF", ValueFormat::Text, "\u00C4\u00E4\u00FC\u00DF"},
      {"41 01 42 7F 9F A0", ValueFormat::Text, "A\\x01B\\x7F\\x9F\u00A0"},
      {"41 00 42 43", ValueFormat::Text, "A"},
      {"00 41", ValueFormat::Text, ""},
      {"31 32 33 34 35 36 37 38", ValueFormat::Text, "12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " " << FormatCaption(c.format));
    const Registers registers = Wire(c.bytes);
    Cells cells(registers.size());
    cells[0] = c.value;
    EXPECT_EQ(FormatValues(c.format, registers, int(registers.size())), cells);
  }
}

// A block that ends inside a value: "—" where the value would begin, and
// only the first count registers count.
TEST(FormatValues, ABlockThatEndsInsideAValueShowsADash) {
  const struct Case {
    ValueFormat format;
    Registers registers;
    int count;
    Cells cells;
  } cases[] = {
      {ValueFormat::Float32ABCD, {0x4049, 0x0FDB, 0x1234}, 3, {"3,141593", "", "\u2014"}},
      {ValueFormat::Int32CDAB, {0x0005}, 1, {"\u2014"}},
      {ValueFormat::Int32ABCD, {0, 7, 1, 2}, 3, {"7", "", "\u2014"}},
      {ValueFormat::Int64ABCDEFGH, {0, 0, 0, 1, 2, 3, 4}, 7, {"1", "", "", "", "\u2014", "", ""}},
      {ValueFormat::Float64HGFEDCBA, {0, 0, 0}, 3, {"\u2014", "", ""}},
      {ValueFormat::Text, {0x4142, 0x4344}, 1, {"AB"}},
      {ValueFormat::HexDecimal, {0x4049}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatCaption(c.format));
    EXPECT_EQ(FormatValues(c.format, c.registers, c.count), c.cells);
  }
}

// The combo's nine entries of old stay in their place, the new ones follow
// in the order the combo lists them; outside the entries no "Wert" column.
TEST(FormatTable, OldEntriesKeepTheirPlaceAndTheNewFollow) {
  const char* const captions[] = {
      "Hex / Dezimal",
      "Vorzeichenbehaftet (16 Bit)",
      "32 Bit ganzzahlig (ABCD)",
      "32 Bit ganzzahlig (CDAB)",
      "32 Bit Gleitkomma (ABCD)",
      "32 Bit Gleitkomma (CDAB)",
      "32 Bit Gleitkomma (BADC)",
      "32 Bit Gleitkomma (DCBA)",
      "Binär",
      "32 Bit ganzzahlig (BADC)",
      "32 Bit ganzzahlig (DCBA)",
      "32 Bit ohne Vorzeichen (ABCD)",
      "32 Bit ohne Vorzeichen (CDAB)",
      "32 Bit ohne Vorzeichen (BADC)",
      "32 Bit ohne Vorzeichen (DCBA)",
      "64 Bit ganzzahlig (ABCDEFGH)",
      "64 Bit ganzzahlig (GHEFCDAB)",
      "64 Bit ganzzahlig (BADCFEHG)",
      "64 Bit ganzzahlig (HGFEDCBA)",
      "64 Bit ohne Vorzeichen (ABCDEFGH)",
      "64 Bit ohne Vorzeichen (GHEFCDAB)",
      "64 Bit ohne Vorzeichen (BADCFEHG)",
      "64 Bit ohne Vorzeichen (HGFEDCBA)",
      "64 Bit Gleitkomma (ABCDEFGH)",
      "64 Bit Gleitkomma (GHEFCDAB)",
      "64 Bit Gleitkomma (BADCFEHG)",
      "64 Bit Gleitkomma (HGFEDCBA)",
      "Text",
      "Text (Bytes getauscht)",
      "BCD",
  };
  ASSERT_EQ(std::size(captions), size_t(kValueFormatCount));
  for (int i = 0; i < kValueFormatCount; ++i) EXPECT_STREQ(kValueFormats[i].caption, captions[i]);
  EXPECT_EQ(ValueFormatAt(-1), ValueFormat::HexDecimal);
  EXPECT_EQ(ValueFormatAt(kValueFormatCount), ValueFormat::HexDecimal);
  // The write list has every format but "Binär".
  EXPECT_EQ(WriteFormatAt(7), ValueFormat::Float32DCBA);
  EXPECT_EQ(WriteFormatAt(8), ValueFormat::Int32BADC);
  EXPECT_EQ(WriteFormatAt(kValueFormatCount - 2), ValueFormat::Bcd);
}

// ---- Typed values into registers -----------------------------------------

// Published values: 3.5 is 0x40600000 in single precision, -1250
// 0xC49C4000, 1.5e10 0x505F8476, 1.0 0x3FF0000000000000 in double
// precision; -1 is all ones in two's complement.
TEST(EncodeTypedValues, PublishedValuesInEveryByteOrder) {
  const struct Case {
    ValueFormat format;
    std::vector<std::string> values;
    const char* bytes;
  } cases[] = {
      {ValueFormat::Float32ABCD, {"3,5"}, "40 60 00 00"},
      {ValueFormat::Float32CDAB, {"3,5"}, "00 00 40 60"},
      {ValueFormat::Float32BADC, {"3,5"}, "60 40 00 00"},
      {ValueFormat::Float32DCBA, {"3,5"}, "00 00 60 40"},
      {ValueFormat::Float32ABCD,
       {"-1,25e3", "1.5E10", "+0,5"},
       "C4 9C 40 00 50 5F 84 76 3F 00 00 00"},
      {ValueFormat::Int32ABCD, {"-1", "65536"}, "FF FF FF FF 00 01 00 00"},
      {ValueFormat::Int32CDAB, {"-1", "65536"}, "FF FF FF FF 00 00 00 01"},
      {ValueFormat::Int32ABCD, {"-2147483648", "4294967295"}, "80 00 00 00 FF FF FF FF"},
      {ValueFormat::Int32CDAB, {"$12345678", "%101"}, "56 78 12 34 00 05 00 00"},
      {ValueFormat::Int32BADC, {"305419896"}, "34 12 78 56"},
      {ValueFormat::Int32DCBA, {"305419896"}, "78 56 34 12"},
      {ValueFormat::UInt32ABCD, {"4294967295", "0x80000000"}, "FF FF FF FF 80 00 00 00"},
      {ValueFormat::UInt32DCBA, {"2147483648"}, "00 00 00 80"},
      {ValueFormat::Int64ABCDEFGH, {"81985529216486895"}, "01 23 45 67 89 AB CD EF"},
      {ValueFormat::Int64GHEFCDAB, {"81985529216486895"}, "CD EF 89 AB 45 67 01 23"},
      {ValueFormat::Int64BADCFEHG, {"81985529216486895"}, "23 01 67 45 AB 89 EF CD"},
      {ValueFormat::Int64HGFEDCBA, {"81985529216486895"}, "EF CD AB 89 67 45 23 01"},
      {ValueFormat::Int64ABCDEFGH, {"-9223372036854775808"}, "80 00 00 00 00 00 00 00"},
      {ValueFormat::Int64ABCDEFGH, {"-1"}, "FF FF FF FF FF FF FF FF"},
      {ValueFormat::UInt64ABCDEFGH, {"18446744073709551615"}, "FF FF FF FF FF FF FF FF"},
      {ValueFormat::UInt64HGFEDCBA, {"$0123456789ABCDEF"}, "EF CD AB 89 67 45 23 01"},
      {ValueFormat::Float64ABCDEFGH, {"1"}, "3F F0 00 00 00 00 00 00"},
      {ValueFormat::Float64GHEFCDAB, {"3,14159265358979311"}, "2D 18 54 44 21 FB 40 09"},
      {ValueFormat::Float64BADCFEHG, {"-2"}, "00 C0 00 00 00 00 00 00"},
      {ValueFormat::Float64HGFEDCBA, {"0.1"}, "9A 99 99 99 99 99 B9 3F"},
      {ValueFormat::Bcd, {"1234", "7", "9999"}, "12 34 00 07 99 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FormatCaption(c.format) << " / " << c.values[0]);
    Registers registers = {7};
    ASSERT_EQ(EncodeTypedValues(c.values, c.format, 123, registers), 0);
    EXPECT_EQ(registers, Wire(c.bytes));
  }
}

TEST(EncodeTypedValues, TheFirstValueThatDoesNotFitIsNamedByItsPlace) {
  const struct Case {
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
      {ValueFormat::UInt32ABCD, {"-1"}, 123, 1},
      {ValueFormat::UInt32BADC, {"4294967296"}, 123, 1},
      {ValueFormat::Int64ABCDEFGH, {"-9223372036854775809"}, 123, 1},
      {ValueFormat::Int64ABCDEFGH, {"18446744073709551616"}, 123, 1},
      {ValueFormat::UInt64ABCDEFGH, {"18446744073709551616"}, 123, 1},
      {ValueFormat::UInt64ABCDEFGH, {"-5"}, 123, 1},
      {ValueFormat::UInt64GHEFCDAB, {"1e3"}, 123, 1},
      {ValueFormat::Float32ABCD, {"1e40"}, 123, 1},
      {ValueFormat::Float32ABCD, {"3,5", "-3.5e38"}, 123, 2},
      {ValueFormat::Float32CDAB, {"inf"}, 123, 1},
      {ValueFormat::Float32CDAB, {"nan"}, 123, 1},
      {ValueFormat::Float32BADC, {"1,5,0"}, 123, 1},
      {ValueFormat::Float32DCBA, {"1e"}, 123, 1},
      {ValueFormat::Float32DCBA, {"$10"}, 123, 1},
      {ValueFormat::Float32DCBA, {"++1"}, 123, 1},
      {ValueFormat::Float64ABCDEFGH, {"1e309"}, 123, 1},
      {ValueFormat::Float64ABCDEFGH, {"-inf"}, 123, 1},
      {ValueFormat::Bcd, {"10000"}, 123, 1},
      {ValueFormat::Bcd, {"-1"}, 123, 1},
      {ValueFormat::Bcd, {"1,5"}, 123, 1},
      // Past the registers of one request.
      {ValueFormat::Float32ABCD, {"1", "2", "3"}, 5, 3},
      {ValueFormat::Int32ABCD, {"1", "2"}, 4, 0},
      {ValueFormat::Float64ABCDEFGH, {"1", "2"}, 7, 2},
      // The largest of each is in range; a signed format takes its bits as unsigned.
      {ValueFormat::Float32ABCD, {"3,4028234e38", "-3.4028234E+38"}, 123, 0},
      {ValueFormat::Float64ABCDEFGH, {"1,7976931348623157e308", "-4,9e-324"}, 123, 0},
      {ValueFormat::Int64ABCDEFGH, {"9223372036854775807", "18446744073709551615"}, 123, 0},
      {ValueFormat::UInt32CDAB, {"0", "4294967295"}, 123, 0},
      {ValueFormat::Bcd, {"0", "9999"}, 123, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FormatCaption(c.format) << " / " << c.values.back());
    Registers registers;
    EXPECT_EQ(EncodeTypedValues(c.values, c.format, c.maxRegisters, registers), c.refused);
  }
}

TEST(EncodeText, LatinOneTwoCharactersARegisterPaddedWithNul) {
  const struct Case {
    const char* typed;
    ValueFormat format;
    int maxRegisters;
    const char* bytes; /* nullptr: refused */
    const char* note;
  } cases[] = {
      {"Hallo", ValueFormat::Text, 123, "48 61 6C 6C 6F 00", ""},
      {"Hallo", ValueFormat::TextSwapped, 123, "61 48 6C 6C 00 6F", ""},
      {"\u00C4\u00FF", ValueFormat::Text, 123, "C4 FF", ""},
      {"A\\x01\\x7f", ValueFormat::Text, 123, "41 01 7F 00", ""},
      {"\\x", ValueFormat::Text, 123, "5C 78", ""},
      {"abcd", ValueFormat::Text, 2, "61 62 63 64", ""},
      {"abcde", ValueFormat::Text, 2, nullptr, "Der Text hat 5 Zeichen, 4 passen"},
      {"5 \u20AC", ValueFormat::Text, 123, nullptr,
       "Das Zeichen \u201E\u20AC\u201C gibt es in Latin-1 nicht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Registers registers;
    EXPECT_EQ(EncodeText(c.typed, c.format, c.maxRegisters, registers), c.note);
    if (c.bytes) {
      EXPECT_EQ(registers, Wire(c.bytes));
    }
  }
}

// Every format that the list write offers, its extremes typed, written and
// read back in the same format, gives what was typed.
TEST(EncodeTypedValues, EveryFormatReadsBackWhatWasWritten) {
  for (int i = 0; i < kValueFormatCount; ++i) {
    const ValueFormat format = ValueFormat(i);
    if (!IsWriteFormat(format) || format == ValueFormat::HexDecimal) continue;
    const FormatRow& row = kValueFormats[i];
    SCOPED_TRACE(row.caption);
    std::vector<std::string> typed;
    switch (row.kind) {
      case NumberKind::Signed:
        typed = row.registers == 1   ? Cells{"-32768", "32767"}
                : row.registers == 2 ? Cells{"-2147483648", "2147483647", "-1"}
                                     : Cells{"-9223372036854775808", "9223372036854775807"};
        break;
      case NumberKind::Unsigned:
        typed = row.registers == 2 ? Cells{"0", "4294967295", "2147483648"}
                                   : Cells{"18446744073709551615", "1"};
        break;
      case NumberKind::Float:
        typed = row.registers == 2
                    ? Cells{"3,402823E+38", "-1,175494E-38", "0,1"}
                    : Cells{"1,5E+308", "-2,2250738585072E-308", "0,1", "4,94065645841247E-324"};
        break;
      case NumberKind::Bcd:
        typed = {"0", "9999", "42"};
        break;
      case NumberKind::Text:
        typed = {"Z\u00E4hler Nr. 7"};
        break;
      default:
        ADD_FAILURE() << "no values for this kind";
    }
    Registers registers;
    if (row.kind == NumberKind::Text) {
      ASSERT_EQ(EncodeText(typed[0], format, 123, registers), "");
    } else if (row.registers == 1 && row.kind != NumberKind::Bcd) {
      for (const std::string& value : typed) registers.push_back(uint16_t(std::stoi(value)));
    } else {
      ASSERT_EQ(EncodeTypedValues(typed, format, 123, registers), 0);
    }
    Cells cells;
    for (const std::string& cell : FormatValues(format, registers, int(registers.size()))) {
      if (!cell.empty()) cells.push_back(cell);
    }
    EXPECT_EQ(cells, typed);
  }
}

// A number into a format's registers, as a data point's scaled value is
// written: rounded within the range of the format, not of its bits.
TEST(EncodeNumber, RoundedWithinTheFormatsRange) {
  const struct Case {
    ValueFormat format;
    double value;
    const char* bytes; /* nullptr: refused */
  } cases[] = {
      {ValueFormat::HexDecimal, 65535.4, "FF FF"},
      {ValueFormat::HexDecimal, 65535.5, nullptr},
      {ValueFormat::HexDecimal, -0.4, "00 00"},
      {ValueFormat::Signed16, -32768, "80 00"},
      {ValueFormat::Signed16, 32768, nullptr},
      {ValueFormat::Int32CDAB, -2, "FF FE FF FF"},
      {ValueFormat::Int32ABCD, 2147483648.0, nullptr},
      {ValueFormat::UInt32ABCD, 4294967295.0, "FF FF FF FF"},
      {ValueFormat::UInt32ABCD, -1, nullptr},
      {ValueFormat::Int64ABCDEFGH, -9223372036854775808.0, "80 00 00 00 00 00 00 00"},
      {ValueFormat::Int64ABCDEFGH, 9223372036854775808.0, nullptr},
      {ValueFormat::UInt64ABCDEFGH, 18446744073709549568.0, "FF FF FF FF FF FF F8 00"},
      {ValueFormat::UInt64ABCDEFGH, 18446744073709551616.0, nullptr},
      {ValueFormat::Float32ABCD, 3.5, "40 60 00 00"},
      {ValueFormat::Float32ABCD, 1e39, nullptr},
      {ValueFormat::Float64HGFEDCBA, 1, "00 00 00 00 00 00 F0 3F"},
      {ValueFormat::Bcd, 1234, "12 34"},
      {ValueFormat::Bcd, 10000, nullptr},
      {ValueFormat::Text, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FormatCaption(c.format) << " / " << c.value);
    Registers registers = {7};
    EXPECT_EQ(EncodeNumber(c.format, c.value, registers), c.bytes != nullptr);
    EXPECT_EQ(registers, c.bytes ? Wire(c.bytes) : Registers{7});
  }
}

TEST(FormatNames, InRefusalsAndInTheLog) {
  EXPECT_EQ(FormatKind(ValueFormat::Float32CDAB), "32 Bit Gleitkomma");
  EXPECT_EQ(FormatKind(ValueFormat::UInt64BADCFEHG), "64 Bit ohne Vorzeichen");
  EXPECT_EQ(FormatKind(ValueFormat::TextSwapped), "Text");
  EXPECT_EQ(FormatLogName(ValueFormat::Float32BADC), "32 Bit Gleitkomma, BADC");
  EXPECT_EQ(FormatLogName(ValueFormat::Float64HGFEDCBA), "64 Bit Gleitkomma, HGFEDCBA");
  EXPECT_EQ(FormatLogName(ValueFormat::Signed16), "Vorzeichenbehaftet, 16 Bit");
  EXPECT_EQ(FormatLogName(ValueFormat::HexDecimal), "Hex / Dezimal");
  EXPECT_EQ(FormatLogName(ValueFormat::Bcd), "BCD");
}

}  // namespace
