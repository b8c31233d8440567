// The rest of the bus for a listener: a second pseudo-terminal that hears
// both directions of the line, the master's requests and the simulated
// slaves' answers, as a listening adapter on an RS-485 pair would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BusRecord {
  int fd = -1;      /* the pseudo-terminal's master end, written to */
  int farEnd = -1;  /* its other end, whose settings the listener set */
  std::string name; /* the device a listener opens */
};
extern BusRecord Bus;

// Open the bus's pseudo-terminal and link Opt.busLink to it; false after
// saying why on stderr. With Opt.busLatencyMs the bytes heard are handed on
// in pieces that many milliseconds apart, as a USB adapter's latency timer
// hands them on.
bool OpenBus();
// Bytes that went over the line, either way. Under --line-check a listener
// at another speed hears them garbled, one at another framing nothing, as a
// UART that drops a byte with a parity or framing error. A listener that
// does not read loses what does not fit in the terminal's buffer. With
// Opt.busDropMismatch one at another speed hears nothing either.
void HearOnBus(const uint8_t* bytes, size_t n);
void CloseBus();
