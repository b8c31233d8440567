// The fake serial calls: bytes come from FakeLine, time from a counter.
#include "fuzz/fake_serial_port.h"

#include <algorithm>
#include <cstring>

#include "serial/serial_port.h"

FakeLineRecord FakeLine;

namespace {
int64_t fakeNow = 0;

// Answer bytes arrived by now and not yet read.
size_t AnswerWaiting() {
  if (!FakeLine.wrote) return 0;
  const size_t arrived =
      std::min(FakeLine.answer.size(),
               FakeLine.bytesPerMs * static_cast<size_t>(fakeNow - FakeLine.wroteAt));
  return arrived - FakeLine.answerRead;
}
}  // namespace

void ResetFakeLine() {
  FakeLine = FakeLineRecord{};
}

SerialHandle SerialOpen(const std::string&, int64_t, int64_t, int64_t, float, int64_t, int64_t,
                        int64_t) {
  return kFakePort;
}

void SerialSetTimeouts(SerialHandle, int64_t, int64_t, int64_t, int64_t, int64_t) {}

int64_t SerialBytesWaiting(SerialHandle port) {
  if (port != kFakePort) return 0;
  if (!FakeLine.wrote) return static_cast<int64_t>(FakeLine.stale.size() - FakeLine.staleRead);
  return static_cast<int64_t>(AnswerWaiting());
}

int64_t SerialRead(SerialHandle port, uint8_t* buffer, int64_t n) {
  if (port != kFakePort || n <= 0) return 0;
  const std::vector<uint8_t>& source = FakeLine.wrote ? FakeLine.answer : FakeLine.stale;
  size_t& taken = FakeLine.wrote ? FakeLine.answerRead : FakeLine.staleRead;
  const size_t waiting =
      FakeLine.wrote ? AnswerWaiting() : FakeLine.stale.size() - FakeLine.staleRead;
  const size_t count = std::min(static_cast<size_t>(n), waiting);
  // Written in full, so that a count beyond the caller's buffer shows.
  if (count > 0) std::memcpy(buffer, source.data() + taken, count);
  taken += count;
  return static_cast<int64_t>(count);
}

int64_t SerialWrite(SerialHandle port, const uint8_t* buffer, int64_t n) {
  if (port != kFakePort || n <= 0) return 0;
  // Read in full, so that a length beyond the caller's buffer shows.
  FakeLine.written.assign(buffer, buffer + n);
  FakeLine.wrote = true;
  FakeLine.wroteAt = fakeNow;
  return FakeLine.shortWrite ? n - 1 : n;
}

void SerialClose(SerialHandle) {}

int64_t ElapsedMilliseconds() {
  return fakeNow;
}

void SleepMilliseconds(int64_t ms) {
  if (ms > 0) fakeNow += ms;
}
