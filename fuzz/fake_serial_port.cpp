// The fake serial calls: bytes come from FakeLine, time from a counter.
#include "fuzz/fake_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serial/serial_port.h"
#include "serial/wire_time.h"

FakeLineRecord FakeLine;

namespace {
int64_t fakeNow = 0; /* microseconds */

// The size of the answer's datagram that starts at offset; 0 for none.
size_t DatagramAt(size_t offset) {
  size_t at = 0;
  for (size_t size : FakeLine.datagramSizes) {
    if (at == offset) return size;
    at += size;
  }
  return 0;
}

// Answer bytes arrived by now: on a line of datagrams only whole ones.
size_t AnswerArrived() {
  if (!FakeLine.wrote) return 0;
  const size_t bytes =
      std::min(FakeLine.answer.size(),
               FakeLine.bytesPerMs * static_cast<size_t>(fakeNow - FakeLine.wroteAt) / 1000);
  if (!FakeLine.datagrams) return bytes;
  size_t whole = 0;
  for (size_t size : FakeLine.datagramSizes) {
    if (whole + size > bytes) break;
    whole += size;
  }
  return whole;
}

// The answer bytes that must have come for more than the first arrived to
// be there: a byte more, or the next datagram.
size_t NextArrival(size_t arrived) {
  return arrived + (FakeLine.datagrams ? DatagramAt(arrived) : 1);
}

// Answer bytes arrived by now and not yet read.
size_t AnswerWaiting() {
  return AnswerArrived() - FakeLine.answerRead;
}
}  // namespace

void ResetFakeLine() {
  FakeLine = FakeLineRecord{};
}

SerialHandle SerialOpen(const std::string&, int64_t, int64_t, int64_t, float, int64_t, int64_t,
                        int64_t, bool, int64_t) {
  return kFakePort;
}

LineKind SerialLineKind(SerialHandle port) {
  return port == kFakePort ? FakeLine.kind : LineKind::kSerial;
}

bool SerialCarriesDatagrams(SerialHandle port) {
  return port == kFakePort && FakeLine.datagrams;
}

void SerialSetTimeouts(SerialHandle, int64_t, int64_t, int64_t, int64_t, int64_t) {}

int64_t SerialBytesWaiting(SerialHandle port) {
  if (port != kFakePort) return 0;
  if (!FakeLine.wrote) return static_cast<int64_t>(FakeLine.stale.size() - FakeLine.staleRead);
  const size_t waiting = AnswerWaiting();
  return static_cast<int64_t>(FakeLine.datagrams && waiting > 0 ? DatagramAt(FakeLine.answerRead)
                                                                : waiting);
}

bool SerialWaitInput(SerialHandle port, int64_t timeoutMicros) {
  if (SerialBytesWaiting(port) > 0) return true;
  // The clock jumps to the next byte's arrival, or to the end of the bound.
  int64_t wake = fakeNow + std::max<int64_t>(timeoutMicros, 0);
  const size_t arrived = AnswerArrived();
  if (port == kFakePort && FakeLine.wrote && FakeLine.bytesPerMs > 0 &&
      arrived < FakeLine.answer.size()) {
    const int64_t next =
        FakeLine.wroteAt +
        static_cast<int64_t>((NextArrival(arrived) * 1000 + FakeLine.bytesPerMs - 1) /
                             FakeLine.bytesPerMs);
    wake = std::min(wake, next);
  }
  fakeNow = wake;
  return SerialBytesWaiting(port) > 0;
}

// The fake line never goes away.
bool SerialPortGone(SerialHandle) {
  return false;
}

// The fake line's driver counts no line errors.
bool SerialLineErrors(SerialHandle, int64_t*, int64_t*) {
  return false;
}

// A network line, as the real one, has no wire time to sleep through.
int64_t SerialWireTimeMicros(SerialHandle port, int64_t n) {
  if (port != kFakePort || FakeLine.kind != LineKind::kSerial) return 0;
  return WireTimeMicros(n, 9600, 8, 0, 1.0f);
}

int64_t SerialRead(SerialHandle port, uint8_t* buffer, int64_t n) {
  if (port != kFakePort || n <= 0) return 0;
  const std::vector<uint8_t>& source = FakeLine.wrote ? FakeLine.answer : FakeLine.stale;
  size_t& taken = FakeLine.wrote ? FakeLine.answerRead : FakeLine.staleRead;
  // What one read may take: all that waits, or one datagram.
  const size_t waiting = static_cast<size_t>(SerialBytesWaiting(port));
  const size_t count = std::min(static_cast<size_t>(n), waiting);
  // Written in full, so that a count beyond the caller's buffer shows.
  if (count > 0) std::memcpy(buffer, source.data() + taken, count);
  taken += FakeLine.datagrams ? waiting : count;
  return static_cast<int64_t>(count);
}

int SerialLastError() {
  return FakeLine.shortWrite ? ETIMEDOUT : 0;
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
  return fakeNow / 1000;
}

int64_t ElapsedMicroseconds() {
  return fakeNow;
}

void SleepMicroseconds(int64_t us) {
  if (us > 0) fakeNow += us;
}
