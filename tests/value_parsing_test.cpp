// The reading of typed numbers: the worked examples and the edges of each rule.
#include "commands/value_parsing.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

TEST(ParseInteger, Table) {
  struct Case {
    std::string text;
    int64_t value;
  };
  const Case cases[] = {
      // Worked examples.
      {"42", 42},
      {"  -7", -7},
      {"+5", 5},
      {"$1A", 26},
      {"$1a", 26},
      {"%101", 5},
      {"12abc", 12},
      // No digits.
      {"abc", 0},
      {"", 0},
      {"$", 0},
      {"%", 0},
      {"-", 0},
      {"   ", 0},
      // Reading stops at the first other character.
      {"0x1A", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"%1012", 5},
      {"$fg", 15},
      {"12 34", 12},
      {"1.5", 1},
      // Leading blanks and tabs are skipped, nothing after the sign.
      {"\t\t9", 9},
      {" \t -$10", -16},
      {"-%11", -3},
      {"\n7", 0},
      // 64-bit wrap-around.
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MIN},
      {"-9223372036854775808", INT64_MIN},
      {"18446744073709551615", -1},
      {"18446744073709551616", 0},
      {"18446744073709551617", 1},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$10000000000000001", 1},
      {"-$FFFFFFFFFFFFFFFF", 1},
      {"%" + std::string(64, '1'), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseInteger, HugeTextsNeverFail) {
  // 10^n - 1 for n >= 64 is -1 modulo 2^64, since 2^64 divides 10^64.
  EXPECT_EQ(ParseInteger(std::string(100000, '9')), -1);
  EXPECT_EQ(ParseInteger("$" + std::string(100000, '0') + "1"), 1);
  EXPECT_EQ(ParseInteger("$" + std::string(100000, 'F')), -1);
  EXPECT_EQ(ParseInteger(std::string(100000, ' ')), 0);
  EXPECT_EQ(ParseInteger(std::string(1000, '\0')), 0);
}

TEST(ParseU16, Table) {
  struct Case {
    std::string text;
    uint16_t value;
  };
  const Case cases[] = {
      // Worked examples.
      {" 0x1A ", 26},
      {"0XFF", 255},
      {"$FF", 255},
      {"-1", 65535},
      {"65536", 0},
      // Low 16 bits.
      {"65535", 65535},
      {"65537", 1},
      {"-65536", 0},
      {"$12345", 0x2345},
      {"18446744073709551617", 1},
      // Only blanks are trimmed: a tab before 0x defeats the prefix.
      {"\t0x1A", 0},
      {"0x1A\t", 26},
      {"   0x10   ", 16},
      // "0x" only at the start, after trimming.
      {"-0x10", 0},
      {"0x", 0},
      {"x10", 0},
      // "$" and "%" in any field.
      {"%1111", 15},
      {"$ffff", 65535},
      // Nothing to read.
      {"", 0},
      {"    ", 0},
      {"abc", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseU16(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseValueList, Table) {
  struct Case {
    std::string text;
    int64_t count;
    std::vector<uint16_t> values;  // the first count elements
    size_t pieces;                 // the length of the array: blanks + 1
  };
  const Case cases[] = {
      // Worked examples.
      {"10,20,30", 3, {10, 20, 30}, 3},
      {"10; 20 ,0x1E", 3, {10, 20, 30}, 5},
      {"1,,2", 2, {1, 2}, 3},
      {"a,b", 2, {0, 0}, 2},
      {"", 0, {}, 1},
      // Every separator, and runs of them.
      {"1\t2;3,4 5", 5, {1, 2, 3, 4, 5}, 5},
      {"  7  ", 1, {7}, 5},
      {",;\t ", 0, {}, 5},
      // Each piece reads like a number of its own, wrapped to 16 bits.
      {"0X10,$10,%10,-1,65536", 5, {16, 16, 2, 65535, 0}, 5},
      {"12abc 0x", 2, {12, 0}, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> values = {99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89};
    EXPECT_EQ(ParseValueList(c.text, values), c.count) << '"' << c.text << '"';
    EXPECT_EQ(values.size(), c.pieces) << '"' << c.text << '"';
    std::vector<uint16_t> first(values.begin(),
                                values.begin() + std::min<size_t>(c.count, values.size()));
    EXPECT_EQ(first, c.values) << '"' << c.text << '"';
  }
}

TEST(ParseValueList, UnusedElementsAreZero) {
  std::vector<uint16_t> values = {5, 5, 5, 5};
  ASSERT_EQ(ParseValueList("1,,2", values), 2);
  EXPECT_EQ(values, (std::vector<uint16_t>{1, 2, 0}));
}

TEST(ParseValueList, NoLimitOnTheCount) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += std::to_string(i) + ",";
  std::vector<uint16_t> values;
  ASSERT_EQ(ParseValueList(text, values), 500);
  EXPECT_EQ(values[499], 499);
}

// In a 32-bit format "," is a decimal sign, so only ";", blanks and tabs
// separate.
TEST(SplitWideValueList, Table) {
  using Pieces = std::vector<std::string>;
  const std::pair<std::string, Pieces> cases[] = {
      {"3,5; -1,25e3; 7", {"3,5", "-1,25e3", "7"}},
      {"  1;;2\t3 ", {"1", "2", "3"}},
      {"1,2,3", {"1,2,3"}},
      {"", {}},
      {" ; ;\t", {}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(SplitWideValueList(text), pieces) << text;
}

// The strict readings of a number for a device: one number and nothing
// more, finite in its type, the subnormal numbers too (from_chars calls
// them out of range). The smallest subnormal float is 1.4e-45, double
// 4.9e-324 (IEEE 754).
TEST(ParseDecimal, SubnormalsAreNumbersOverflowIsNot) {
  const struct Case {
    const char* text;
    bool isFloat, isDouble;
  } cases[] = {
      {"3,5", true, true},      {"1e-40", true, true},
      {"-1,4e-45", true, true}, {"4,9e-324", true, true},
      {"1e-400", true, true},   {"3,4028234e38", true, true},
      {"1e39", false, true},    {"1,7976931348623157e308", false, true},
      {"1e309", false, false},  {"1e5000", false, false},
      {"inf", false, false},    {"1e", false, false},
  };
  for (const Case& c : cases) {
    float f;
    double d;
    EXPECT_EQ(ParseFloat32(c.text, f), c.isFloat) << c.text;
    EXPECT_EQ(ParseDecimal(c.text, d), c.isDouble) << c.text;
  }
  float f;
  double d;
  ASSERT_TRUE(ParseFloat32("1e-40", f));
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x000116C2u);
  ASSERT_TRUE(ParseDecimal("4,9e-324", d));
  EXPECT_EQ(std::bit_cast<uint64_t>(d), 1u);
}

// 64-bit whole numbers: the sign and the size, refused past 2^64 - 1.
TEST(ParseWholeMagnitude, SixtyFourBitsAndTheForms) {
  const struct Case {
    const char* text;
    bool ok, negative;
    uint64_t magnitude;
  } cases[] = {
      {"18446744073709551615", true, false, UINT64_MAX},
      {"-9223372036854775808", true, true, uint64_t(1) << 63},
      {" $FFFFFFFFFFFFFFFF ", true, false, UINT64_MAX},
      {"0x10", true, false, 16},
      {"%101", true, false, 5},
      {"18446744073709551616", false, false, 0},
      {"$10000000000000000", false, false, 0},
      {"12a", false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    bool negative = false;
    uint64_t magnitude = 0;
    EXPECT_EQ(ParseWholeMagnitude(c.text, negative, magnitude), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(negative, c.negative) << c.text;
      EXPECT_EQ(magnitude, c.magnitude) << c.text;
    }
  }
  // The 32-bit reading holds what is past 2^32, as it always has.
  int64_t held = 0;
  EXPECT_TRUE(ParseWholeNumber("99999999999999999999999", held));
  EXPECT_EQ(held, int64_t(1) << 32);
}

}  // namespace
