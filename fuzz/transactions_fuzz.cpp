// Fuzz target: each transaction, through the real exchange, against any
// answer of 0 to 513 bytes from a fake line. Success only for exactly the
// right answer, built here from the request field by field; an exception
// code only for exactly an exception answer; otherwise the code of the first
// fault in the order the checks run. The caller's values untouched on
// failure. AddressSanitizer watches every access around TxFrame and RxFrame.
//
// Input: byte 0 picks the transaction (bits 0-1: FC03, FC04, FC06, FC16,
// or with bit 0 of byte 6 set FC01, FC02, FC05, FC15), the arrival rate
// (bits 2-4: 1 to 8 bytes per ms), a short write (bit 5) and 0 to 3 stale
// bytes before the request (bits 6-7); byte 1 is the slave id; bytes 2-3 the
// address; bytes 4-5 the count (reads), the value (FC06), count % 130 and the
// high byte of the values (FC16), on or off in bit 0 of byte 4 (FC05), or
// the count % 1984 (FC15), whose bits repeat bits 1-7 of byte 6. With bit 1
// of byte 6 set instead, the device queries: FC43/14 with read code 1 or 2
// (bit 0 of byte 0) from the object id in byte 5, FC17, or FC08 with the
// sub-function in bytes 2-3 and the data in bytes 4-5. With bit 2 of byte 6
// set instead, FC22 (bit 0 of byte 0 clear) with the AND mask in bytes 4-5
// and, its bytes swapped, the OR mask, or FC23 with the read count in byte 4
// and the write count % 130 in byte 5, written from the address plus 1, the
// values the address XOR their place. With bit 3 of byte 6 set instead, the
// serial line's functions, the files and the FIFO, by bits 0-1 of byte 0 and
// bit 4 of byte 6: FC07, FC11, FC12, FC20 (1 + byte 4 % 4 sub-requests of
// file address + i, record byte 5 x 40 + i, length 1 + bits 2-7 of byte 4),
// FC21 (1 + byte 4 % 3 records of file address + i, record address % 12000,
// length 1 + a three-bit field of byte 5, the values the address XOR their
// place), FC24 at the address, a request of the operator's own (a PDU of
// bytes 2 to 5, 1 + byte 4 % 4 of them), FC08's restart with the log cleared
// or kept (bit 0 of byte 4) or with bit 1 of byte 4 its listen only mode;
// there bit 5 of byte 6 gives the answer its right CRC.
// Slave id 0 is a broadcast: a write goes out and succeeds whatever comes
// back, every other request is refused unsent. The rest, cut at 513 bytes,
// is the answer. The deadline is 200 ms of the fake clock, the turnaround
// after a broadcast 100 ms.
#include <algorithm>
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
using Bytes16 = std::vector<uint16_t>;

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

// The one right answer to a read whose data take byteCount bytes (2 x count
// for registers, count / 8 rounded up for bits): slave id and function as
// sent, the byte count, the data, the CRC; and to a write: for FC05 and FC06
// the request itself, for FC15 and FC16 its first six bytes and their CRC.
bool IsRightReadAnswer(const Bytes& request, unsigned byteCount, const Bytes& a) {
  return a.size() == byteCount + 5 && a[0] == request[0] && a[1] == request[1] &&
         a[2] == byteCount && CrcOk(a);
}
bool IsRightWriteAnswer(const Bytes& request, const Bytes& a) {
  return a.size() == 8 && std::equal(a.begin(), a.begin() + 6, request.begin()) && CrcOk(a);
}
// An exception answer: slave id as sent, the function sent with bit 7 set,
// the exception code, the CRC: five bytes, never more.
bool IsExceptionAnswer(const Bytes& request, const Bytes& a) {
  return a.size() == 5 && a[0] == request[0] && a[1] == (request[1] | 0x80) && CrcOk(a);
}

// The first fault of an answer that is neither, in the order each
// transaction checks: a read looks at the length before the CRC, a write at
// the CRC first; a frame flagged as an exception at any length but 5 has
// the wrong length.
struct ReadFamily {
  int tooShort, crc, badLength, otherSlave, otherFunction, exceptionBase, badByteCount;
};
constexpr ReadFamily kRegisterReadCodes = {ReadTooShort,    ReadCrcError,      ReadBadLength,
                                           ReadOtherSlave,  ReadOtherFunction, ReadExceptionBase,
                                           ReadBadByteCount};
constexpr ReadFamily kBitReadCodes = {
    ReadBitsTooShort,      ReadBitsCrcError,      ReadBitsBadLength,   ReadBitsOtherSlave,
    ReadBitsOtherFunction, ReadBitsExceptionBase, ReadBitsBadByteCount};

// The checks of an answer measured as a read's, with the length the answer
// should have: 0 when it passes them, else the code of the first fault or
// of the exception it is.
template <class Family>
int HeadFault(const Family& codes, const Bytes& request, size_t length, const Bytes& a) {
  const size_t n = a.size();
  if (n < 5) return codes.tooShort;
  const bool flagged = (a[1] & 0x80) != 0;
  if (n != (flagged ? 5 : length)) return codes.badLength;
  if (!CrcOk(a)) return codes.crc;
  if (a[0] != request[0]) return codes.otherSlave;
  if ((a[1] & 0x7F) != request[1]) return codes.otherFunction;
  if (flagged) return codes.exceptionBase - a[2];
  return 0;
}

struct WriteFamily {
  int tooShort, crc, otherSlave, otherFunction, exceptionBase, badLength, badEcho;
};
constexpr WriteFamily kSingleCodes = {
    WriteSingleTooShort,      WriteSingleCrcError,  WriteSingleOtherSlave, WriteSingleOtherFunction,
    WriteSingleExceptionBase, WriteSingleBadLength, WriteSingleBadEcho};
constexpr WriteFamily kMultiCodes = {
    WriteMultiTooShort,      WriteMultiCrcError,  WriteMultiOtherSlave, WriteMultiOtherFunction,
    WriteMultiExceptionBase, WriteMultiBadLength, WriteMultiBadEcho};
constexpr WriteFamily kCoilCodes = {
    WriteCoilTooShort,      WriteCoilCrcError,  WriteCoilOtherSlave, WriteCoilOtherFunction,
    WriteCoilExceptionBase, WriteCoilBadLength, WriteCoilBadEcho};
constexpr WriteFamily kCoilsCodes = {
    WriteCoilsTooShort,      WriteCoilsCrcError,  WriteCoilsOtherSlave, WriteCoilsOtherFunction,
    WriteCoilsExceptionBase, WriteCoilsBadLength, WriteCoilsBadEcho};

// normalLength: 8, or 10 for the masked write, whose answer is its request.
int WriteFault(const WriteFamily& codes, const Bytes& request, const Bytes& a,
               size_t normalLength = 8) {
  const size_t n = a.size();
  if (n < 5) return codes.tooShort;
  if (!CrcOk(a)) return codes.crc;
  if (a[0] != request[0]) return codes.otherSlave;
  if ((a[1] & 0x7F) != request[1]) return codes.otherFunction;
  if (n != ((a[1] & 0x80) != 0 ? 5 : normalLength)) return codes.badLength;
  return codes.badEcho;
}

int ReadRule(const ReadFamily& codes, const Bytes& request, unsigned byteCount, int success,
             const Bytes& a) {
  if (IsRightReadAnswer(request, byteCount, a)) return success;
  const int fault = HeadFault(codes, request, byteCount + 5, a);
  return fault != 0 ? fault : codes.badByteCount;
}

int WriteRule(const WriteFamily& codes, const Bytes& request, int success, const Bytes& a) {
  if (IsRightWriteAnswer(request, a)) return success;
  if (IsExceptionAnswer(request, a)) return codes.exceptionBase - a[2];
  return WriteFault(codes, request, a);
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
    case RequestNotSent:
    case BroadcastRefused:
      return true;
    default:
      return code <= ReadExceptionBase && code >= ReadExceptionBase - 255;
  }
}

bool IsWriteCode(const WriteFamily& c, int code, bool multi) {
  if (multi && code == WriteMultiBadCount) return true;
  if (code == RequestNotSent || code == c.tooShort || code == c.crc || code == c.otherSlave ||
      code == c.otherFunction || code == c.badLength || code == c.badEcho)
    return true;
  return code <= c.exceptionBase && code >= c.exceptionBase - 255;
}

// A transaction refused before anything was sent: nothing written, the
// refusal's code, the caller's values as they were.
void CheckRefused(int result, int refused, bool kept) {
  Check(!FakeLine.wrote, "a refused transaction was sent");
  Check(result == refused, "a refused transaction gave another code");
  Check(kept, "values changed on a refusal");
}

// To slave id 0: a write goes out unanswered and succeeds (but for a short
// write), whatever came back; any other request is refused unsent. False
// for a request to another id, which is judged by its answer.
bool Broadcast(const Bytes& request, bool write, int result, int success, bool kept);

// The request on the wire and in TxFrame byte for byte, the stale input
// dropped before it; and the bytes the exchange took, as they lie at the
// start of RxFrame, none after a short write.
Bytes SentAndTaken(const Bytes& request) {
  Check(FakeLine.written == request, "the request written differs from its layout");
  Check(Bytes(TxFrame, TxFrame + request.size()) == request, "TxFrame differs from the request");
  Check(FakeLine.staleRead == FakeLine.stale.size(), "stale input was not dropped");
  const size_t taken = FakeLine.answerRead;
  Check(taken <= static_cast<size_t>(kRxFrameSize), "more taken than RxFrame holds");
  const Bytes arrived(FakeLine.answer.begin(), FakeLine.answer.begin() + taken);
  Check(Bytes(RxFrame, RxFrame + taken) == arrived, "RxFrame differs from the bytes taken");
  if (FakeLine.shortWrite) Check(taken == 0, "read after a short write");
  return arrived;
}

bool Broadcast(const Bytes& request, bool write, int result, int success, bool kept) {
  if (request[0] != 0) return false;
  if (!write) {
    CheckRefused(result, BroadcastRefused, kept);
    return true;
  }
  SentAndTaken(request);
  Check(result == (FakeLine.shortWrite ? RequestNotSent : success),
        "a broadcast write was judged by what came back");
  Check(kept, "values changed by a broadcast");
  return true;
}

// ---- Bits ------------------------------------------------------------------

// One bit transaction on the fake line, judged; kind 0 FC01, 1 FC02, 2 FC05, 3 FC15.
void RunBitTransaction(unsigned kind, const uint8_t* data) {
  const unsigned address = data[2] << 8 | data[3];
  const unsigned word = data[4] << 8 | data[5];
  const Bytes before = {1, 0, 1};
  Bytes bits = before;
  Bytes request = {data[1]};
  int result;
  bool sends = true;
  int refused = 0;
  unsigned count = 0;
  if (kind < 2) {
    const uint8_t function = static_cast<uint8_t>(kind + 1);
    count = word;
    request.push_back(function);
    Put16(request, address);
    Put16(request, count);
    request = Sealed(request);
    result = ReadBits(function, static_cast<uint16_t>(address), static_cast<uint16_t>(count), bits);
    sends = count >= 1 && count <= 2000;
    refused = ReadBitsBadCount;
  } else if (kind == 2) {
    const bool on = (data[4] & 1) != 0;
    request.push_back(5);
    Put16(request, address);
    Put16(request, on ? 0xFF00 : 0x0000);
    request = Sealed(request);
    result = WriteSingleCoil(static_cast<uint16_t>(address), on);
  } else {
    count = word % 1984;
    Bytes written(count);
    for (unsigned i = 0; i < count; ++i) written[i] = data[6] >> (1 + i % 7) & 1;
    request.push_back(15);
    Put16(request, address);
    Put16(request, count);
    request.push_back(static_cast<uint8_t>((count + 7) / 8));
    for (unsigned i = 0; i < count; i += 8) {
      uint8_t packed = 0;
      for (unsigned k = 0; k < 8 && i + k < count; ++k) packed |= written[i + k] << k;
      request.push_back(packed);
    }
    request = Sealed(request);
    result = WriteMultipleCoils(static_cast<uint16_t>(address), written, static_cast<int>(count));
    sends = count >= 1 && count <= 1968;
    refused = WriteCoilsBadCount;
  }

  if (!sends) {
    CheckRefused(result, refused, bits == before);
    return;
  }
  if (Broadcast(request, kind >= 2, result, kind == 2 ? 1 : static_cast<int>(count),
                bits == before)) {
    return;
  }
  const Bytes arrived = SentAndTaken(request);

  const unsigned dataBytes = (count + 7) / 8;
  int expected;
  if (kind < 2) {
    expected = FakeLine.shortWrite
                   ? RequestNotSent
                   : ReadRule(kBitReadCodes, request, dataBytes, static_cast<int>(count), arrived);
  } else {
    const WriteFamily& codes = kind == 2 ? kCoilCodes : kCoilsCodes;
    expected = FakeLine.shortWrite
                   ? RequestNotSent
                   : WriteRule(codes, request, kind == 2 ? 1 : static_cast<int>(count), arrived);
  }
  Check(result == expected, "the bit result differs from the answer rules");
  if (result < 0) {
    Check(bits == before, "bits changed on failure");
    return;
  }
  // Success: exactly the right answer, and the bits are its own.
  if (kind < 2) {
    Check(IsRightReadAnswer(request, dataBytes, arrived), "success for a bit answer not right");
    Check(bits.size() == count, "not count bits read");
    for (unsigned i = 0; i < count; ++i)
      Check(bits[i] == (arrived[3 + i / 8] >> (i % 8) & 1), "a bit read wrong");
  } else {
    Check(IsRightWriteAnswer(request, arrived), "success for a coil answer not right");
  }
}

// ---- Device queries --------------------------------------------------------

// Device identification and server id are measured first, as reads are;
// a diagnostic answer is judged as a write's echo.
struct QueryFamily {
  int tooShort, crc, badLength, otherSlave, otherFunction, exceptionBase;
};
constexpr QueryFamily kDeviceIdFamily = {DeviceIdTooShort,      DeviceIdCrcError,
                                         DeviceIdBadLength,     DeviceIdOtherSlave,
                                         DeviceIdOtherFunction, DeviceIdExceptionBase};
constexpr QueryFamily kServerIdFamily = {ServerIdTooShort,      ServerIdCrcError,
                                         ServerIdBadLength,     ServerIdOtherSlave,
                                         ServerIdOtherFunction, ServerIdExceptionBase};
constexpr WriteFamily kDiagnosticCodes = {
    DiagnosticTooShort,      DiagnosticCrcError,  DiagnosticOtherSlave, DiagnosticOtherFunction,
    DiagnosticExceptionBase, DiagnosticBadLength, DiagnosticBadEcho};

// Objects of a device id answer as the walk over its bytes before the CRC
// finds them: the offset after the last, or -1 when a header is cut off,
// -2 when a value runs past the end.
long WalkObjects(const Bytes& a, size_t end, std::vector<std::pair<uint8_t, std::string>>* out) {
  size_t at = 8;
  for (unsigned i = 0; i < a[7]; ++i) {
    if (at + 2 > end) return -1;
    const size_t length = a[at + 1];
    if (at + 2 + length > end) return -2;
    if (out)
      out->emplace_back(a[at],
                        std::string(a.begin() + long(at) + 2, a.begin() + long(at + 2 + length)));
    at += 2 + length;
  }
  return long(at);
}

int DeviceIdRule(const Bytes& request, const Bytes& a) {
  const size_t n = a.size();
  size_t length = n;
  if (n >= 10 && n <= kRxFrameSize) {
    const long walked = WalkObjects(a, n - 2, nullptr);
    if (walked >= 0 && size_t(walked) + 2 <= n) length = size_t(walked) + 2;
  }
  if (int fault = HeadFault(kDeviceIdFamily, request, length, a)) return fault;
  if (a[2] != 0x0E) return DeviceIdBadMeiType;
  if (a[3] != request[3]) return DeviceIdBadReadCode;
  if (n < 10) return DeviceIdBadLength;
  const long walked = WalkObjects(a, n - 2, nullptr);
  if (walked == -1) return DeviceIdListShort;
  if (walked == -2) return DeviceIdObjectOverrun;
  if (a[5] == 0xFF && a[6] <= request[4]) return DeviceIdNoProgress;
  return a[7];
}

void RunQuery(unsigned kind, const uint8_t* data) {
  Bytes request = {data[1]};
  int result, expected;
  DeviceIdPage page{.conformity = 0x33, .moreFollows = false, .nextObjectId = 0, .objects = {}};
  std::vector<uint8_t> serverId = {0xEE};
  uint16_t word = 0x7777;
  const unsigned sub = data[2] << 8 | data[3], value = data[4] << 8 | data[5];
  if (kind < 2) {
    request.insert(request.end(), {43, 0x0E, static_cast<uint8_t>(kind + 1), data[5]});
    result = ReadDeviceIdentification(static_cast<uint8_t>(kind + 1), data[5], page);
  } else if (kind == 2) {
    request.push_back(17);
    result = ReportServerId(serverId);
  } else {
    request.push_back(8);
    Put16(request, sub);
    Put16(request, value);
    result = Diagnostic(static_cast<uint16_t>(sub), static_cast<uint16_t>(value), word);
    if (sub == 1 || sub == 4) {
      Check(!FakeLine.wrote, "a restart or listen only was sent");
      Check(result == DiagnosticBadSubFunction, "a refused sub-function gave another code");
      return;
    }
  }
  request = Sealed(request);
  if (Broadcast(request, false, result, 0,
                page.conformity == 0x33 && serverId == Bytes{0xEE} && word == 0x7777)) {
    return;
  }
  const Bytes a = SentAndTaken(request);
  if (kind < 2) {
    expected = FakeLine.shortWrite ? RequestNotSent : DeviceIdRule(request, a);
  } else if (kind == 2) {
    // A byte count past the frame measures it whole, and then is wrong.
    const size_t length = a.size() >= 3 && a[2] + 5u <= a.size() ? a[2] + 5u : a.size();
    int fault = HeadFault(kServerIdFamily, request, length, a);
    if (fault == 0 && a[2] + 5u != a.size()) fault = ServerIdBadByteCount;
    expected = FakeLine.shortWrite ? RequestNotSent : fault != 0 ? fault : a[2];
  } else {
    const bool right = a.size() == 8 && a[0] == request[0] && a[1] == 8 && CrcOk(a) &&
                       Get16(a, 2) == sub && (sub != 0 || Get16(a, 4) == value);
    expected = FakeLine.shortWrite             ? RequestNotSent
               : right                         ? 1
               : IsExceptionAnswer(request, a) ? kDiagnosticCodes.exceptionBase - a[2]
                                               : WriteFault(kDiagnosticCodes, request, a);
  }
  Check(result == expected, "the query result differs from the answer rules");
  if (result < 0) {
    Check(page.conformity == 0x33 && serverId == Bytes{0xEE} && word == 0x7777,
          "a query's output changed on failure");
    return;
  }
  if (kind < 2) {
    std::vector<std::pair<uint8_t, std::string>> objects;
    WalkObjects(a, a.size() - 2, &objects);
    Check(page.objects == objects && page.conformity == a[4] &&
              page.moreFollows == (a[5] == 0xFF) && page.nextObjectId == a[6],
          "a device id page differs from its answer");
  } else if (kind == 2) {
    Check(serverId == Bytes(a.begin() + 3, a.end() - 2), "server id data differ from the answer");
  } else {
    Check(word == Get16(a, 4), "a diagnostic word differs from the answer");
  }
}

// ---- Masked write and read/write ----------------------------------------

constexpr WriteFamily kMaskCodes = {
    MaskWriteTooShort,      MaskWriteCrcError,  MaskWriteOtherSlave, MaskWriteOtherFunction,
    MaskWriteExceptionBase, MaskWriteBadLength, MaskWriteBadEcho};
constexpr ReadFamily kReadWriteCodes = {
    ReadWriteTooShort,      ReadWriteCrcError,      ReadWriteBadLength,   ReadWriteOtherSlave,
    ReadWriteOtherFunction, ReadWriteExceptionBase, ReadWriteBadByteCount};

// The masked write's one right answer is its whole request, ten bytes; any
// other is judged as a write's, its length 10.
int MaskRule(const Bytes& request, const Bytes& a) {
  if (a == request) return 1;
  if (IsExceptionAnswer(request, a)) return kMaskCodes.exceptionBase - a[2];
  return WriteFault(kMaskCodes, request, a, 10);
}

// One FC22 (kind 0) or FC23 (kind 1) on the fake line, judged.
void RunMaskOrReadWrite(unsigned kind, const uint8_t* data) {
  const unsigned address = data[2] << 8 | data[3];
  const std::vector<uint16_t> before = {0x1234};
  std::vector<uint16_t> values = before;
  Bytes request = {data[1]};
  int result;
  bool sends = true;
  int refused = 0;
  const unsigned readCount = data[4];
  const unsigned writeCount = data[5] % 130;
  if (kind == 0) {
    const unsigned andMask = data[4] << 8 | data[5], orMask = data[5] << 8 | data[4];
    request.push_back(22);
    Put16(request, address);
    Put16(request, andMask);
    Put16(request, orMask);
    request = Sealed(request);
    result = MaskWriteRegister(static_cast<uint16_t>(address), static_cast<uint16_t>(andMask),
                               static_cast<uint16_t>(orMask));
  } else {
    const unsigned writeAddress = (address + 1) & 0xFFFF;
    std::vector<uint16_t> written(writeCount);
    for (unsigned i = 0; i < writeCount; ++i) written[i] = static_cast<uint16_t>(address ^ i);
    request.push_back(23);
    Put16(request, address);
    Put16(request, readCount);
    Put16(request, writeAddress);
    Put16(request, writeCount);
    request.push_back(static_cast<uint8_t>(2 * writeCount));
    for (uint16_t v : written) Put16(request, v);
    request = Sealed(request);
    result = ReadWriteRegisters(static_cast<uint16_t>(address), static_cast<uint16_t>(readCount),
                                static_cast<uint16_t>(writeAddress), written,
                                static_cast<int>(writeCount), values);
    const bool readOk = readCount >= 1 && readCount <= 125;
    sends = readOk && writeCount >= 1 && writeCount <= 121;
    refused = readOk ? ReadWriteBadWriteCount : ReadWriteBadReadCount;
  }
  if (!sends) {
    CheckRefused(result, refused, values == before);
    return;
  }
  if (Broadcast(request, kind == 0, result, 1, values == before)) return;
  const Bytes arrived = SentAndTaken(request);
  int expected;
  if (kind == 0) {
    expected = FakeLine.shortWrite ? RequestNotSent : MaskRule(request, arrived);
  } else {
    expected = FakeLine.shortWrite ? RequestNotSent
                                   : ReadRule(kReadWriteCodes, request, 2 * readCount,
                                              static_cast<int>(readCount), arrived);
  }
  Check(result == expected, "the FC22/23 result differs from the answer rules");
  if (result < 0 || kind == 0) {
    Check(values == before, "values changed without a read");
    return;
  }
  Check(values.size() == readCount, "not the read count of values");
  for (size_t i = 0; i < readCount; ++i)
    Check(values[i] == Get16(arrived, 3 + 2 * i), "a value read wrong");
}

// ---- The serial line's functions, files, FIFO, own request ----------------

constexpr ReadFamily kExceptionStatusCodes = {ExceptionStatusTooShort,
                                              ExceptionStatusCrcError,
                                              ExceptionStatusBadLength,
                                              ExceptionStatusOtherSlave,
                                              ExceptionStatusOtherFunction,
                                              ExceptionStatusExceptionBase,
                                              0};
constexpr ReadFamily kEventCounterCodes = {EventCounterTooShort,
                                           EventCounterCrcError,
                                           EventCounterBadLength,
                                           EventCounterOtherSlave,
                                           EventCounterOtherFunction,
                                           EventCounterExceptionBase,
                                           0};
constexpr ReadFamily kEventLogCodes = {
    EventLogTooShort,      EventLogCrcError,      EventLogBadLength,   EventLogOtherSlave,
    EventLogOtherFunction, EventLogExceptionBase, EventLogBadByteCount};
constexpr ReadFamily kReadFileCodes = {
    ReadFileTooShort,      ReadFileCrcError,      ReadFileBadLength,   ReadFileOtherSlave,
    ReadFileOtherFunction, ReadFileExceptionBase, ReadFileBadByteCount};
constexpr WriteFamily kWriteFileCodes = {
    WriteFileTooShort,      WriteFileCrcError,  WriteFileOtherSlave, WriteFileOtherFunction,
    WriteFileExceptionBase, WriteFileBadLength, WriteFileBadEcho};
constexpr ReadFamily kFifoCodes = {
    ReadFifoTooShort,      ReadFifoCrcError,      ReadFifoBadLength,   ReadFifoOtherSlave,
    ReadFifoOtherFunction, ReadFifoExceptionBase, ReadFifoBadByteCount};

// An answer whose length its own header tells at told (the byte count's
// place and width): measured as the frame it says it is, and the byte
// count wrong when the frame is not that long.
int CountedHeadFault(const ReadFamily& codes, const Bytes& request, size_t told, const Bytes& a) {
  const size_t length = told != 0 && told <= a.size() ? told : a.size();
  if (const int fault = HeadFault(codes, request, length, a)) return fault;
  return told != a.size() ? codes.badByteCount : 0;
}

// The function 12 answer's events after the judge's checks; -1 when the
// byte count is outside the 6 to 70 of the counts and 64 events.
int EventLogRule(const Bytes& request, const Bytes& a) {
  const size_t told = a.size() >= 3 ? a[2] + 5u : 0;
  if (const int fault = CountedHeadFault(kEventLogCodes, request, told, a)) return fault;
  return a[2] < 6 || a[2] > 70 ? EventLogBadByteCount : a[2] - 6;
}

int ReadFileRule(const Bytes& request, const std::vector<FileRecordRef>& refs, unsigned bytes,
                 const Bytes& a) {
  if (const int fault = HeadFault(kReadFileCodes, request, bytes + 5, a)) return fault;
  if (a[2] != bytes) return ReadFileBadByteCount;
  size_t at = 3;
  for (const FileRecordRef& ref : refs) {
    if (a[at] != 1 + 2 * ref.length) return ReadFileBadSubLength;
    if (a[at + 1] != 6) return ReadFileBadReference;
    at += 2 + 2 * ref.length;
  }
  return static_cast<int>(refs.size());
}

int FifoRule(const Bytes& request, const Bytes& a) {
  const size_t told = a.size() >= 4 ? 6 + Get16(a, 2) : 0;
  if (const int fault = CountedHeadFault(kFifoCodes, request, told, a)) return fault;
  const unsigned count = Get16(a, 4);
  if (Get16(a, 2) != 2 + 2 * count) return ReadFifoBadByteCount;
  return count > 31 ? ReadFifoTooMany : static_cast<int>(count);
}

// Of no known layout: a whole frame from the slave asked to the function
// asked, an exception of 5 bytes; its length on success.
int OwnRule(const Bytes& request, const Bytes& a) {
  const size_t n = a.size();
  if (n < 4) return OwnRequestTooShort;
  if (!CrcOk(a)) return OwnRequestCrcError;
  if (a[0] != request[0]) return OwnRequestOtherSlave;
  if ((a[1] & 0x7F) != request[1]) return OwnRequestOtherFunction;
  if ((a[1] & 0x80) == 0) return static_cast<int>(n);
  return n != 5 ? OwnRequestBadLength : OwnRequestExceptionBase - a[2];
}

// One of them on the fake line, judged; kind 0 FC07, 1 FC11, 2 FC12, 3
// FC20, 4 FC21, 5 FC24, 6 an own request, 7 FC08 restart or listen only.
void RunLineFunction(unsigned kind, const uint8_t* data) {
  // Bit 5 of byte 6 seals the answer: its last two bytes become the CRC of
  // the others, so that well-formed frames with any content are reached.
  Bytes& answer = FakeLine.answer;
  if ((data[6] & 0x20) != 0 && answer.size() >= 2) {
    answer = Sealed(Bytes(answer.begin(), answer.end() - 2));
  }
  const unsigned address = data[2] << 8 | data[3];
  Bytes request = {data[1]};
  std::vector<FileRecordRef> refs;
  std::vector<uint16_t> values;
  int result = 0, refused = 0;
  bool sends = true;
  uint8_t status = 0x77;
  uint16_t word = 0x7777, count = 0x7777;
  CommEventLog log;
  log.status = 0x7777;
  std::vector<std::vector<uint16_t>> records = {{7}};
  std::vector<uint16_t> queue = {7};
  unsigned fileBytes = 0;
  const uint8_t bare[] = {7, 11, 12};
  if (kind <= 2) {
    request.push_back(bare[kind]);
    result = kind == 0   ? ReadExceptionStatus(status)
             : kind == 1 ? GetCommEventCounter(word, count)
                         : GetCommEventLog(log);
  } else if (kind == 3) {
    const unsigned n = 1 + data[4] % 4;
    for (unsigned i = 0; i < n; ++i) {
      refs.push_back({static_cast<uint16_t>(address + i), static_cast<uint16_t>(data[5] * 40 + i),
                      static_cast<uint16_t>(1 + (data[4] >> 2))});
    }
    request.insert(request.end(), {20, static_cast<uint8_t>(7 * n)});
    bool recordsFit = true;
    for (const FileRecordRef& ref : refs) {
      request.push_back(6);
      Put16(request, ref.file);
      Put16(request, ref.record);
      Put16(request, ref.length);
      fileBytes += 2 + 2 * ref.length;
      recordsFit = recordsFit && ref.record <= 9999;
    }
    result = ReadFileRecords(refs, records);
    sends = recordsFit && fileBytes <= 245;
    refused = recordsFit ? ReadFileTooLong : ReadFileBadCount;
  } else if (kind == 4) {
    const unsigned n = 1 + data[4] % 3;
    request.insert(request.end(), {21, 0});
    for (unsigned i = 0; i < n; ++i) {
      const FileRecordRef ref = {static_cast<uint16_t>(address + i),
                                 static_cast<uint16_t>(address % 12000),
                                 static_cast<uint16_t>(1 + (data[5] >> (3 * i) & 7))};
      refs.push_back(ref);
      request.push_back(6);
      Put16(request, ref.file);
      Put16(request, ref.record);
      Put16(request, ref.length);
      for (unsigned r = 0; r < ref.length; ++r) {
        values.push_back(static_cast<uint16_t>(address ^ values.size()));
        Put16(request, values.back());
      }
    }
    request[2] = static_cast<uint8_t>(request.size() - 3);
    result = WriteFileRecords(refs, values);
    sends = address % 12000 <= 9999;
    refused = WriteFileBadCount;
  } else if (kind == 5) {
    request.push_back(24);
    Put16(request, address);
    result = ReadFifoQueue(static_cast<uint16_t>(address), queue);
  } else if (kind == 6) {
    const Bytes pdu(data + 2, data + 3 + data[4] % 4);
    request.insert(request.end(), pdu.begin(), pdu.end());
    result = OwnRequest(pdu);
    sends = pdu[0] >= 1 && pdu[0] <= 127;
    refused = OwnRequestBadPdu;
  } else {
    const bool listen = (data[4] & 2) != 0;
    request.push_back(8);
    Put16(request, listen ? 4 : 1);
    Put16(request, !listen && (data[4] & 1) ? 0xFF00 : 0);
    result = listen ? ForceListenOnly() : RestartCommunications((data[4] & 1) != 0);
  }
  const bool kept = status == 0x77 && word == 0x7777 && count == 0x7777 && log.status == 0x7777 &&
                    records == std::vector<std::vector<uint16_t>>{{7}} && queue == Bytes16{7};
  if (!sends) {
    CheckRefused(result, refused, kept);
    return;
  }
  request = Sealed(request);
  if (Broadcast(request, false, result, 0, kept)) return;
  const Bytes a = SentAndTaken(request);
  int expected;
  if (FakeLine.shortWrite) {
    expected = RequestNotSent;
  } else if (kind == 0) {
    expected = HeadFault(kExceptionStatusCodes, request, 5, a);
    if (expected == 0) expected = 1;
  } else if (kind == 1) {
    expected = HeadFault(kEventCounterCodes, request, 8, a);
    if (expected == 0) expected = 1;
  } else if (kind == 2) {
    expected = EventLogRule(request, a);
  } else if (kind == 3) {
    expected = ReadFileRule(request, refs, fileBytes, a);
  } else if (kind == 4) {
    expected = a == request ? static_cast<int>(refs.size())
               : IsExceptionAnswer(request, a)
                   ? WriteFileExceptionBase - a[2]
                   : WriteFault(kWriteFileCodes, request, a, request.size());
  } else if (kind == 5) {
    expected = FifoRule(request, a);
  } else if (kind == 6) {
    expected = OwnRule(request, a);
  } else if (Get16(request, 2) == 4) {
    expected = 1;  // listen only: sent, no answer judged
  } else {
    const bool right =
        a.size() == 8 && a[0] == request[0] && a[1] == 8 && CrcOk(a) && Get16(a, 2) == 1;
    expected = right                           ? 1
               : IsExceptionAnswer(request, a) ? DiagnosticExceptionBase - a[2]
                                               : WriteFault(kDiagnosticCodes, request, a);
  }
  Check(result == expected, "a line function's result differs from the answer rules");
  if (result < 0) {
    Check(kept, "a line function's output changed on failure");
    return;
  }
  if (kind == 0) {
    Check(status == a[2], "the exception status differs from the answer");
  } else if (kind == 1) {
    Check(word == Get16(a, 2) && count == Get16(a, 4), "the event counter differs from the answer");
  } else if (kind == 2) {
    Check(log.status == Get16(a, 3) && log.eventCount == Get16(a, 5) &&
              log.messageCount == Get16(a, 7) &&
              log.events == Bytes(a.begin() + 9, a.begin() + 3 + a[2]),
          "the event log differs from the answer");
  } else if (kind == 3) {
    size_t at = 3;
    for (size_t i = 0; i < refs.size(); ++i) {
      Check(records[i].size() == refs[i].length, "a record of another length");
      for (size_t r = 0; r < refs[i].length; ++r) {
        Check(records[i][r] == Get16(a, at + 2 + 2 * r), "a record register read wrong");
      }
      at += 2 + 2 * refs[i].length;
    }
  } else if (kind == 5) {
    for (size_t i = 0; i < queue.size(); ++i) {
      Check(queue[i] == Get16(a, 6 + 2 * i), "a FIFO register read wrong");
    }
  } else if (kind == 6) {
    Check(RxLength == static_cast<int64_t>(a.size()), "the own answer is not all that came");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const unsigned kind = data[0] & 3;
  ResetFakeLine();
  FakeLine.bytesPerMs = 1 + (data[0] >> 2 & 7);
  FakeLine.shortWrite = (data[0] & 0x20) != 0;
  FakeLine.stale.assign(data[0] >> 6, 0xEE);
  const size_t answerSize = std::min<size_t>(size - 7, kRxFrameSize);
  FakeLine.answer.assign(data + 7, data + 7 + answerSize);

  ResetLinkSettings();
  PortHandle = kFakePort;
  LinkSettings.slaveId = data[1];
  // Long answers at a slow rate are cut by the deadline.
  LinkSettings.receiveTimeout = 200;
  if (data[6] & 1) {
    RunBitTransaction(kind, data);
    return 0;
  }
  if (data[6] & 2) {
    RunQuery(kind, data);
    return 0;
  }
  if (data[6] & 4) {
    RunMaskOrReadWrite(kind & 1, data);
    return 0;
  }
  if (data[6] & 8) {
    RunLineFunction(kind | (data[6] >> 4 & 1) << 2, data);
    return 0;
  }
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
    CheckRefused(result, expected, values == before);
    return 0;
  }
  const int written = kind == 2 ? 1 : static_cast<int>(data[4] % 130);
  if (Broadcast(request, kind >= 2, result, written, values == before)) return 0;
  const Bytes arrived = SentAndTaken(request);

  if (kind < 2) {
    expected = FakeLine.shortWrite ? RequestNotSent
                                   : ReadRule(kRegisterReadCodes, request, 2 * word,
                                              static_cast<int>(word), arrived);
  } else if (kind == 2) {
    expected = FakeLine.shortWrite ? RequestNotSent : WriteRule(kSingleCodes, request, 1, arrived);
  } else {
    const int count = data[4] % 130;
    expected =
        FakeLine.shortWrite ? RequestNotSent : WriteRule(kMultiCodes, request, count, arrived);
  }
  Check(result == expected, "the result differs from the answer rules");

  if (result < 0) {
    Check(values == before, "values changed on failure");
    return 0;
  }
  // Success: exactly the right answer, and the values are its own.
  if (kind < 2) {
    Check(IsRightReadAnswer(request, 2 * word, arrived), "success for an answer that is not right");
    Check(values.size() == word, "not count values read");
    for (size_t i = 0; i < word; ++i)
      Check(values[i] == Get16(arrived, 3 + 2 * i), "a value read wrong");
  } else {
    Check(IsRightWriteAnswer(request, arrived), "success for an answer that is not right");
  }
  return 0;
}
