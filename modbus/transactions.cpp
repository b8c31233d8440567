// The Modbus transactions: build the request in TxFrame, run one exchange
// into RxFrame, judge the answer. The checks run in a fixed order and
// the first that fails decides the code; each transaction has codes of its own.
#include "modbus/transactions.h"

#include "modbus/frame.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"

// Bit 7 of the function code marks an exception answer.
static bool ExceptionFlag() {
  return (RxFrame[1] & 0x80) != 0;
}

// The answer comes from the slave the request in TxFrame went to, and it
// answers that request's function (an exception answer sets bit 7 on top).
static bool FromSlaveAsked() {
  return RxFrame[0] == TxFrame[0];
}
static bool ForFunctionAsked() {
  return (RxFrame[1] & 0x7F) == TxFrame[1];
}

// Offsets 2 to 5 of a write answer repeat the request's: address and value
// for function 06, start address and count for function 16.
static bool EchoMatches() {
  for (int i = 2; i < 6; ++i) {
    if (RxFrame[i] != TxFrame[i]) return false;
  }
  return true;
}

// Run the request in TxFrame, after the caller's hook has seen it. The
// exchange's own failures (-1, -2) are below 5 bytes and so reach the caller
// as "answer too short"; RxLength counts them as nothing received.
static int64_t Exchange(int64_t requestLength, int64_t expectedLength, RequestHook beforeSend) {
  if (beforeSend) beforeSend(requestLength);
  const int64_t n = TimedExchange(TxFrame, requestLength, expectedLength, RxFrame, kRxFrameSize,
                                  LinkSettings.receiveTimeout);
  RxLength = n > 0 ? n : 0;
  return n;
}

int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values, RequestHook beforeSend) {
  RxLength = 0;
  if (count == 0 || count > kMaxReadCount) return ReadBadCount;
  int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  int64_t expected = ReadResponseLength(count);
  int64_t n = Exchange(length, expected, beforeSend);
  if (n < 5) return ReadTooShort;
  // Only a 5-byte answer is taken as an exception; any other length is judged
  // as a normal answer.
  if (n == 5 && ExceptionFlag()) {
    if (!CrcMatches(RxFrame, n)) return ReadCrcError;
    if (!FromSlaveAsked()) return ReadOtherSlave;
    if (!ForFunctionAsked()) return ReadOtherFunction;
    return ReadExceptionBase - RxFrame[2];
  }
  if (n != expected) return ReadBadLength;
  if (!CrcMatches(RxFrame, n)) return ReadCrcError;
  if (!FromSlaveAsked()) return ReadOtherSlave;
  if (!ForFunctionAsked()) return ReadOtherFunction;
  if (RxFrame[2] != 2 * count) return ReadBadByteCount;
  std::vector<uint16_t> read(count);
  for (int i = 0; i < count; ++i) {
    read[i] = static_cast<uint16_t>(RxFrame[3 + 2 * i] * 256 + RxFrame[4 + 2 * i]);
  }
  values = std::move(read);
  return count;
}

// The codes of one write transaction, in the order its checks run.
struct WriteCodes {
  int tooShort, crcError, otherSlave, otherFunction, exceptionBase, badLength, badEcho;
};

// Judge the answer to the write request in TxFrame, of which n bytes
// came: the CRC first, then who answered to what, then the exception flag at
// any length. The echo can only be judged on a normal answer of 8 bytes.
static int JudgeWriteAnswer(int64_t n, const WriteCodes& codes, int success) {
  if (n < 5) return codes.tooShort;
  if (!CrcMatches(RxFrame, n)) return codes.crcError;
  if (!FromSlaveAsked()) return codes.otherSlave;
  if (!ForFunctionAsked()) return codes.otherFunction;
  if (ExceptionFlag()) return codes.exceptionBase - RxFrame[2];
  if (n != kWriteResponseLength) return codes.badLength;
  if (!EchoMatches()) return codes.badEcho;
  return success;
}

int WriteSingleRegister(uint16_t address, uint16_t value, RequestHook beforeSend) {
  int length = BuildWriteSingleRequest(TxFrame, LinkSettings.slaveId, address, value);
  return JudgeWriteAnswer(
      Exchange(length, kWriteResponseLength, beforeSend),
      {WriteSingleTooShort, WriteSingleCrcError, WriteSingleOtherSlave, WriteSingleOtherFunction,
       WriteSingleExceptionBase, WriteSingleBadLength, WriteSingleBadEcho},
      1);
}

int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count,
                           RequestHook beforeSend) {
  RxLength = 0;
  // A count beyond the values given is refused like an out-of-range count,
  // so the request is never built from memory past the vector.
  if (count < 1 || count > kMaxWriteCount || static_cast<size_t>(count) > values.size())
    return WriteMultiBadCount;
  int length =
      BuildWriteMultipleRequest(TxFrame, LinkSettings.slaveId, address, values.data(), count);
  return JudgeWriteAnswer(
      Exchange(length, kWriteResponseLength, beforeSend),
      {WriteMultiTooShort, WriteMultiCrcError, WriteMultiOtherSlave, WriteMultiOtherFunction,
       WriteMultiExceptionBase, WriteMultiBadLength, WriteMultiBadEcho},
      count);
}

// ---------------------------------------------------------------------------
// Bits: coils and discrete inputs.

// The codes of one bit transaction, in the order its checks run.
struct BitCodes {
  int tooShort, badLength, crcError, otherSlave, otherFunction, exceptionBase;
};

// Judge the frame of an answer to the bit request in TxFrame, of which n
// bytes came where expected were due; 0 when it is a normal answer from the
// slave asked with the request's own function byte. An answer with bit 7
// set is an exception at any length, taken only as the 5 bytes of one from
// the slave asked for the function asked. What follows the function byte is
// the caller's to judge.
static int JudgeBitFrame(int64_t n, int64_t expected, const BitCodes& codes) {
  if (n < 5) return codes.tooShort;
  if (ExceptionFlag()) {
    if (n != 5) return codes.badLength;
    if (!CrcMatches(RxFrame, n)) return codes.crcError;
    if (!FromSlaveAsked()) return codes.otherSlave;
    if (!ForFunctionAsked()) return codes.otherFunction;
    return codes.exceptionBase - RxFrame[2];
  }
  if (n != expected) return codes.badLength;
  if (!CrcMatches(RxFrame, n)) return codes.crcError;
  if (!FromSlaveAsked()) return codes.otherSlave;
  if (RxFrame[1] != TxFrame[1]) return codes.otherFunction;
  return 0;
}

int ReadBits(uint8_t functionCode, uint16_t address, uint16_t count, std::vector<uint8_t>& bits,
             RequestHook beforeSend) {
  RxLength = 0;
  if (count == 0 || count > kMaxReadBits) return ReadBitsBadCount;
  int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  int64_t expected = ReadBitsResponseLength(count);
  int64_t n = Exchange(length, expected, beforeSend);
  if (int code = JudgeBitFrame(n, expected,
                               {ReadBitsTooShort, ReadBitsBadLength, ReadBitsCrcError,
                                ReadBitsOtherSlave, ReadBitsOtherFunction, ReadBitsExceptionBase}))
    return code;
  if (RxFrame[2] != BitBytes(count)) return ReadBitsBadByteCount;
  std::vector<uint8_t> read(count);
  UnpackBits(RxFrame + 3, count, read.data());
  bits = std::move(read);
  return count;
}

int WriteSingleCoil(uint16_t address, bool on, RequestHook beforeSend) {
  int length = BuildWriteSingleCoilRequest(TxFrame, LinkSettings.slaveId, address, on);
  int64_t n = Exchange(length, kWriteResponseLength, beforeSend);
  if (int code =
          JudgeBitFrame(n, kWriteResponseLength,
                        {WriteCoilTooShort, WriteCoilBadLength, WriteCoilCrcError,
                         WriteCoilOtherSlave, WriteCoilOtherFunction, WriteCoilExceptionBase}))
    return code;
  if (!EchoMatches()) return WriteCoilBadEcho;
  return 1;
}

int WriteMultipleCoils(uint16_t address, const std::vector<uint8_t>& bits, int count,
                       RequestHook beforeSend) {
  RxLength = 0;
  // As for registers, a count beyond the bits given is refused.
  if (count < 1 || count > kMaxWriteBits || static_cast<size_t>(count) > bits.size())
    return WriteCoilsBadCount;
  int length =
      BuildWriteMultipleCoilsRequest(TxFrame, LinkSettings.slaveId, address, bits.data(), count);
  int64_t n = Exchange(length, kWriteResponseLength, beforeSend);
  if (int code =
          JudgeBitFrame(n, kWriteResponseLength,
                        {WriteCoilsTooShort, WriteCoilsBadLength, WriteCoilsCrcError,
                         WriteCoilsOtherSlave, WriteCoilsOtherFunction, WriteCoilsExceptionBase}))
    return code;
  if (!EchoMatches()) return WriteCoilsBadEcho;
  return count;
}
