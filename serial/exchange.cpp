// One request and answer turn: drop stale input, write, collect by length
// and deadline.
#include "serial/exchange.h"

#include <algorithm>
#include <vector>

#include "serial/link_settings.h"
#include "serial/serial_port.h"

namespace {

// A line that never falls silent would keep the drain going for ever; even a
// full kernel buffer drains in well under 1 ms, so 100 ms only cuts off a
// stream, whose bytes would spoil the answer anyway.
constexpr int64_t kDiscardLimitMs = 100;
// The sleep through the wire time of the rest of an answer ends this early:
// the wake that started it came late by some tens of microseconds, and the
// sleep itself overshoots by as much.
constexpr int64_t kWakeEarlyMicros = 200;

// The fewest bytes still to come before the answer is complete: 0 when it is
// (expectedLength bytes, or an exception answer), -1 when no length ends it.
// Until offset 1 has arrived the answer may yet turn out an exception.
int64_t BytesMissing(const uint8_t* response, int64_t total, int64_t expectedLength) {
  if (expectedLength <= 0) return -1;
  if (total >= expectedLength) return 0;
  if (total >= 2 && (response[1] & 0x80) == 0) return expectedLength - total;
  return std::max<int64_t>(std::min(expectedLength, kExceptionAnswerLength) - total, 0);
}

// A two-wire RS-485 adapter whose receiver hears its own transmitter hands
// back every request before the answer. Takes exactly the request's length,
// so that no byte of the answer is taken with it; false when the echo is
// cut short by the deadline or differs from the request, which ends the
// wait at once.
bool TakeEcho(const uint8_t* request, int64_t requestLength, int64_t end) {
  std::vector<uint8_t> echo(static_cast<size_t>(requestLength));
  int64_t total = 0;
  while (total < requestLength) {
    const int64_t left = end - ElapsedMicroseconds();
    if (left <= 0 || !SerialWaitInput(PortHandle, left)) return false;
    const int64_t waiting = SerialBytesWaiting(PortHandle);
    const int64_t got =
        SerialRead(PortHandle, echo.data() + total, std::min(waiting, requestLength - total));
    if (!std::equal(echo.begin() + total, echo.begin() + total + got, request + total)) {
      return false;
    }
    total += got;
  }
  return true;
}

}  // namespace

int64_t LastRoundTripMicros = 0;

void DiscardInput() {
  if (!PortIsOpen()) return;
  uint8_t scratch[kExchangeCapacity];
  const int64_t start = ElapsedMilliseconds();
  while (ElapsedMilliseconds() - start < kDiscardLimitMs) {
    const int64_t waiting = SerialBytesWaiting(PortHandle);
    if (waiting <= 0) return;
    SerialRead(PortHandle, scratch, std::min(waiting, kExchangeCapacity));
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
  const int64_t written = ElapsedMicroseconds();
  const int64_t end = written + deadlineMs * 1000;
  if (OpenPortSkipsEcho && !TakeEcho(request, requestLength, end)) return kExchangeBadEcho;
  int64_t total = 0;
  while (total < capacity) {
    const int64_t left = end - ElapsedMicroseconds();
    if (left <= 0 || !SerialWaitInput(PortHandle, left)) break;
    const int64_t waiting = SerialBytesWaiting(PortHandle);
    total += SerialRead(PortHandle, response + total, std::min(waiting, capacity - total));
    const int64_t missing = BytesMissing(response, total, expectedLength);
    if (missing == 0) {
      LastRoundTripMicros = ElapsedMicroseconds() - written;
      return total;
    }
    // The rest cannot come sooner than its wire time: sleeping through most
    // of it spares a wake per byte, and the wait for input then takes the
    // last bytes as they come. The last byte taken may have arrived up to a
    // character ago, so the sleep leaves out one character. A rest that
    // cannot come before the deadline gets no sleep, so that every byte that
    // arrives before it is taken.
    if (missing > 1) {
      const int64_t restMicros = SerialWireTimeMicros(PortHandle, missing - 1) - kWakeEarlyMicros;
      if (restMicros > 0 && ElapsedMicroseconds() + restMicros < end) SleepMicroseconds(restMicros);
    }
  }
  LastRoundTripMicros = ElapsedMicroseconds() - written;
  return total;
}
