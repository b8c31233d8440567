// The requests of one round over many data points, as few as the line
// allows: the points grouped by slave and function, neighbours read in one
// request up to the most it carries (125 registers, 2000 bits), and a gap
// between them read along where that takes less time on the wire than
// another request would. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

// One point of a round as the plan sees it.
struct PlanPoint {
  uint8_t slave;
  uint8_t function; /* 1 to 4 */
  uint16_t address;
  uint16_t width; /* registers or bits of its value: 2 for a 32-bit one */
  bool alone;     /* read in a request of its own: a request of its group was refused */
};

// One request of a round and the points it serves.
struct PlannedRead {
  uint8_t slave;
  uint8_t function;
  uint16_t start;
  uint16_t count;
  std::vector<int> points; /* indices into the points planned, in the order of their addresses */
  bool operator==(const PlannedRead&) const = default;
};

// The largest gap between two points, in registers and in bits, that one
// request reads along.
struct ReadAlong {
  int registers;
  int bits;
};
// The gaps worth reading along on a line of baudRate and characterBits
// (CharacterBits) per character.
ReadAlong ReadAlongOnLine(int64_t baudRate, int64_t characterBits);
// A line without a wire rate (Modbus TCP): a request's turn costs far more
// than any bytes, so every gap a request can hold is read along.
ReadAlong ReadAlongUnpaced();

// The requests that read every point: grouped by slave, then function, in
// rising order of slave, function and address; a point alone in a request
// of its own.
std::vector<PlannedRead> PlanRound(const std::vector<PlanPoint>& points, const ReadAlong& along);

// The time a planned read takes on a line of baudRate and characterBits at
// the least: its request and its answer, each followed by the silence that
// ends a frame. What no master can beat.
int64_t ReadWireMicros(const PlannedRead& read, int64_t baudRate, int64_t characterBits);
