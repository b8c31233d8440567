// The wire-time pacing of the answers.
#include "tools/slave/pacing.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "serial/clock.h"
#include "serial/wire_time.h"
#include "tools/slave/faults.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"

volatile sig_atomic_t Stopping = 0;

namespace {

int64_t WireMicros(int64_t characters) {
  return WireTimeMicros(characters, Opt.baud, Opt.dataBits, Opt.parity, float(Opt.stopBits));
}

}  // namespace

bool SleepUntil(int64_t at) {
  timespec deadline = {static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    if (Stopping) return false;
  }
  return true;
}

// On a real line the request ends after its own wire time; a
// pseudo-terminal or a socket delivers it at once, so its end is counted
// from the first byte. A serial device paces the bytes itself.
std::vector<int64_t> AnswerDue(size_t n, size_t requestLength, int64_t firstMicros,
                               int64_t lastMicros, const FaultRow* fault) {
  const bool pacedHere = Opt.device.empty();
  int64_t start = lastMicros;
  if (Opt.baud > 0) {
    const int64_t requestEnd =
        pacedHere ? std::max(lastMicros, firstMicros + WireMicros(int64_t(requestLength)))
                  : lastMicros;
    start =
        requestEnd + FrameSilenceMicros(Opt.baud, Opt.dataBits, Opt.parity, float(Opt.stopBits));
  }
  std::vector<int64_t> due(n);
  for (size_t i = 0; i < n; ++i) {
    // Each byte goes out when it would have arrived whole.
    const int64_t wire = Opt.baud > 0 && pacedHere ? WireMicros(static_cast<int64_t>(i) + 1) : 0;
    const int64_t delay =
        fault && fault->delayMicros ? fault->delayMicros(i, n, Opt.faultMs * 1000) : 0;
    due[i] = start + wire + delay;
  }
  return due;
}

void WritePaced(const std::vector<uint8_t>& bytes, const std::vector<int64_t>& due) {
  // A datagram goes whole, when its last byte is due.
  if (Opt.role->datagrams) {
    if (!bytes.empty() && SleepUntil(due.back())) WriteLine(bytes.data(), bytes.size());
    return;
  }
  for (size_t i = 0; i < bytes.size() && !Stopping;) {
    if (!SleepUntil(due[i])) return;
    int64_t now = ElapsedMicroseconds();
    size_t end = i + 1;
    while (end < bytes.size() && due[end] <= now) ++end;
    if (!WriteLine(bytes.data() + i, end - i)) return;
    i = end;
  }
}
