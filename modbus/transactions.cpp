// The three Modbus transactions: build the request in TxFrame, run one
// exchange into RxFrame, judge the answer. The checks run in a fixed order and
// the first that fails decides the code; each transaction has codes of its own.
#include "modbus/transactions.h"

#include "modbus/frame.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"

// Bit 7 of the function code marks an exception answer.
static bool ExceptionFlag() {
  return (RxFrame[1] & 0x80) != 0;
}

// Run the request in TxFrame. The exchange's own failures (-1, -2) are below 5
// bytes and so reach the caller as "answer too short".
static int64_t Exchange(int64_t requestLength, int64_t expectedLength) {
  return TimedExchange(TxFrame, requestLength, expectedLength, RxFrame, kRxFrameSize,
                       LinkSettings.receiveTimeout);
}

int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values) {
  if (count == 0 || count > kMaxReadCount) return ReadBadCount;
  int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  int64_t expected = ReadResponseLength(count);
  int64_t n = Exchange(length, expected);
  if (n < 5) return ReadTooShort;
  // Only a 5-byte answer is taken as an exception; any other length is judged
  // as a normal answer.
  if (n == 5 && ExceptionFlag())
    return CrcMatches(RxFrame, n) ? ReadExceptionBase - RxFrame[2] : ReadCrcError;
  if (n != expected) return ReadBadLength;
  if (!CrcMatches(RxFrame, n)) return ReadCrcError;
  if (RxFrame[2] != 2 * count) return ReadBadByteCount;
  std::vector<uint16_t> read(count);
  for (int i = 0; i < count; ++i) {
    read[i] = static_cast<uint16_t>(RxFrame[3 + 2 * i] * 256 + RxFrame[4 + 2 * i]);
  }
  values = std::move(read);
  return count;
}

int WriteSingleRegister(uint16_t address, uint16_t value) {
  int length = BuildWriteSingleRequest(TxFrame, LinkSettings.slaveId, address, value);
  int64_t n = Exchange(length, 8);
  if (n < 5) return WriteSingleTooShort;
  // The CRC comes first, then the exception flag at any length; the echo of
  // address and value is not compared.
  if (!CrcMatches(RxFrame, n)) return WriteSingleCrcError;
  if (ExceptionFlag()) return WriteSingleExceptionBase - RxFrame[2];
  if (n != 8) return WriteSingleBadLength;
  return 1;
}

int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count) {
  // A count beyond the values given is refused like an out-of-range count,
  // so the request is never built from memory past the vector.
  if (count < 1 || count > kMaxWriteCount || static_cast<size_t>(count) > values.size())
    return WriteMultiBadCount;
  int length =
      BuildWriteMultipleRequest(TxFrame, LinkSettings.slaveId, address, values.data(), count);
  int64_t n = Exchange(length, 8);
  if (n < 5) return WriteMultiTooShort;
  if (!CrcMatches(RxFrame, n)) return WriteMultiCrcError;
  if (ExceptionFlag()) return WriteMultiExceptionBase - RxFrame[2];
  if (n != 8) return WriteMultiBadLength;
  return count;
}
