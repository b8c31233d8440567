// The scaling of data points both ways, the factor's text, and the checks
// of a point's parts as the fields and the list file take them.
#include "commands/point_scaling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

DataPoint Point(int area, ValueFormat format, double factor) {
  DataPoint point;
  point.name = "P";
  point.area = area;
  point.format = format;
  point.factor = factor;
  return point;
}

TEST(ReadFactor, Table) {
  struct Case {
    std::string text;
    double factor;
    std::string note;
  } cases[] = {
      {"", 1, ""},
      {"1", 1, ""},
      {"0,1", 0.1, ""},
      {" 0.1 ", 0.1, ""},
      {"-2,5", -2.5, ""},
      {"1E-3", 0.001, ""},
      {"0", 0, "Faktor 0 macht jeden Wert zu 0"},
      {"0,0", 0, "Faktor 0 macht jeden Wert zu 0"},
      {"abc", 0, "Faktor \u201Eabc\u201C ist keine Zahl"},
      {"1,2,3", 0, "Faktor \u201E1,2,3\u201C ist keine Zahl"},
      {"inf", 0, "Faktor \u201Einf\u201C ist keine Zahl"},
  };
  for (const Case& c : cases) {
    double factor = -99;
    EXPECT_EQ(ReadFactor(c.text, factor), c.note) << c.text;
    if (c.note.empty()) {
      EXPECT_EQ(factor, c.factor) << c.text;
    }
  }
}

TEST(FactorText, ShortestTextThatReadsBack) {
  struct Case {
    double factor;
    const char* text;
  } cases[] = {
      {1, "1"},
      {0.1, "0,1"},
      {-2.5, "-2,5"},
      {0.001, "0,001"},
      {100000, "100000"},
      {0.00001, "0,00001"},
      {1.5e-12, "1,5E-12"},
      {1e20, "1E+20"},
      {1.0 / 3, "0,3333333333333333"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FactorText(c.factor), c.text);
    double back = 0;
    EXPECT_EQ(ReadFactor(FactorText(c.factor), back), "");
    EXPECT_EQ(back, c.factor) << c.text;
  }
}

TEST(PointValueText, ReadAndScaled) {
  struct Case {
    int area;
    ValueFormat format;
    double factor;
    std::vector<uint16_t> values;
    const char* text;
    double number;
  } cases[] = {
      // Factor 1: as the read tab shows the format.
      {kHoldingArea, ValueFormat::HexDecimal, 1, {0x03E8}, "$03E8 (1000)", 1000},
      {kInputArea, ValueFormat::Signed16, 1, {0xFFFF}, "-1", -1},
      {kHoldingArea, ValueFormat::Float32ABCD, 1, {0x4049, 0x0FDB}, "3,141593", 3.14159274},
      {kHoldingArea, ValueFormat::Int32CDAB, 1, {0xFFFF, 0x7FFF}, "2147483647", 2147483647},
      {kHoldingArea, ValueFormat::Binary, 1, {0x4049}, "0100 0000 0100 1001", 0x4049},
      // Any other: raw times factor, a German decimal number.
      {kHoldingArea, ValueFormat::HexDecimal, 0.1, {1234}, "123,4", 123.4},
      {kHoldingArea, ValueFormat::HexDecimal, 2, {65535}, "131070", 131070},
      {kInputArea, ValueFormat::Signed16, 0.1, {0xFFF6}, "-1", -1},
      {kInputArea, ValueFormat::Signed16, -1, {0}, "0", 0},
      {kHoldingArea, ValueFormat::Int32CDAB, 0.01, {0xE240, 0x0001}, "1234,56", 1234.56},
      {kHoldingArea,
       ValueFormat::Int32ABCD,
       1000,
       {0x7FFF, 0xFFFF},
       "2147483647000",
       2147483647000.0},
      // A float keeps its seven digits, a double its fifteen.
      {kHoldingArea, ValueFormat::Float32CDAB, 10, {0x0FDB, 0x4049}, "31,41593", 31.4159274},
      {kHoldingArea,
       ValueFormat::Float64ABCDEFGH,
       10,
       {0x4009, 0x21FB, 0x5444, 0x2D18},
       "31,4159265358979",
       31.4159265358979},
      // The new formats with factor 1 as the read tab shows them.
      {kHoldingArea,
       ValueFormat::UInt64HGFEDCBA,
       1,
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
       "18446744073709551615",
       18446744073709551615.0},
      {kHoldingArea, ValueFormat::UInt32ABCD, 1, {0x8000, 0x0000}, "2147483648", 2147483648.0},
      {kHoldingArea, ValueFormat::Bcd, 0.1, {0x1234}, "123,4", 123.4},
      {kHoldingArea, ValueFormat::Text, 1, {0x4142, 0x4300, 0, 0, 0, 0, 0, 0}, "ABC", std::nan("")},
      // Bits: 0 or 1.
      {kCoilArea, ValueFormat::HexDecimal, 1, {1}, "1", 1},
      {kDiscreteArea, ValueFormat::HexDecimal, 1, {0}, "0", 0},
  };
  for (const Case& c : cases) {
    const DataPoint point = Point(c.area, c.format, c.factor);
    EXPECT_EQ(PointValueText(point, c.values.data()), c.text);
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(PointNumber(point, c.values.data()))) << c.text;
    } else {
      EXPECT_NEAR(PointNumber(point, c.values.data()), c.number, 1e-5) << c.text;
    }
  }
}

TEST(EncodePointValue, ScaledBackPerFormatAndKind) {
  struct Case {
    int area;
    ValueFormat format;
    double factor;
    std::string typed;
    std::vector<uint16_t> values;
    std::string note;
  } cases[] = {
      {kHoldingArea, ValueFormat::HexDecimal, 1, "1000", {1000}, ""},
      {kHoldingArea, ValueFormat::HexDecimal, 1, "$FFFF", {0xFFFF}, ""},
      {kHoldingArea,
       ValueFormat::HexDecimal,
       1,
       "70000",
       {},
       "Neuer Wert 70000, außerhalb 0\u201365535 (Hex / Dezimal)"},
      {kHoldingArea,
       ValueFormat::HexDecimal,
       1,
       "-1",
       {},
       "Neuer Wert -1, außerhalb 0\u201365535 (Hex / Dezimal)"},
      // Divided by the factor, rounded to the nearest whole number.
      {kHoldingArea, ValueFormat::HexDecimal, 0.1, "123,4", {1234}, ""},
      {kHoldingArea, ValueFormat::HexDecimal, 0.1, "123.46", {1235}, ""},
      {kHoldingArea, ValueFormat::Signed16, 0.5, "-3,2", {0xFFFA}, ""},
      {kHoldingArea,
       ValueFormat::HexDecimal,
       0.1,
       "7000",
       {},
       "Neuer Wert 7000 ergibt mit Faktor 0,1 den Rohwert 70000, außerhalb 0\u201365535 (Hex / "
       "Dezimal)"},
      {kHoldingArea, ValueFormat::Signed16, 1, "-32768", {0x8000}, ""},
      {kHoldingArea,
       ValueFormat::Signed16,
       1,
       "32768",
       {},
       "Neuer Wert 32768, außerhalb -32768\u201332767 (Vorzeichenbehaftet (16 Bit))"},
      // Two registers in the format's byte order.
      {kHoldingArea, ValueFormat::Int32ABCD, 1, "-1", {0xFFFF, 0xFFFF}, ""},
      {kHoldingArea, ValueFormat::Int32CDAB, 1, "65536", {0x0000, 0x0001}, ""},
      {kHoldingArea,
       ValueFormat::Int32ABCD,
       1,
       "2147483648",
       {},
       "Neuer Wert 2147483648, außerhalb -2147483648\u20132147483647 (32 Bit ganzzahlig (ABCD))"},
      {kHoldingArea, ValueFormat::Float32ABCD, 1, "3,5", {0x4060, 0x0000}, ""},
      {kHoldingArea, ValueFormat::Float32CDAB, 2, "7", {0x0000, 0x4060}, ""},
      {kHoldingArea,
       ValueFormat::Float32ABCD,
       1,
       "1e40",
       {},
       "Neuer Wert 1e40, zu groß für 32 Bit Gleitkomma (ABCD)"},
      {kHoldingArea, ValueFormat::Binary, 1, "%1010", {10}, ""},
      // 64 bits exactly when typed whole without a factor, past what a
      // double holds; else by the scaled double.
      {kHoldingArea,
       ValueFormat::UInt64ABCDEFGH,
       1,
       "18446744073709551615",
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
       ""},
      {kHoldingArea,
       ValueFormat::Int64GHEFCDAB,
       1,
       "-9223372036854775807",
       {0x0001, 0x0000, 0x0000, 0x8000},
       ""},
      {kHoldingArea,
       ValueFormat::Int64ABCDEFGH,
       1,
       "9223372036854775808",
       {},
       "Neuer Wert 9223372036854775808, außerhalb "
       "-9223372036854775808\u20139223372036854775807 (64 Bit ganzzahlig (ABCDEFGH))"},
      {kHoldingArea, ValueFormat::Int64ABCDEFGH, 0.5, "-1", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}, ""},
      {kHoldingArea, ValueFormat::Float64HGFEDCBA, 1, "0,1", {0x9A99, 0x9999, 0x9999, 0xB93F}, ""},
      {kHoldingArea, ValueFormat::UInt32CDAB, 1, "4294967295", {0xFFFF, 0xFFFF}, ""},
      {kHoldingArea,
       ValueFormat::UInt32CDAB,
       1,
       "-1",
       {},
       "Neuer Wert -1, außerhalb 0\u20134294967295 (32 Bit ohne Vorzeichen (CDAB))"},
      {kHoldingArea, ValueFormat::Bcd, 1, "9999", {0x9999}, ""},
      {kHoldingArea, ValueFormat::Bcd, 0.1, "12,3", {0x0123}, ""},
      {kHoldingArea,
       ValueFormat::Bcd,
       1,
       "10000",
       {},
       "Neuer Wert 10000, außerhalb 0\u20139999 (BCD)"},
      // A text over the point's eight registers, padded with NUL.
      {kHoldingArea, ValueFormat::TextSwapped, 1, "AB C", {0x4241, 0x4320, 0, 0, 0, 0, 0, 0}, ""},
      {kHoldingArea,
       ValueFormat::Text,
       1,
       "0123456789abcdefg",
       {},
       "Der Text hat 17 Zeichen, 16 passen"},
      // A coil is 0 or 1; what is only read refuses every value.
      {kCoilArea, ValueFormat::HexDecimal, 1, "1", {1}, ""},
      {kCoilArea, ValueFormat::HexDecimal, 1, "0", {0}, ""},
      {kCoilArea, ValueFormat::HexDecimal, 1, "2", {}, "Neuer Wert 2: eine Coil ist 0 oder 1"},
      {kCoilArea, ValueFormat::HexDecimal, 1, "0,5", {}, "Neuer Wert 0,5: eine Coil ist 0 oder 1"},
      {kInputArea,
       ValueFormat::HexDecimal,
       1,
       "1",
       {},
       "Input-Register lassen sich nicht schreiben"},
      {kDiscreteArea,
       ValueFormat::HexDecimal,
       1,
       "1",
       {},
       "Discrete Inputs lassen sich nicht schreiben"},
      // Not a number.
      {kHoldingArea,
       ValueFormat::HexDecimal,
       1,
       "abc",
       {},
       "Neuer Wert \u201Eabc\u201C ist keine Zahl"},
      {kHoldingArea, ValueFormat::HexDecimal, 1, " ", {}, "Neuer Wert fehlt"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> values = {0x7777};
    EXPECT_EQ(EncodePointValue(Point(c.area, c.format, c.factor), c.typed, values), c.note)
        << c.typed;
    EXPECT_EQ(values, c.note.empty() ? c.values : std::vector<uint16_t>{0x7777}) << c.typed;
  }
}

// What the list shows, typed back, writes what was read.
TEST(EncodePointValue, WritesBackWhatItShows) {
  struct Case {
    ValueFormat format;
    double factor;
    std::vector<uint16_t> values;
  } cases[] = {
      {ValueFormat::HexDecimal, 0.1, {1234}},
      {ValueFormat::Signed16, 0.01, {0xFF00}},
      {ValueFormat::Int32CDAB, 0.001, {0x1234, 0x8765}},
      {ValueFormat::Float32BADC, 1, {0x6040, 0x0000}},
      {ValueFormat::Float32ABCD, 1, {0x3DCC, 0xCCCD}},
      {ValueFormat::UInt64BADCFEHG, 1, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFEF}},
      {ValueFormat::Int64HGFEDCBA, 0.001, {0x1234, 0x8765, 0x0000, 0x0000}},
      {ValueFormat::Float64GHEFCDAB, 1, {0x999A, 0x9999, 0x9999, 0x3FB9}},
      {ValueFormat::Bcd, 0.01, {0x0042}},
      {ValueFormat::Text, 1, {0x5A65, 0x6974, 0x2031, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const DataPoint point = Point(kHoldingArea, c.format, c.factor);
    const std::string shown = PointValueText(point, c.values.data());
    std::vector<uint16_t> written;
    EXPECT_EQ(EncodePointValue(point, shown, written), "") << shown;
    EXPECT_EQ(written, c.values) << shown;
  }
}

// An entry as the fields start, with name and address.
PointEntry Entry(const std::string& name, const std::string& address) {
  PointEntry entry;
  entry.name = name;
  entry.address = address;
  return entry;
}

TEST(CheckPoint, EachPartAsTheFieldsTakeIt) {
  struct Case {
    const char* what;
    PointEntry entry;
    std::string note;
  };
  const auto with = [](PointEntry entry, auto change) {
    change(entry);
    return entry;
  };
  const PointEntry p = Entry("P", "0");
  const Case cases[] = {
      {"a plain point", Entry("Drehzahl", "10"), ""},
      {"a name is needed", Entry("  ", "0"), "Name fehlt"},
      {"40 characters, umlauts counted as one", Entry(std::string(38, 'x') + "äö", "0"), ""},
      {"41 are too many", Entry(std::string(41, 'x'), "0"),
       "Name \u201E" + std::string(41, 'x') + "\u201C hat mehr als 40 Zeichen"},
      {"no control characters", Entry("a\tb", "0"), "Name enthält ein Steuerzeichen"},
      {"slave 0", with(p, [](PointEntry& e) { e.slave = 0; }),
       "Slave-ID 0 liegt außerhalb 1\u2013247"},
      {"slave 248", with(p, [](PointEntry& e) { e.slave = 248; }),
       "Slave-ID 248 liegt außerhalb 1\u2013247"},
      {"an address refused", Entry("P", "70000"), "Adresse 70000 liegt außerhalb 0\u201365535"},
      {"a PLC number of another table than a file's column names",
       with(Entry("P", "400001"),
            [](PointEntry& e) {
              e.area = kInputArea;
              e.areaNamed = true;
            }),
       "Adresse 400001 liegt im Bereich Holding, nicht Input"},
      {"a 32-bit value at 65535",
       with(Entry("P", "65535"), [](PointEntry& e) { e.format = ValueFormat::Float32ABCD; }),
       "Adresse 65535: der zweite Teil des 32-Bit-Werts läge hinter 65535"},
      {"bits have no format",
       with(Entry("P", "000001"),
            [](PointEntry& e) {
              e.format = ValueFormat::Signed16;
              e.formatNamed = true;
            }),
       "Coils haben kein Format"},
      {"bits take no factor",
       with(p,
            [](PointEntry& e) {
              e.area = kDiscreteArea;
              e.factor = "2";
            }),
       "Discrete Inputs nehmen keinen Faktor"},
      {"Binär takes no factor",
       with(p,
            [](PointEntry& e) {
              e.format = ValueFormat::Binary;
              e.factor = "0,5";
            }),
       "\u201EBinär\u201C nimmt keinen Faktor"},
      {"a bad factor", with(p, [](PointEntry& e) { e.factor = "x"; }),
       "Faktor \u201Ex\u201C ist keine Zahl"},
      {"12 characters of unit", with(p, [](PointEntry& e) { e.unit = "m³/h·123456"; }), ""},
      {"13 are too many", with(p, [](PointEntry& e) { e.unit = "abcdefghijklm"; }),
       "Einheit \u201Eabcdefghijklm\u201C hat mehr als 12 Zeichen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataPoint point;
    point.name = "before";
    EXPECT_EQ(CheckPoint(c.entry, point), c.note);
    if (!c.note.empty()) {
      EXPECT_EQ(point.name, "before");
    }
  }
}

// A PLC number sets the table; a coil's format is none, its width one bit.
TEST(CheckPoint, APlcNumberSetsTheTable) {
  PointEntry entry = Entry(" Pumpe ", "0x0005");
  entry.slave = 7;
  entry.format = ValueFormat::Float32ABCD;
  entry.unit = " V ";
  DataPoint point;
  ASSERT_EQ(CheckPoint(entry, point), "");
  EXPECT_EQ(point, (DataPoint{"Pumpe", 7, kCoilArea, 4, ValueFormat::HexDecimal, 1, "V"}));
  EXPECT_EQ(PointWidth(point), 1);
}

}  // namespace
