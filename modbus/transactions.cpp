// The Modbus transactions: build the request in TxFrame, run one exchange
// into RxFrame, judge the answer. The checks run in a fixed order and
// the first that fails decides the code; each transaction has codes of its own.
#include "modbus/transactions.h"

#include "modbus/frame.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"

// Bit 7 of the function code marks an exception answer, which has 5 bytes:
// slave id, function code, exception code, CRC.
constexpr int64_t kExceptionLength = 5;
static bool ExceptionFlag() {
  return (RxFrame[1] & 0x80) != 0;
}

// The answer comes from the slave the request in TxFrame went to, and
// answers that request's function: the same function code, or with bit 7
// set on top for an exception.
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

bool MeansPortGone(int code) {
  switch (code) {
    case ReadPortGone:
    case WriteSinglePortGone:
    case WriteMultiPortGone:
    case ReadBitsPortGone:
    case WriteCoilPortGone:
    case WriteCoilsPortGone:
      return true;
    default:
      return false;
  }
}

int JudgeReadAnswer(int64_t n, int64_t expectedLength, int byteCount, const ReadCodes& codes) {
  if (n == kAnswerPortGone) return codes.portGone;
  if (n == kExchangeBadEcho) return RequestEchoBad;
  if (n < 5) return codes.tooShort;
  if (n != (ExceptionFlag() ? kExceptionLength : expectedLength)) return codes.badLength;
  if (!CrcMatches(RxFrame, n)) return codes.crcError;
  if (!FromSlaveAsked()) return codes.otherSlave;
  if (!ForFunctionAsked()) return codes.otherFunction;
  if (ExceptionFlag()) return codes.exceptionBase - RxFrame[2];
  if (RxFrame[2] != byteCount) return codes.badByteCount;
  return 0;
}

int JudgeWriteAnswer(int64_t n, const WriteCodes& codes) {
  if (n == kAnswerPortGone) return codes.portGone;
  if (n == kExchangeBadEcho) return RequestEchoBad;
  if (n < 5) return codes.tooShort;
  if (!CrcMatches(RxFrame, n)) return codes.crcError;
  if (!FromSlaveAsked()) return codes.otherSlave;
  if (!ForFunctionAsked()) return codes.otherFunction;
  if (n != (ExceptionFlag() ? kExceptionLength : kWriteResponseLength)) return codes.badLength;
  if (ExceptionFlag()) return codes.exceptionBase - RxFrame[2];
  if (!EchoMatches()) return codes.badEcho;
  return 0;
}

// Before the checks of a transaction's arguments, which may refuse it unsent:
// no request, no answer.
static void NothingSentYet() {
  RxLength = 0;
  TxLength = 0;
}

// Run the request in TxFrame, after the caller's hook has seen it. The
// exchange's own failures (-1, -2) are below 5 bytes and so reach the caller
// as "answer too short", a bad echo (-3) as a code of its own; RxLength
// counts them as nothing received.
static int64_t Exchange(int64_t requestLength, int64_t expectedLength, RequestHook beforeSend) {
  TxLength = requestLength;
  if (beforeSend) beforeSend(requestLength);
  const int64_t n = TimedExchange(TxFrame, requestLength, expectedLength, RxFrame, kRxFrameSize,
                                  LinkSettings.receiveTimeout);
  RxLength = n > 0 ? n : 0;
  // An unplugged adapter is told as such, not as the silence or the short
  // write it also causes; the bytes that came before it went stay counted.
  return SerialPortGone(PortHandle) ? kAnswerPortGone : n;
}

static constexpr ReadCodes kReadCodes = {.portGone = ReadPortGone,
                                         .tooShort = ReadTooShort,
                                         .crcError = ReadCrcError,
                                         .badLength = ReadBadLength,
                                         .badByteCount = ReadBadByteCount,
                                         .otherSlave = ReadOtherSlave,
                                         .otherFunction = ReadOtherFunction,
                                         .exceptionBase = ReadExceptionBase};

int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values, RequestHook beforeSend) {
  NothingSentYet();
  if (count == 0 || count > kMaxReadCount) return ReadBadCount;
  int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  int64_t expected = ReadResponseLength(count);
  const int fault =
      JudgeReadAnswer(Exchange(length, expected, beforeSend), expected, 2 * count, kReadCodes);
  if (fault != 0) return fault;
  std::vector<uint16_t> read(count);
  for (int i = 0; i < count; ++i) {
    read[i] = static_cast<uint16_t>(RxFrame[3 + 2 * i] * 256 + RxFrame[4 + 2 * i]);
  }
  values = std::move(read);
  return count;
}

static constexpr WriteCodes kWriteSingleCodes = {.portGone = WriteSinglePortGone,
                                                 .tooShort = WriteSingleTooShort,
                                                 .crcError = WriteSingleCrcError,
                                                 .badLength = WriteSingleBadLength,
                                                 .otherSlave = WriteSingleOtherSlave,
                                                 .otherFunction = WriteSingleOtherFunction,
                                                 .exceptionBase = WriteSingleExceptionBase,
                                                 .badEcho = WriteSingleBadEcho};
static constexpr WriteCodes kWriteMultiCodes = {.portGone = WriteMultiPortGone,
                                                .tooShort = WriteMultiTooShort,
                                                .crcError = WriteMultiCrcError,
                                                .badLength = WriteMultiBadLength,
                                                .otherSlave = WriteMultiOtherSlave,
                                                .otherFunction = WriteMultiOtherFunction,
                                                .exceptionBase = WriteMultiExceptionBase,
                                                .badEcho = WriteMultiBadEcho};

int WriteSingleRegister(uint16_t address, uint16_t value, RequestHook beforeSend) {
  int length = BuildWriteSingleRequest(TxFrame, LinkSettings.slaveId, address, value);
  const int fault =
      JudgeWriteAnswer(Exchange(length, kWriteResponseLength, beforeSend), kWriteSingleCodes);
  return fault != 0 ? fault : 1;
}

int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count,
                           RequestHook beforeSend) {
  NothingSentYet();
  // A count beyond the values given is refused like an out-of-range count,
  // so the request is never built from memory past the vector.
  if (count < 1 || count > kMaxWriteCount || static_cast<size_t>(count) > values.size())
    return WriteMultiBadCount;
  int length =
      BuildWriteMultipleRequest(TxFrame, LinkSettings.slaveId, address, values.data(), count);
  const int fault =
      JudgeWriteAnswer(Exchange(length, kWriteResponseLength, beforeSend), kWriteMultiCodes);
  return fault != 0 ? fault : count;
}

// ---------------------------------------------------------------------------
// Bits: coils and discrete inputs, judged as the registers are.

static constexpr ReadCodes kReadBitsCodes = {.portGone = ReadBitsPortGone,
                                             .tooShort = ReadBitsTooShort,
                                             .crcError = ReadBitsCrcError,
                                             .badLength = ReadBitsBadLength,
                                             .badByteCount = ReadBitsBadByteCount,
                                             .otherSlave = ReadBitsOtherSlave,
                                             .otherFunction = ReadBitsOtherFunction,
                                             .exceptionBase = ReadBitsExceptionBase};
static constexpr WriteCodes kWriteCoilCodes = {.portGone = WriteCoilPortGone,
                                               .tooShort = WriteCoilTooShort,
                                               .crcError = WriteCoilCrcError,
                                               .badLength = WriteCoilBadLength,
                                               .otherSlave = WriteCoilOtherSlave,
                                               .otherFunction = WriteCoilOtherFunction,
                                               .exceptionBase = WriteCoilExceptionBase,
                                               .badEcho = WriteCoilBadEcho};
static constexpr WriteCodes kWriteCoilsCodes = {.portGone = WriteCoilsPortGone,
                                                .tooShort = WriteCoilsTooShort,
                                                .crcError = WriteCoilsCrcError,
                                                .badLength = WriteCoilsBadLength,
                                                .otherSlave = WriteCoilsOtherSlave,
                                                .otherFunction = WriteCoilsOtherFunction,
                                                .exceptionBase = WriteCoilsExceptionBase,
                                                .badEcho = WriteCoilsBadEcho};

int ReadBits(uint8_t functionCode, uint16_t address, uint16_t count, std::vector<uint8_t>& bits,
             RequestHook beforeSend) {
  NothingSentYet();
  if (count == 0 || count > kMaxReadBits) return ReadBitsBadCount;
  int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  int64_t expected = ReadBitsResponseLength(count);
  const int fault = JudgeReadAnswer(Exchange(length, expected, beforeSend), expected,
                                    BitBytes(count), kReadBitsCodes);
  if (fault != 0) return fault;
  std::vector<uint8_t> read(count);
  UnpackBits(RxFrame + 3, count, read.data());
  bits = std::move(read);
  return count;
}

int WriteSingleCoil(uint16_t address, bool on, RequestHook beforeSend) {
  int length = BuildWriteSingleCoilRequest(TxFrame, LinkSettings.slaveId, address, on);
  const int fault =
      JudgeWriteAnswer(Exchange(length, kWriteResponseLength, beforeSend), kWriteCoilCodes);
  return fault != 0 ? fault : 1;
}

int WriteMultipleCoils(uint16_t address, const std::vector<uint8_t>& bits, int count,
                       RequestHook beforeSend) {
  NothingSentYet();
  // As for registers, a count beyond the bits given is refused.
  if (count < 1 || count > kMaxWriteBits || static_cast<size_t>(count) > bits.size())
    return WriteCoilsBadCount;
  int length =
      BuildWriteMultipleCoilsRequest(TxFrame, LinkSettings.slaveId, address, bits.data(), count);
  const int fault =
      JudgeWriteAnswer(Exchange(length, kWriteResponseLength, beforeSend), kWriteCoilsCodes);
  return fault != 0 ? fault : count;
}
