// One request and answer turn: drop stale input, write, collect by length
// and deadline.
#include "serial/exchange.h"

#include <algorithm>

#include "serial/link_settings.h"
#include "serial/serial_port.h"

namespace {

constexpr int64_t kScratchSize = 513;
// A line that never falls silent would keep the drain going for ever; even a
// full kernel buffer drains in well under 1 ms, so 100 ms only cuts off a
// stream, whose bytes would spoil the answer anyway.
constexpr int64_t kDiscardLimitMs = 100;

}  // namespace

void DiscardInput() {
  if (!PortIsOpen()) return;
  uint8_t scratch[kScratchSize];
  const int64_t start = ElapsedMilliseconds();
  while (ElapsedMilliseconds() - start < kDiscardLimitMs) {
    const int64_t waiting = SerialBytesWaiting(PortHandle);
    if (waiting <= 0) return;
    SerialRead(PortHandle, scratch, std::min(waiting, kScratchSize));
  }
}

int64_t TimedExchange(const uint8_t* request, int64_t requestLength, int64_t expectedLength,
                      uint8_t* response, int64_t capacity, int64_t deadlineMs) {
  if (!PortIsOpen()) return kExchangeNoPort;
  DiscardInput();
  if (SerialWrite(PortHandle, request, requestLength) != requestLength) {
    return kExchangeShortWrite;
  }
  // The deadline counts from the end of the write, so a long frame at a slow
  // rate does not eat into the slave's time to answer.
  const int64_t start = ElapsedMilliseconds();
  int64_t total = 0;
  while (ElapsedMilliseconds() - start < deadlineMs && total < capacity) {
    const int64_t waiting = SerialBytesWaiting(PortHandle);
    if (waiting <= 0) {
      SleepMilliseconds(1);
      continue;
    }
    total += SerialRead(PortHandle, response + total, std::min(waiting, capacity - total));
    if (expectedLength > 0 && total >= expectedLength) return total;
  }
  return total;
}
