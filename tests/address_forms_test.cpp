// The address forms of data points: every form at its ends, offsets against
// PLC numbers (0-based against 1-based), and the note for each refusal.
#include "commands/address_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string text;
  bool plcColumn;
  int area; /* -1: an offset, the table left to the caller */
  int offset;
  std::string note; /* "" for an address */
};

void Check(const Case& c) {
  AddressForm form{99, 4242};
  const std::string note = ReadAddress(c.text, "Adresse", c.plcColumn, form);
  EXPECT_EQ(note, c.note) << '"' << c.text << '"';
  if (!c.note.empty()) {
    EXPECT_EQ(form.area, 99) << "a refused text changed the form: " << c.text;
    return;
  }
  EXPECT_EQ(form.area, c.area) << '"' << c.text << '"';
  EXPECT_EQ(form.offset, c.offset) << '"' << c.text << '"';
}

TEST(ReadAddress, Offsets) {
  const Case cases[] = {
      // A plain number from 0 to 65535 is always an offset, also where it
      // looks like a PLC number of five digits.
      {"0", false, -1, 0, ""},
      {"65535", false, -1, 65535, ""},
      {"40001", false, -1, 40001, ""},
      {"  17\t", false, -1, 17, ""},
      {"0000000010", false, -1, 10, ""},
      // Hexadecimal with $, as the read tab takes it.
      {"$0", false, -1, 0, ""},
      {"$FFFF", false, -1, 65535, ""},
      {"$00ff", false, -1, 255, ""},
      {"$10000", false, 0, 0, "Adresse $10000 liegt außerhalb 0\u201365535"},
      {"$", false, 0, 0, "Adresse \u201E$\u201C ist keine Zahl"},
      {"$12G", false, 0, 0, "Adresse \u201E$12G\u201C ist keine Zahl"},
      // Past the ends.
      {"65536", false, 0, 0, "Adresse 65536 liegt außerhalb 0\u201365535"},
      {"70000", false, 0, 0, "Adresse 70000 liegt außerhalb 0\u201365535"},
      {"1234567", false, 0, 0, "Adresse 1234567 liegt außerhalb 0\u201365535"},
      {"-1", false, 0, 0, "Adresse -1 liegt außerhalb 0\u201365535"},
      // Nothing, or no number.
      {"", false, 0, 0, "Adresse fehlt"},
      {"  ", false, 0, 0, "Adresse fehlt"},
      {"12a", false, 0, 0, "Adresse \u201E12a\u201C ist keine Adresse"},
      {"1.5", false, 0, 0, "Adresse \u201E1.5\u201C ist keine Adresse"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadAddress, SixDigitPlcNumbers) {
  const Case cases[] = {
      // Each table at both ends: numbered from 1, offsets from 0.
      {"400001", false, kHoldingArea, 0, ""},
      {"465536", false, kHoldingArea, 65535, ""},
      {"300001", false, kInputArea, 0, ""},
      {"365536", false, kInputArea, 65535, ""},
      {"000001", false, kCoilArea, 0, ""},
      {"065536", false, kCoilArea, 65535, ""},
      {"100001", false, kDiscreteArea, 0, ""},
      {"165536", false, kDiscreteArea, 65535, ""},
      {"400011", false, kHoldingArea, 10, ""},
      // Past the ends of a table, and a table that does not exist.
      {"400000", false, 0, 0, "Adresse 400000: SPS-Nummern zählen ab 1 (400001\u2013465536)"},
      {"465537", false, 0, 0, "Adresse 465537 liegt außerhalb 400001\u2013465536"},
      {"099999", false, 0, 0, "Adresse 099999 liegt außerhalb 000001\u2013065536"},
      {"200001", false, 0, 0, "Adresse 200001: eine SPS-Nummer beginnt mit 0, 1, 3 oder 4"},
      {"500001", false, 0, 0, "Adresse 500001: eine SPS-Nummer beginnt mit 0, 1, 3 oder 4"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadAddress, TablesWrittenOut) {
  const Case cases[] = {
      {"4x0001", false, kHoldingArea, 0, ""},
      {"4X65536", false, kHoldingArea, 65535, ""},
      {"3x0001", false, kInputArea, 0, ""},
      {"0x0001", false, kCoilArea, 0, ""},
      {"1x0001", false, kDiscreteArea, 0, ""},
      {"4x1", false, kHoldingArea, 0, ""},
      {"4x00011", false, kHoldingArea, 10, ""},
      {"4x0000", false, 0, 0, "Adresse 4x0000: SPS-Nummern zählen ab 1 (4x0001\u20134x65536)"},
      {"3x65537", false, 0, 0, "Adresse 3x65537 liegt außerhalb 3x0001\u20133x65536"},
      {"2x0001", false, 0, 0, "Adresse 2x0001: eine SPS-Nummer beginnt mit 0, 1, 3 oder 4"},
      // 0x with hexadecimal digits is the read tab's hexadecimal elsewhere:
      // here it is refused with the form that means it.
      {"0x1A", false, 0, 0,
       "Adresse 0x1A: 0x\u2026 ist die SPS-Schreibweise der Coils, hexadezimal bitte mit $ ($1A)"},
      {"4xA", false, 0, 0, "Adresse \u201E4xA\u201C ist keine Adresse"},
  };
  for (const Case& c : cases) Check(c);
}

// A vendor's "Register" column: five digits led by a table's digit are a
// PLC number too; other numbers are read as in the field.
TEST(ReadAddress, FiveDigitNumbersOfARegisterColumn) {
  const Case cases[] = {
      {"40001", true, kHoldingArea, 0, ""},
      {"49999", true, kHoldingArea, 9998, ""},
      {"30001", true, kInputArea, 0, ""},
      {"00001", true, kCoilArea, 0, ""},
      {"10001", true, kDiscreteArea, 0, ""},
      {"400001", true, kHoldingArea, 0, ""},
      {"40000", true, 0, 0, "Adresse 40000: SPS-Nummern zählen ab 1 (40001\u201349999)"},
      {"50001", true, -1, 50001, ""},
      {"100", true, -1, 100, ""},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadAddress, TheNoteNamesWhatItReads) {
  AddressForm form;
  EXPECT_EQ(ReadAddress("70000", "Register", true, form),
            "Register 70000 liegt außerhalb 0\u201365535");
}

TEST(PlcNumber, EachTableAtItsEnds) {
  EXPECT_EQ(PlcNumber(kHoldingArea, 0), "400001");
  EXPECT_EQ(PlcNumber(kHoldingArea, 65535), "465536");
  EXPECT_EQ(PlcNumber(kInputArea, 99), "300100");
  EXPECT_EQ(PlcNumber(kCoilArea, 0), "000001");
  EXPECT_EQ(PlcNumber(kDiscreteArea, 65535), "165536");
  // Read back, every PLC number names its table and offset again.
  for (int area = 0; area < 4; ++area) {
    for (int offset : {0, 1, 9998, 65535}) {
      AddressForm form;
      ASSERT_EQ(ReadAddress(PlcNumber(area, uint16_t(offset)), "Adresse", false, form), "");
      EXPECT_EQ(form.area, area);
      EXPECT_EQ(form.offset, offset);
    }
  }
}

}  // namespace
