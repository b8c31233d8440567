// The Modbus transactions, for registers and for bits. Each returns a result code: 0 or more on
// success, a negative code naming the failure. They never log or show anything.
#pragma once

#include <cstdint>
#include <vector>

#include "modbus/transaction_families.h"
#include "serial/exchange.h"

// What a family's answer to the request in TxFrame must be: its length
// when normal, and for the byte-count layout the data bytes it carries.
struct ExpectedAnswer {
  int64_t length;
  int byteCount;
};

// What the judging below takes for n when the port went away during the
// exchange or before it, whatever the exchange returned.
constexpr int64_t kAnswerPortGone = -100;

// n is what TimedExchange returned for the request in TxFrame: the bytes
// it placed in RxFrame, or one of its failures (kExchangeBadEcho gives
// RequestEchoBad, kExchangeNoPort and kExchangeShortWrite RequestNotSent);
// or kAnswerPortGone, which gives the family's portGone. An answer judged
// faulty, but for an exception answer, leaves the line to fall quiet before
// the next request (MarkAnswerRefused).
//
// Judge the n bytes in RxFrame as family's answer to the request in TxFrame:
// 0 when it is exactly the expected answer, else the code of the first
// fault. An answer of the byte-count layout is measured first (5 bytes
// when flagged as an exception by bit 7 of its function byte, the expected
// length for any other), then its CRC, who answered, the function, and the
// byte count. An echo is checked for its CRC first, then who answered and
// the function, then its length, then the echo of the request's bytes.
int JudgeAnswer(int64_t n, const ExpectedAnswer& expected, const TransactionFamily& family);

// Called with the request's length once it stands in TxFrame and the line
// is ready for it, just before the exchange sends it (LastDiscarded then
// holds what was dropped before it), so that a caller can show it while the
// answer is awaited. Not called when the transaction refuses its arguments.
using RequestHook = BeforeWrite;

// Each transaction leaves in RxLength the bytes its exchange placed in
// RxFrame, 0 when nothing was sent, and in TxLength the length of the
// request it sent, 0 when it sent none.

// Function 03 or 04. On success values is replaced by the count registers read
// and count is returned; on failure values is left as it was.
int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values, RequestHook beforeSend = nullptr);
// Function 06; 1 on success.
int WriteSingleRegister(uint16_t address, uint16_t value, RequestHook beforeSend = nullptr);
// Function 16 with the first count elements of values; count on success.
int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count,
                           RequestHook beforeSend = nullptr);

// Function 01 (coils) or 02 (discrete inputs). On success bits is replaced by
// the count bits read, one 0 or 1 per element, and count is returned; on
// failure bits is left as it was.
int ReadBits(uint8_t functionCode, uint16_t address, uint16_t count, std::vector<uint8_t>& bits,
             RequestHook beforeSend = nullptr);
// Function 05, the coil on or off; 1 on success.
int WriteSingleCoil(uint16_t address, bool on, RequestHook beforeSend = nullptr);
// Function 15 with the first count elements of bits, each 0 or 1; count on success.
int WriteMultipleCoils(uint16_t address, const std::vector<uint8_t>& bits, int count,
                       RequestHook beforeSend = nullptr);
