// The frame buffers, CRC-16/MODBUS and the request layouts.
#include "modbus/frame.h"

#include <array>
#include <cstring>

// Static storage: zero-filled before main and kept for the whole run.
uint8_t TxFrame[kTxFrameSize];
uint8_t RxFrame[kRxFrameSize];
int64_t RxLength;
int64_t TxLength;

// The CRC of each byte value alone, the reflected polynomial 0xA001 shifted
// through its eight bits, so that a byte costs one look-up instead of eight
// shifts; and, as the CRC is linear, the same carried on by a zero byte, so
// that two bytes cost two independent look-ups and half the steps in a row.
static constexpr auto kCrcTables = [] {
  std::array<std::array<uint16_t, 256>, 2> tables{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    tables[0][value] = crc;
  }
  for (unsigned value = 0; value < 256; ++value) {
    const uint16_t once = tables[0][value];
    tables[1][value] = static_cast<uint16_t>((once >> 8) ^ tables[0][once & 0xFF]);
  }
  return tables;
}();

uint16_t Crc16(const uint8_t* bytes, int64_t n) {
  uint16_t crc = 0xFFFF;
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint16_t both = crc ^ static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
    crc = static_cast<uint16_t>(kCrcTables[1][both & 0xFF] ^ kCrcTables[0][both >> 8]);
  }
  if (i < n) crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTables[0][(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

bool CrcMatches(const uint8_t* frame, int64_t n) {
  if (n < 2) return false;
  return Crc16(frame, n - 2) == frame[n - 2] + 256 * frame[n - 1];
}

uint8_t Lrc(const uint8_t* bytes, int64_t n) {
  uint8_t sum = 0;
  for (int64_t i = 0; i < n; ++i) sum = uint8_t(sum + bytes[i]);
  return uint8_t(-sum);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int HexByte(const uint8_t* at) {
  const int high = HexValue(at[0]), low = HexValue(at[1]);
  return high < 0 || low < 0 ? -1 : high << 4 | low;
}

int64_t ReadResponseLength(uint16_t count) {
  return 2 * static_cast<int64_t>(count) + 5;
}

int64_t ReadBitsResponseLength(uint16_t count) {
  return 5 + BitBytes(count);
}

bool ReadsBits(uint8_t function) {
  return function == 1 || function == 2;
}

int64_t ReadAnswerLength(uint8_t function, uint16_t count) {
  return ReadsBits(function) ? ReadBitsResponseLength(count) : ReadResponseLength(count);
}

int BitBytes(int count) {
  return (count + 7) / 8;
}

void PackBits(const uint8_t* bits, int count, uint8_t* packed) {
  for (int i = 0; i < BitBytes(count); ++i) packed[i] = 0;
  for (int i = 0; i < count; ++i) {
    if (bits[i]) packed[i / 8] = static_cast<uint8_t>(packed[i / 8] | 1 << (i % 8));
  }
}

void UnpackBits(const uint8_t* packed, int count, uint8_t* bits) {
  for (int i = 0; i < count; ++i) bits[i] = packed[i / 8] >> (i % 8) & 1;
}

// ---------------------------------------------------------------------------
// Requests. Sixteen-bit fields go high byte first, the CRC low byte first.

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t GetU16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Append the CRC of frame[0,length-1] and return the full length.
static int SealFrame(uint8_t* frame, int length) {
  uint16_t crc = Crc16(frame, length);
  frame[length] = static_cast<uint8_t>(crc & 0xFF);
  frame[length + 1] = static_cast<uint8_t>(crc >> 8);
  return length + 2;
}

// The layout of the reads and the single writes: slave id, function, two
// sixteen-bit fields, CRC.
static int BuildTwoFieldRequest(uint8_t* frame, uint8_t slaveId, uint8_t functionCode,
                                uint16_t first, uint16_t second) {
  frame[0] = slaveId;
  frame[1] = functionCode;
  PutU16(frame + 2, first);
  PutU16(frame + 4, second);
  return SealFrame(frame, 6);
}

int BuildReadRequest(uint8_t* frame, uint8_t slaveId, uint8_t functionCode, uint16_t address,
                     uint16_t count) {
  return BuildTwoFieldRequest(frame, slaveId, functionCode, address, count);
}

int BuildWriteSingleRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, uint16_t value) {
  return BuildTwoFieldRequest(frame, slaveId, 6, address, value);
}

// The head of a write of a list: slave id, function, start address, count
// and the byte count of the data that follows it at offset 7.
static void BuildListHead(uint8_t* frame, uint8_t slaveId, uint8_t function, uint16_t address,
                          int count, int dataBytes) {
  frame[0] = slaveId;
  frame[1] = function;
  PutU16(frame + 2, address);
  PutU16(frame + 4, static_cast<uint16_t>(count));
  frame[6] = static_cast<uint8_t>(dataBytes);
}

int BuildWriteMultipleRequest(uint8_t* frame, uint8_t slaveId, uint16_t address,
                              const uint16_t* values, int count) {
  BuildListHead(frame, slaveId, 16, address, count, 2 * count);
  for (int i = 0; i < count; ++i) PutU16(frame + 7 + 2 * i, values[i]);
  return SealFrame(frame, 7 + 2 * count);
}

int BuildMaskWriteRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, uint16_t andMask,
                          uint16_t orMask) {
  frame[0] = slaveId;
  frame[1] = 22;
  PutU16(frame + 2, address);
  PutU16(frame + 4, andMask);
  PutU16(frame + 6, orMask);
  return SealFrame(frame, 8);
}

int BuildReadWriteRequest(uint8_t* frame, uint8_t slaveId, uint16_t readAddress, uint16_t readCount,
                          uint16_t writeAddress, const uint16_t* values, int writeCount) {
  frame[0] = slaveId;
  frame[1] = 23;
  PutU16(frame + 2, readAddress);
  PutU16(frame + 4, readCount);
  PutU16(frame + 6, writeAddress);
  PutU16(frame + 8, static_cast<uint16_t>(writeCount));
  frame[10] = static_cast<uint8_t>(2 * writeCount);
  for (int i = 0; i < writeCount; ++i) PutU16(frame + 11 + 2 * i, values[i]);
  return SealFrame(frame, 11 + 2 * writeCount);
}

int BuildWriteSingleCoilRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, bool on) {
  return BuildTwoFieldRequest(frame, slaveId, 5, address, on ? 0xFF00 : 0x0000);
}

int BuildWriteMultipleCoilsRequest(uint8_t* frame, uint8_t slaveId, uint16_t address,
                                   const uint8_t* bits, int count) {
  BuildListHead(frame, slaveId, 15, address, count, BitBytes(count));
  PackBits(bits, count, frame + 7);
  return SealFrame(frame, 7 + BitBytes(count));
}

int BuildDeviceIdRequest(uint8_t* frame, uint8_t slaveId, uint8_t readCode, uint8_t objectId) {
  frame[0] = slaveId;
  frame[1] = 43;
  frame[2] = kMeiDeviceId;
  frame[3] = readCode;
  frame[4] = objectId;
  return SealFrame(frame, 5);
}

int BuildBareRequest(uint8_t* frame, uint8_t slaveId, uint8_t function) {
  frame[0] = slaveId;
  frame[1] = function;
  return SealFrame(frame, 2);
}

int BuildReportServerIdRequest(uint8_t* frame, uint8_t slaveId) {
  return BuildBareRequest(frame, slaveId, 17);
}

// A sub-request's reference: its type, file, record and length, 7 bytes.
static void PutFileReference(uint8_t* at, const FileRecordRef& ref) {
  at[0] = kFileReferenceType;
  PutU16(at + 1, ref.file);
  PutU16(at + 3, ref.record);
  PutU16(at + 5, ref.length);
}

int BuildReadFileRequest(uint8_t* frame, uint8_t slaveId, const FileRecordRef* refs, int count) {
  frame[0] = slaveId;
  frame[1] = 20;
  frame[2] = uint8_t(7 * count);
  uint8_t* at = frame + 3;
  for (int i = 0; i < count; ++i, at += 7) PutFileReference(at, refs[i]);
  return SealFrame(frame, int(at - frame));
}

int ReadFileAnswerBytes(const FileRecordRef* refs, int count) {
  int bytes = 0;
  for (int i = 0; i < count; ++i) bytes += 2 + 2 * refs[i].length;
  return bytes;
}

int BuildWriteFileRequest(uint8_t* frame, uint8_t slaveId, const FileRecordRef* refs, int count,
                          const uint16_t* values) {
  frame[0] = slaveId;
  frame[1] = 21;
  uint8_t* at = frame + 3;
  for (int i = 0; i < count; ++i) {
    PutFileReference(at, refs[i]);
    at += 7;
    for (int r = 0; r < refs[i].length; ++r, at += 2) PutU16(at, *values++);
  }
  frame[2] = uint8_t(at - frame - 3);
  return SealFrame(frame, int(at - frame));
}

int BuildReadFifoRequest(uint8_t* frame, uint8_t slaveId, uint16_t address) {
  frame[0] = slaveId;
  frame[1] = 24;
  PutU16(frame + 2, address);
  return SealFrame(frame, 4);
}

int64_t FifoAnswerLength(const uint8_t* bytes, int64_t n) {
  // Slave id, function, byte count of two bytes, the data, CRC.
  return n < 4 ? 0 : 6 + int64_t{GetU16(bytes + 2)};
}

int BuildOwnRequest(uint8_t* frame, uint8_t slaveId, const uint8_t* pdu, int n) {
  frame[0] = slaveId;
  std::memcpy(frame + 1, pdu, size_t(n));
  return SealFrame(frame, 1 + n);
}

int BuildDiagnosticRequest(uint8_t* frame, uint8_t slaveId, uint16_t subFunction, uint16_t data) {
  return BuildTwoFieldRequest(frame, slaveId, 8, subFunction, data);
}

int64_t DeviceIdAnswerLength(const uint8_t* bytes, int64_t n) {
  // Slave id, function, MEI type, read code, conformity, more follows, next
  // object id, number of objects; then per object its id, length and value.
  constexpr int64_t kHeader = 8;
  if (n < kHeader) return 0;
  int64_t at = kHeader;
  for (int object = 0; object < bytes[7]; ++object) {
    if (n < at + 2) return 0;
    at += 2 + bytes[at + 1];
  }
  return at + 2;
}

int64_t ByteCountAnswerLength(const uint8_t* bytes, int64_t n) {
  return n < 3 ? 0 : 5 + int64_t{bytes[2]};
}
