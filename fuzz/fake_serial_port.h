// A fake of the serial calls for the fuzz targets, linked instead of
// serial/serial_port.cpp and serial/clock.cpp: one open port whose slave
// sends a given answer at a given rate, and a clock that moves only when the
// caller sleeps or waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/line_address.h"

struct FakeLineRecord {
  std::vector<uint8_t> stale;   /* waiting before the request is written */
  std::vector<uint8_t> answer;  /* sent once the request is written */
  size_t bytesPerMs = 1;        /* answer bytes that arrive per millisecond */
  bool shortWrite = false;      /* the write hands over one byte less */
  std::vector<uint8_t> written; /* every byte written */
  size_t staleRead = 0;         /* stale bytes taken */
  size_t answerRead = 0;        /* answer bytes taken */
  bool wrote = false;
  int64_t wroteAt = 0;               /* fake clock at the end of the write, in microseconds */
  LineKind kind = LineKind::kSerial; /* what the port is: its framing follows */
  // A line of datagrams: the stale bytes are one datagram, the answer's are
  // cut into datagramSizes (each above 0, their sum its size), each there
  // when its last byte would have come and read whole, what does not fit
  // the read dropped with it.
  bool datagrams = false;
  std::vector<size_t> datagramSizes;
};

extern FakeLineRecord FakeLine;
// The handle of the one fake port.
constexpr int kFakePort = 7;

// A new line for the next exchange; the clock keeps running.
void ResetFakeLine();
