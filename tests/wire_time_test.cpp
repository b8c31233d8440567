// The time characters take on the line, worked out by hand: each character
// is a start bit, its data bits, a parity bit when parity is on, and its stop
// bits; a frame ends on a silence of 3.5 characters, and of a fixed 1750 us
// above 19200 baud.
#include "serial/wire_time.h"

#include <gtest/gtest.h>

#include "serial/line_options.h"

namespace {

TEST(WireTime, CharacterBitsCountStartDataParityAndStopBits) {
  const struct Case {
    const char* line;
    int64_t dataBits, parity;
    float stopBits;
    int64_t bits;
  } cases[] = {
      {"7E1", 7, kParityEven, 1.0f, 10}, {"8N1", 8, kParityNone, 1.0f, 10},
      {"8N2", 8, kParityNone, 2.0f, 11}, {"8O2", 8, kParityOdd, 2.0f, 12},
      {"8E1", 8, kParityEven, 1.0f, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterBits(c.dataBits, c.parity, c.stopBits), c.bits) << c.line;
  }
}

TEST(WireTime, CharactersTakeTheirBitsAtTheRateRoundedUp) {
  const struct Case {
    int64_t characters, baud, dataBits, parity;
    float stopBits;
    int64_t micros;
  } cases[] = {
      {8, 9600, 8, kParityNone, 1.0f, 8334},      /* 80 bits: 8333.3 us */
      {8, 9600, 8, kParityOdd, 2.0f, 10000},      /* 96 bits */
      {255, 115200, 8, kParityEven, 1.0f, 24349}, /* 2805 bits: 24348.96 us */
      {1, 1200, 7, kParityEven, 1.0f, 8334},      {0, 9600, 8, kParityNone, 1.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WireTimeMicros(c.characters, c.baud, c.dataBits, c.parity, c.stopBits), c.micros)
        << c.characters << " at " << c.baud;
  }
}

TEST(WireTime, TheSilenceIsThreeAndAHalfCharactersUpTo19200BaudAnd1750UsAbove) {
  const struct Case {
    int64_t baud, dataBits, parity;
    float stopBits;
    int64_t micros;
  } cases[] = {
      {9600, 8, kParityNone, 1.0f, 3646},  /* 35 bits: 3645.8 us */
      {9600, 8, kParityEven, 1.0f, 4011},  /* 38.5 bits: 4010.4 us */
      {19200, 8, kParityNone, 1.0f, 1823}, /* the last rate of the rule: 1822.9 us */
      {19200, 8, kParityOdd, 2.0f, 2188},  /* 42 bits: 2187.5 us */
      {19201, 8, kParityNone, 1.0f, 1750}, /* the first rate above it, offered or not */
      {38400, 8, kParityNone, 1.0f, 1750},  {38400, 8, kParityOdd, 2.0f, 1750},
      {115200, 7, kParityEven, 1.0f, 1750},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameSilenceMicros(c.baud, c.dataBits, c.parity, c.stopBits), c.micros) << c.baud;
  }
}

}  // namespace
