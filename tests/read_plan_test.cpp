// The plan of a round: neighbours read together, gaps on either side of the
// bound the line's rate gives, 32-bit pairs at a request's end, the most a
// request carries, and points read alone after their group was refused.
#include "modbus/read_plan.h"

#include <gtest/gtest.h>

#include "serial/wire_time.h"

namespace {

using Plan = std::vector<PlannedRead>;

PlanPoint Holding(uint8_t slave, uint16_t address, uint16_t width = 1) {
  return {slave, 3, address, width, false};
}
PlanPoint Coil(uint8_t slave, uint16_t address) {
  return {slave, 1, address, 1, false};
}

// Up to 19200 baud a request and its answer's frame cost 20 characters
// with their silences: a gap of 9 registers (18 characters) is read along,
// one of 10 (20) is not.
const ReadAlong kAt19200 = ReadAlongOnLine(19200, CharacterBits(8, 2, 1.0f));

TEST(ReadAlongOnLine, TheBoundFollowsTheRate) {
  struct Case {
    int64_t baud;
    int64_t characterBits;
    int registers, bits;
  } cases[] = {
      // 3.5 characters of silence: 13 + 7 characters, whatever the format.
      {9600, 10, 9, 159},
      {19200, 11, 9, 159},
      {1200, 11, 9, 159},
      // The fixed 1750 us above 19200 weigh more, the faster the line.
      {38400, 10, 13, 211},  /* 13 + 2 x 6.72 = 26.44 characters */
      {115200, 10, 26, 426}, /* 13 + 2 x 20.16 = 53.32 */
      {115200, 11, 24, 397}, /* 13 + 2 x 18.33 = 49.65 */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    const ReadAlong along = ReadAlongOnLine(c.baud, c.characterBits);
    EXPECT_EQ(along.registers, c.registers);
    EXPECT_EQ(along.bits, c.bits);
  }
}

TEST(PlanRound, Table) {
  const ReadAlong unpaced = ReadAlongUnpaced();
  struct Case {
    const char* what;
    std::vector<PlanPoint> points;
    Plan plan;
    ReadAlong along = kAt19200;
  } cases[] = {
      {"neighbours in one request",
       {Holding(1, 0), Holding(1, 1), Holding(1, 2)},
       {{1, 3, 0, 3, {0, 1, 2}}}},
      {"in the list's order or not, by address",
       {Holding(1, 2), Holding(1, 0), Holding(1, 1)},
       {{1, 3, 0, 3, {1, 2, 0}}}},
      {"the same register twice read once",
       {Holding(1, 5), Holding(1, 5, 2)},
       {{1, 3, 5, 2, {0, 1}}}},
      {"a gap of 9 read along", {Holding(1, 0), Holding(1, 10)}, {{1, 3, 0, 11, {0, 1}}}},
      {"a gap of 10 not", {Holding(1, 0), Holding(1, 11)}, {{1, 3, 0, 1, {0}}, {1, 3, 11, 1, {1}}}},
      {"a gap after a pair counts from its second register",
       {Holding(1, 0, 2), Holding(1, 11)},
       {{1, 3, 0, 12, {0, 1}}}},
      {"slaves and functions apart, rising",
       {Holding(2, 0), Coil(1, 0), Holding(1, 1), {1, 4, 0, 1, false}},
       {{1, 1, 0, 1, {1}}, {1, 3, 1, 1, {2}}, {1, 4, 0, 1, {3}}, {2, 3, 0, 1, {0}}}},
      // The most a request carries, with every gap worth reading along.
      {"125 registers in one request",
       {Holding(1, 0), Holding(1, 124)},
       {{1, 3, 0, 125, {0, 1}}},
       unpaced},
      {"the 126th in the next",
       {Holding(1, 0), Holding(1, 125)},
       {{1, 3, 0, 1, {0}}, {1, 3, 125, 1, {1}}},
       unpaced},
      {"a pair that would end at 126 opens the next request",
       {Holding(1, 0), Holding(1, 115), Holding(1, 124, 2)},
       {{1, 3, 0, 116, {0, 1}}, {1, 3, 124, 2, {2}}},
       unpaced},
      {"a pair that ends at 125 stays",
       {Holding(1, 0), Holding(1, 123, 2)},
       {{1, 3, 0, 125, {0, 1}}},
       unpaced},
      {"a pair at the top of the addresses",
       {Holding(1, 65533), Holding(1, 65534, 2)},
       {{1, 3, 65533, 3, {0, 1}}}},
      {"bits: a gap of 159 read along, 160 not",
       {Coil(1, 0), Coil(1, 160), Coil(1, 321)},
       {{1, 1, 0, 161, {0, 1}}, {1, 1, 321, 1, {2}}}},
      {"2000 bits in one request, the 2001st in the next",
       {Coil(1, 0), Coil(1, 150), Coil(1, 300), Coil(1, 450), Coil(1, 600), Coil(1, 750),
        Coil(1, 900), Coil(1, 1050), Coil(1, 1200), Coil(1, 1350), Coil(1, 1500), Coil(1, 1650),
        Coil(1, 1800), Coil(1, 1950), Coil(1, 1999), Coil(1, 2000)},
       {{1, 1, 0, 2000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {1, 1, 2000, 1, {15}}}},
      {"a point alone takes no neighbour",
       {Holding(1, 0), {1, 3, 1, 1, true}, Holding(1, 2)},
       {{1, 3, 0, 1, {0}}, {1, 3, 1, 1, {1}}, {1, 3, 2, 1, {2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlanRound(c.points, c.along), c.plan);
  }
}

// The benchmark's list: four points at 0, 1, 2 and 10 on each of 16 slaves
// take one request per slave at 19200 8E1, against 64 for one per point.
TEST(PlanRound, SixteenSlavesOfFourPointsInSixteenRequests) {
  std::vector<PlanPoint> points;
  for (uint8_t slave = 1; slave <= 16; ++slave) {
    for (uint16_t address : {0, 1, 2, 10}) points.push_back(Holding(slave, address));
  }
  const Plan plan = PlanRound(points, kAt19200);
  ASSERT_EQ(plan.size(), 16u);
  for (const PlannedRead& read : plan) EXPECT_EQ(read.count, 11);
}

TEST(PlanRound, UnpacedLinesReadAlongWhatARequestHolds) {
  EXPECT_EQ(PlanRound({Holding(1, 0), Holding(1, 124)}, ReadAlongUnpaced()).size(), 1u);
  EXPECT_EQ(PlanRound({Coil(1, 0), Coil(1, 1999)}, ReadAlongUnpaced()).size(), 1u);
}

// The wire time of a read: 8 bytes of request, 5 + 2N (or N / 8) of answer,
// and two silences; at 19200 8E1 a character is 572.9 us.
TEST(ReadWireMicros, RequestAnswerAndTwoSilences) {
  EXPECT_EQ(ReadWireMicros({1, 3, 0, 11, {}}, 19200, 11), 24063); /* 35 + 7 characters */
  EXPECT_EQ(ReadWireMicros({1, 1, 0, 16, {}}, 19200, 11), 12605); /* 15 + 7 */
  EXPECT_EQ(ReadWireMicros({1, 3, 0, 1, {}}, 115200, 10), 4803);  /* 15 + 3500 us */
}

}  // namespace
