// The three Modbus transactions. Each returns a result code: 0 or more on
// success, a negative code naming the failure. They never log or show anything.
#pragma once

#include <cstdint>
#include <vector>

// The most registers one request may carry: a read answer or a write
// request of that many fills a 255-byte frame.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

// Function 03 or 04. On success values is replaced by the count registers read
// and count is returned; on failure values is left as it was.
int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values);
// Function 06; 1 on success.
int WriteSingleRegister(uint16_t address, uint16_t value);
// Function 16 with the first count elements of values; count on success.
int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count);
