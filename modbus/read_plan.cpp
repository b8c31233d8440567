// The plan of a round: which requests read which data points.
#include "modbus/read_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/wire_time.h"

namespace {

constexpr int kReadRequestLength = 8;

}  // namespace

// Another request costs on the wire its own 8 bytes, the 5 bytes framing
// its answer's data and two silences of the length that ends a frame
// (FrameSilenceBits): before the slave answers, and before the master may
// send again. A gap read along costs only its data bytes in the answer: two
// characters a register, one an eight bits. So a gap is read along while
// its bytes take less time than those 13 characters and two silences: up
// to 19200 baud, where a silence is 3.5 characters, that is 20 characters,
// a gap of 9 registers or 159 bits; above it the fixed 1750 us weigh more
// (at 115200 8N1, 53.3 characters: 26 registers, 426 bits).
ReadAlong ReadAlongOnLine(int64_t baudRate, int64_t characterBits) {
  const double silences = 2 * FrameSilenceBits(baudRate, characterBits) / double(characterBits);
  // The answer's bytes around its data: slave id, function, byte count, CRC.
  const double request = double(kReadRequestLength + ReadResponseLength(0)) + silences;
  // The most characters that stay below it: one less than the next whole one.
  const int characters = int(std::ceil(request)) - 1;
  return {.registers = characters / 2, .bits = int(std::ceil(request * 8)) - 1};
}

ReadAlong ReadAlongUnpaced() {
  return {.registers = kMaxReadCount, .bits = kMaxReadBits};
}

std::vector<PlannedRead> PlanRound(const std::vector<PlanPoint>& points, const ReadAlong& along) {
  std::vector<int> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const PlanPoint &p = points[size_t(a)], &q = points[size_t(b)];
    if (p.slave != q.slave) return p.slave < q.slave;
    if (p.function != q.function) return p.function < q.function;
    return p.address < q.address;
  });
  std::vector<PlannedRead> reads;
  int64_t end = 0; /* one past the last register or bit of the read being made */
  bool open = false;
  for (int index : order) {
    const PlanPoint& point = points[size_t(index)];
    const bool bits = ReadsBits(point.function);
    const int64_t most = bits ? kMaxReadBits : kMaxReadCount;
    const int64_t gap = bits ? along.bits : along.registers;
    const int64_t last = int64_t(point.address) + point.width;
    PlannedRead* read = open ? &reads.back() : nullptr;
    const bool joins = read && !point.alone && read->slave == point.slave &&
                       read->function == point.function && point.address <= end + gap &&
                       std::max(end, last) - read->start <= most;
    if (joins) {
      end = std::max(end, last);
      read->count = uint16_t(end - read->start);
      read->points.push_back(index);
    } else {
      reads.push_back({point.slave, point.function, point.address, point.width, {index}});
      end = last;
    }
    // A point alone takes no other into its request.
    open = !point.alone;
  }
  return reads;
}

int64_t ReadWireMicros(const PlannedRead& read, int64_t baudRate, int64_t characterBits) {
  const int64_t characters = kReadRequestLength + ReadAnswerLength(read.function, read.count);
  const double bits =
      double(characters * characterBits) + 2 * FrameSilenceBits(baudRate, characterBits);
  return int64_t(std::ceil(bits * 1e6 / double(baudRate)));
}
