// The Modbus transactions, for registers and for bits. Each returns a result code: 0 or more on
// success, a negative code naming the failure. They never log or show anything.
#pragma once

#include <cstdint>
#include <vector>

// The most registers one request may carry: a read answer or a write
// request of that many fills a 255-byte frame.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;
// The same for bits, eight to a byte: a read answer of 2000 or a write
// request of 1968 fills a 255-byte frame.
constexpr int kMaxReadBits = 2000;
constexpr int kMaxWriteBits = 1968;

// The failure codes of the transactions. The values are part of the contract:
// they are what the transactions return and what ResultText reads, so each
// stays as it is. An exception answer gives its transaction's base minus the
// exception code (-256 - 2 for ILLEGAL DATA ADDRESS to a read). An answer
// is only taken when it comes from the slave asked, for the function asked,
// and a write answer only when it repeats what was written.
enum ResultCode : int {
  ReadBadCount = -10,
  ReadTooShort = -20, /* also a timeout or a failed exchange */
  ReadCrcError = -21,
  ReadBadLength = -22,
  ReadBadByteCount = -23,
  ReadOtherSlave = -24,    /* slave id at offset 0 is not the one asked */
  ReadOtherFunction = -25, /* low seven bits of offset 1 are not the function asked */
  ReadPortGone = -26,      /* the port hung up or failed: the adapter was unplugged */
  WriteSingleTooShort = -30,
  WriteSingleCrcError = -31,
  WriteSingleBadLength = -32,
  WriteSingleOtherSlave = -33,
  WriteSingleOtherFunction = -34,
  WriteSingleBadEcho = -35, /* address or value echoed differs from the request */
  WriteSinglePortGone = -36,
  WriteMultiBadCount = -40,
  WriteMultiTooShort = -41,
  WriteMultiCrcError = -42,
  WriteMultiBadLength = -43,
  WriteMultiOtherSlave = -44,
  WriteMultiOtherFunction = -45,
  WriteMultiBadEcho = -46, /* start address or count in the answer differs */
  WriteMultiPortGone = -47,
  ReadExceptionBase = -256,        /* -256 - code, down to -511 */
  WriteSingleExceptionBase = -512, /* -512 - code, down to -767 */
  WriteMultiExceptionBase = -768,  /* -768 - code, down to -1023 */
  // The bit transactions, judged as the register ones of the same layout.
  ReadBitsBadCount = -50,
  ReadBitsTooShort = -51,
  ReadBitsCrcError = -52,
  ReadBitsBadLength = -53,
  ReadBitsBadByteCount = -54, /* byte count at offset 2 is not count / 8 rounded up */
  ReadBitsOtherSlave = -55,
  ReadBitsOtherFunction = -56,
  ReadBitsPortGone = -57,
  WriteCoilTooShort = -60,
  WriteCoilCrcError = -61,
  WriteCoilBadLength = -62,
  WriteCoilOtherSlave = -63,
  WriteCoilOtherFunction = -64,
  WriteCoilBadEcho = -65, /* address or FF 00 / 00 00 echoed differs from the request */
  WriteCoilPortGone = -66,
  WriteCoilsBadCount = -70,
  WriteCoilsTooShort = -71,
  WriteCoilsCrcError = -72,
  WriteCoilsBadLength = -73,
  WriteCoilsOtherSlave = -74,
  WriteCoilsOtherFunction = -75,
  WriteCoilsBadEcho = -76, /* start address or count in the answer differs */
  WriteCoilsPortGone = -77,
  // With the echo option, in every transaction alike.
  RequestEchoBad = -90,            /* the adapter's echo of the request is missing or altered */
  ReadBitsExceptionBase = -1280,   /* -1280 - code, down to -1535 */
  WriteCoilExceptionBase = -1536,  /* -1536 - code, down to -1791 */
  WriteCoilsExceptionBase = -1792, /* -1792 - code, down to -2047 */
};

// The codes of one family of transactions, one per kind of fault its
// judging tells apart. A transaction of another function that reads or
// writes in the same layout judges its answers with the functions below
// and codes of its own.
struct ReadCodes {
  int portGone, tooShort, crcError, badLength, badByteCount, otherSlave, otherFunction,
      exceptionBase;
};
struct WriteCodes {
  int portGone, tooShort, crcError, badLength, otherSlave, otherFunction, exceptionBase, badEcho;
};

// True for the code of every family that means the port went away during
// the transaction or before it (the adapter unplugged): the port is then
// of no more use and is best closed.
bool MeansPortGone(int code);

// What the judging below takes for n when the port went away during the
// exchange or before it, whatever the exchange returned.
constexpr int64_t kAnswerPortGone = -100;

// n is what TimedExchange returned for the request in TxFrame: the bytes
// it placed in RxFrame, or one of its failures (kExchangeBadEcho gives
// RequestEchoBad, the others tooShort); or kAnswerPortGone, which gives the
// family's portGone.
//
// Judge the n bytes in RxFrame as the answer to the read request in
// TxFrame, whose normal answer is expectedLength bytes carrying byteCount
// data bytes: 0 when it is exactly that answer, else the code of the first
// fault. A read looks at the length first: 5 bytes for an answer flagged as
// an exception (bit 7 of its function byte), expectedLength for any other;
// then the CRC, who answered, the function, and the byte count.
int JudgeReadAnswer(int64_t n, int64_t expectedLength, int byteCount, const ReadCodes& codes);
// Judge the n bytes in RxFrame as the answer to the write request in
// TxFrame, whose normal answer repeats its first six bytes: 0 when it is
// exactly that answer, else the code of the first fault. A write looks at
// the CRC first, then who answered and the function, then the length (5
// bytes when flagged as an exception, 8 for any other), then the echo.
int JudgeWriteAnswer(int64_t n, const WriteCodes& codes);

// Called with the request's length once it stands in TxFrame, just before
// the exchange sends it, so that a caller can show it while the answer is
// awaited. Not called when the transaction refuses its arguments.
using RequestHook = void (*)(int64_t requestLength);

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
