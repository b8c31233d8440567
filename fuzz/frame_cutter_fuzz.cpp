// Fuzz target: the cutter of the frames heard on a bus.
//
// Byte 0 picks the line (bits 0-1: one of four rates) and byte 1 the size
// of the reads (1 to 32 bytes); each read returns a gap after the one
// before that byte 2 onward sets, one byte per read, cycling. The rest is
// what the line brings. Every byte heard comes out in exactly one frame, in
// order, once the line is quiet; no frame is empty or longer than the
// longest frame; a frame taken for a request or an answer has its CRC;
// frames follow each other in time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modbus/frame.h"
#include "modbus/frame_cutter.h"
#include "serial/exchange.h"
#include "serial/wire_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 6;
  if (size < kHead) return 0;
  const int64_t rates[] = {1200, 9600, 19200, 115200};
  const int64_t rate = rates[data[0] & 3];
  const int64_t charMicros = WireTimeMicros(1, rate, 8, 0, 1.0f);
  const size_t readSize = 1 + data[1] % 32;
  const uint8_t* gaps = data + 2;
  const uint8_t* bytes = data + kHead;
  const size_t n = size - kHead;

  FrameCutter cutter;
  StartCutter(cutter, charMicros, FrameSilenceMicros(rate, 8, 0, 1.0f), 100000, 100000);
  std::vector<HeardFrame> frames;
  int64_t now = 1000000;
  for (size_t at = 0, read = 0; at < n; at += readSize, ++read) {
    const size_t count = std::min(readSize, n - at);
    now += int64_t(gaps[read % 4]) * charMicros / 16 + int64_t(count) * charMicros;
    CutBytes(cutter, bytes + at, int64_t(count), now, frames);
  }
  CutAtQuiet(cutter, now + 10000000, frames);
  if (UncutBytes(cutter) != 0) std::abort();

  std::vector<uint8_t> joined;
  int64_t lastEnd = -1;
  for (const HeardFrame& frame : frames) {
    if (frame.bytes.empty() || int64_t(frame.bytes.size()) > kLongestFrame) std::abort();
    const bool whole = frame.kind == HeardKind::kRequest || frame.kind == HeardKind::kAnswer ||
                       frame.kind == HeardKind::kException;
    if (whole && !CrcMatches(frame.bytes.data(), int64_t(frame.bytes.size()))) std::abort();
    if (frame.startMicros > frame.endMicros || frame.startMicros < lastEnd) std::abort();
    lastEnd = frame.endMicros;
    joined.insert(joined.end(), frame.bytes.begin(), frame.bytes.end());
  }
  if (joined != std::vector<uint8_t>(bytes, bytes + n)) std::abort();
  return 0;
}
