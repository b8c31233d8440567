// How long bytes take on an asynchronous serial line: each character is a
// start bit, its data bits, a parity bit when parity is on, and its stop bits.
#pragma once

#include <cstdint>

// Bits per character. parity: 0 none, 1 odd, 2 even. stopBits: 1.0 or 2.0.
constexpr int64_t CharacterBits(int64_t dataBits, int64_t parity, float stopBits) {
  return 1 + dataBits + (parity != 0 ? 1 : 0) + (stopBits >= 2.0f ? 2 : 1);
}

// Microseconds that n characters take at baudRate bits per second, rounded up.
constexpr int64_t WireTimeMicros(int64_t n, int64_t baudRate, int64_t dataBits, int64_t parity,
                                 float stopBits) {
  return (n * CharacterBits(dataBits, parity, stopBits) * 1000000 + baudRate - 1) / baudRate;
}

// The silence that ends an RTU frame: 3.5 characters, rounded up, and a fixed
// 1750 us above 19200 baud, as the Modbus serial line guide recommends.
constexpr int64_t kFixedSilenceAbove = 19200, kFixedSilenceMicros = 1750;
constexpr int64_t FrameSilenceMicros(int64_t baudRate, int64_t dataBits, int64_t parity,
                                     float stopBits) {
  if (baudRate > kFixedSilenceAbove) return kFixedSilenceMicros;
  return (7 * CharacterBits(dataBits, parity, stopBits) * 1000000 + 2 * baudRate - 1) /
         (2 * baudRate);
}

// The same silence in bit times, unrounded: 3.5 characters of characterBits,
// or 1750 us at baudRate above 19200.
constexpr double FrameSilenceBits(int64_t baudRate, int64_t characterBits) {
  return baudRate > kFixedSilenceAbove ? double(kFixedSilenceMicros) * 1e-6 * double(baudRate)
                                       : 3.5 * double(characterBits);
}
