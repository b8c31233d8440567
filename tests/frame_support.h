// Frames as the test slaves send and expect them.
#pragma once

#include <cstdint>
#include <vector>

#include "modbus/frame.h"

// The bytes followed by their CRC-16/MODBUS, low byte first, as on the wire.
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame) {
  const uint16_t crc = Crc16(frame.data(), int64_t(frame.size()));
  frame.push_back(uint8_t(crc & 0xFF));
  frame.push_back(uint8_t(crc >> 8));
  return frame;
}
