// Fuzz target: each transaction, through the real exchange, against any
// answer of 0 to 513 bytes from a fake line. The result must be the one a
// plain reading of the answer rules gives; success only for an answer that
// matches the request in every field compared; the caller's values untouched
// on failure. AddressSanitizer watches every access around TxFrame and RxFrame.
//
// Input: byte 0 picks the transaction (bits 0-1: FC03, FC04, FC06, FC16),
// the arrival rate (bits 2-4: 1 to 8 bytes per ms), a short write (bit 5)
// and 0 to 3 stale bytes before the request (bits 6-7); byte 1 is the slave
// id; bytes 2-3 the address; bytes 4-5 the count (reads), the value (FC06),
// or count % 130 and the high byte of the values (FC16). The rest, cut at
// 513 bytes, is the answer. The deadline is 200 ms of the fake clock.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fake_serial_port.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "transactions_fuzz: %s\n", what);
  std::abort();
}

// CRC-16/MODBUS from a table made at start, not the bitwise loop of frame.cpp.
uint16_t TableCrc(const uint8_t* bytes, size_t n) {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(256);
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      t[i] = static_cast<uint16_t>(c);
    }
    return t;
  }();
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

bool CrcOk(const Bytes& a) {
  const size_t n = a.size();
  return n >= 2 && TableCrc(a.data(), n - 2) == (a[n - 2] | a[n - 1] << 8);
}

Bytes Sealed(Bytes frame) {
  const uint16_t crc = TableCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

void Put16(Bytes& frame, unsigned value) {
  frame.push_back(static_cast<uint8_t>(value >> 8));
  frame.push_back(static_cast<uint8_t>(value));
}

unsigned Get16(const Bytes& a, size_t at) {
  return a[at] << 8 | a[at + 1];
}

// The answer rules of the three transactions, read straight off the
// layouts: a is what arrived, request what was sent.
int ReadRule(const Bytes& request, unsigned count, const Bytes& a) {
  const size_t n = a.size();
  if (n < 5) return ReadTooShort;
  const bool exception = (a[1] & 0x80) != 0;
  if (n == 5 && exception) {
    if (!CrcOk(a)) return ReadCrcError;
    if (a[0] != request[0]) return ReadOtherSlave;
    if ((a[1] & 0x7F) != request[1]) return ReadOtherFunction;
    return ReadExceptionBase - a[2];
  }
  if (n != 2 * count + 5) return ReadBadLength;
  if (!CrcOk(a)) return ReadCrcError;
  if (a[0] != request[0]) return ReadOtherSlave;
  if ((a[1] & 0x7F) != request[1]) return ReadOtherFunction;
  if (a[2] != 2 * count) return ReadBadByteCount;
  return static_cast<int>(count);
}

struct WriteCodes {
  int tooShort, crc, otherSlave, otherFunction, exceptionBase, badLength, badEcho;
};
constexpr WriteCodes kSingleCodes = {
    WriteSingleTooShort,      WriteSingleCrcError,  WriteSingleOtherSlave, WriteSingleOtherFunction,
    WriteSingleExceptionBase, WriteSingleBadLength, WriteSingleBadEcho};
constexpr WriteCodes kMultiCodes = {
    WriteMultiTooShort,      WriteMultiCrcError,  WriteMultiOtherSlave, WriteMultiOtherFunction,
    WriteMultiExceptionBase, WriteMultiBadLength, WriteMultiBadEcho};

int WriteRule(const WriteCodes& codes, const Bytes& request, int success, const Bytes& a) {
  const size_t n = a.size();
  if (n < 5) return codes.tooShort;
  if (!CrcOk(a)) return codes.crc;
  if (a[0] != request[0]) return codes.otherSlave;
  if ((a[1] & 0x7F) != request[1]) return codes.otherFunction;
  if ((a[1] & 0x80) != 0) return codes.exceptionBase - a[2];
  if (n != 8) return codes.badLength;
  if (Get16(a, 2) != Get16(request, 2) || Get16(a, 4) != Get16(request, 4)) return codes.badEcho;
  return success;
}

// The codes a transaction may return at all, success aside.
bool IsReadCode(int code) {
  switch (code) {
    case ReadBadCount:
    case ReadTooShort:
    case ReadCrcError:
    case ReadBadLength:
    case ReadBadByteCount:
    case ReadOtherSlave:
    case ReadOtherFunction:
      return true;
    default:
      return code <= ReadExceptionBase && code >= ReadExceptionBase - 255;
  }
}

bool IsWriteCode(const WriteCodes& c, int code, bool multi) {
  if (multi && code == WriteMultiBadCount) return true;
  if (code == c.tooShort || code == c.crc || code == c.otherSlave || code == c.otherFunction ||
      code == c.badLength || code == c.badEcho)
    return true;
  return code <= c.exceptionBase && code >= c.exceptionBase - 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const unsigned kind = data[0] & 3;
  ResetFakeLine();
  FakeLine.bytesPerMs = 1 + (data[0] >> 2 & 7);
  FakeLine.shortWrite = (data[0] & 0x20) != 0;
  FakeLine.stale.assign(data[0] >> 6, 0xEE);
  const size_t answerSize = std::min<size_t>(size - 6, kRxFrameSize);
  FakeLine.answer.assign(data + 6, data + 6 + answerSize);

  ResetLinkSettings();
  PortHandle = kFakePort;
  LinkSettings.slaveId = data[1];
  // Long answers at a slow rate are cut by the deadline.
  LinkSettings.receiveTimeout = 200;
  const unsigned address = data[2] << 8 | data[3];
  const unsigned word = data[4] << 8 | data[5];

  const std::vector<uint16_t> before = {0xA5A5, 0x5A5A, 0x0001};
  std::vector<uint16_t> values = before;
  Bytes request;
  int result;
  int expected;
  bool sends = true;
  if (kind < 2) {
    const uint8_t function = kind == 0 ? 3 : 4;
    request = {data[1], function};
    Put16(request, address);
    Put16(request, word);
    request = Sealed(request);
    result = ReadRegisters(function, static_cast<uint16_t>(address), static_cast<uint16_t>(word),
                           values);
    sends = word >= 1 && word <= 125;
    expected = ReadBadCount;
    Check(IsReadCode(result) || result == static_cast<int>(word), "a code reads do not return");
  } else if (kind == 2) {
    request = {data[1], 6};
    Put16(request, address);
    Put16(request, word);
    request = Sealed(request);
    result = WriteSingleRegister(static_cast<uint16_t>(address), static_cast<uint16_t>(word));
    Check(IsWriteCode(kSingleCodes, result, false) || result == 1, "a code FC06 does not return");
  } else {
    const int count = data[4] % 130;
    std::vector<uint16_t> written(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      written[static_cast<size_t>(i)] = static_cast<uint16_t>(data[5] << 8 | i);
    request = {data[1], 16};
    Put16(request, address);
    Put16(request, static_cast<unsigned>(count));
    request.push_back(static_cast<uint8_t>(2 * count));
    for (uint16_t v : written) Put16(request, v);
    request = Sealed(request);
    result = WriteMultipleRegisters(static_cast<uint16_t>(address), written, count);
    sends = count >= 1 && count <= kMaxWriteCount;
    expected = WriteMultiBadCount;
    Check(IsWriteCode(kMultiCodes, result, true) || result == count, "a code FC16 does not return");
  }

  if (!sends) {
    Check(!FakeLine.wrote, "a refused count was sent");
    Check(result == expected, "a refused count gave another code");
    Check(values == before, "values changed on failure");
    return 0;
  }
  // The request on the wire and in TxFrame, byte for byte.
  Check(FakeLine.written == request, "the request written differs from its layout");
  Check(Bytes(TxFrame, TxFrame + request.size()) == request, "TxFrame differs from the request");
  Check(FakeLine.staleRead == FakeLine.stale.size(), "stale input was not dropped");

  // What the exchange took, as it lies at the start of RxFrame.
  const size_t taken = FakeLine.answerRead;
  Check(taken <= static_cast<size_t>(kRxFrameSize), "more taken than RxFrame holds");
  const Bytes arrived(FakeLine.answer.begin(), FakeLine.answer.begin() + taken);
  Check(Bytes(RxFrame, RxFrame + taken) == arrived, "RxFrame differs from the bytes taken");
  if (FakeLine.shortWrite) Check(taken == 0, "read after a short write");

  if (kind < 2) {
    expected = FakeLine.shortWrite ? ReadTooShort : ReadRule(request, word, arrived);
  } else if (kind == 2) {
    expected =
        FakeLine.shortWrite ? WriteSingleTooShort : WriteRule(kSingleCodes, request, 1, arrived);
  } else {
    const int count = data[4] % 130;
    expected =
        FakeLine.shortWrite ? WriteMultiTooShort : WriteRule(kMultiCodes, request, count, arrived);
  }
  Check(result == expected, "the result differs from the answer rules");

  if (result < 0) {
    Check(values == before, "values changed on failure");
    return 0;
  }
  // Success: the answer matches the request in every field compared. Bit 7
  // of the function code is looked at only on a 5-byte read answer.
  Check(arrived[0] == request[0] && (arrived[1] & 0x7F) == request[1],
        "success for another slave or function");
  if (kind < 2) {
    Check(values.size() == word, "not count values read");
    for (size_t i = 0; i < word; ++i)
      Check(values[i] == Get16(arrived, 3 + 2 * i), "a value read wrong");
  } else {
    Check(Get16(arrived, 2) == address && Get16(arrived, 4) == Get16(request, 4),
          "success for another echo");
  }
  return 0;
}
