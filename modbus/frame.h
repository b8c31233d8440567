// The frame buffers, CRC-16/MODBUS and the byte layouts of the requests.
#pragma once

#include <cstdint>

#include "serial/exchange.h"

// The CRC of an RTU frame, and the MBAP header (transaction id, protocol id,
// length) that a Modbus TCP frame has before the unit id in its place.
constexpr int64_t kCrcLength = 2;
constexpr int64_t kMbapHeaderLength = 6;
// The request being built: the longest frame, of which the longest request
// (FC16 with 123 registers or FC15 with 1968 coils) takes 255 bytes, that
// with the MBAP header in place of the CRC, and in ASCII's characters.
constexpr int kTxFrameSize = int(kLongestAsciiFrame);
constexpr int kRxFrameSize = kExchangeCapacity;

// The request being sent and the answer being received. Both keep the bytes
// of the last exchange until the next one overwrites them.
extern uint8_t TxFrame[kTxFrameSize];
extern uint8_t RxFrame[kRxFrameSize];
// The bytes of RxFrame that the last exchange received, and of TxFrame
// that its request took (0 when a transaction refused its arguments and
// sent nothing); written by the transactions.
extern int64_t RxLength;
extern int64_t TxLength;

// The slave id of a request to every slave at once, which none answers.
constexpr uint8_t kBroadcastId = 0;

// Return the CRC-16/MODBUS of bytes[0,n-1]; n <= 0 gives 0xFFFF.
uint16_t Crc16(const uint8_t* bytes, int64_t n);
// True when the last two of n bytes (n >= 2) hold the CRC of the others, low byte first.
bool CrcMatches(const uint8_t* frame, int64_t n);
// The LRC of Modbus ASCII over bytes[0,n-1]: the two's complement of their sum.
uint8_t Lrc(const uint8_t* bytes, int64_t n);
// A hex digit's value, upper or lower case; -1 for any other character.
int HexValue(uint8_t c);
// The byte that the two hex digits at at stand for, upper or lower case;
// -1 when either is none.
int HexByte(const uint8_t* at);
// Expected length of a normal answer to a read of count registers: 2 x count + 5.
int64_t ReadResponseLength(uint16_t count);
// Length of a normal answer to either write: the request's first six bytes and the CRC.
constexpr int64_t kWriteResponseLength = 8;
// Length of the masked write's request and of its answer, which repeats it.
constexpr int64_t kMaskWriteLength = 10;
// Expected length of a normal answer to a read of count coils or discrete
// inputs: 5 + count / 8 rounded up.
int64_t ReadBitsResponseLength(uint16_t count);
// True for the functions that read bits: 01 coils, 02 discrete inputs.
bool ReadsBits(uint8_t function);
// Expected length of a normal answer to a read of count registers or bits
// with function 1 to 4.
int64_t ReadAnswerLength(uint8_t function, uint16_t count);
// Bytes that hold count bits, eight to a byte: count / 8 rounded up.
int BitBytes(int count);
// Bits, one 0 or 1 per element, packed least significant bit first as the
// protocol packs them: bit i into bit i % 8 of byte i / 8, the unused high
// bits of the last byte 0. Writes BitBytes(count) bytes.
void PackBits(const uint8_t* bits, int count, uint8_t* packed);
// The reverse: count bits from packed, one 0 or 1 per element; the bits past
// count in the last byte are not looked at.
void UnpackBits(const uint8_t* packed, int count, uint8_t* bits);

// A sixteen-bit field at at, high byte first: written, and read.
void PutU16(uint8_t* at, uint16_t value);
uint16_t GetU16(const uint8_t* at);

// Write a request into frame and return its length.
int BuildReadRequest(uint8_t* frame, uint8_t slaveId, uint8_t functionCode, uint16_t address,
                     uint16_t count);
int BuildWriteSingleRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, uint16_t value);
// count must be 1 to 123; values holds at least count elements.
int BuildWriteMultipleRequest(uint8_t* frame, uint8_t slaveId, uint16_t address,
                              const uint16_t* values, int count);
// Function 22: the register becomes (value AND andMask) OR (orMask AND NOT andMask).
int BuildMaskWriteRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, uint16_t andMask,
                          uint16_t orMask);
// Function 23: writeCount (1 to 121) values written from writeAddress, then
// readCount registers read from readAddress, in one request.
int BuildReadWriteRequest(uint8_t* frame, uint8_t slaveId, uint16_t readAddress, uint16_t readCount,
                          uint16_t writeAddress, const uint16_t* values, int writeCount);
// Function 05: FF 00 switches the coil on, 00 00 off.
int BuildWriteSingleCoilRequest(uint8_t* frame, uint8_t slaveId, uint16_t address, bool on);
// Function 15; count must be 1 to 1968; bits holds count elements, each 0 or 1.
int BuildWriteMultipleCoilsRequest(uint8_t* frame, uint8_t slaveId, uint16_t address,
                                   const uint8_t* bits, int count);

// The MEI type of read device identification, carried by function 43.
constexpr uint8_t kMeiDeviceId = 0x0E;
// Function 43 / MEI 14: read device id code (1 basic, 2 regular, 3 extended,
// 4 one object) from object id; 7 bytes.
int BuildDeviceIdRequest(uint8_t* frame, uint8_t slaveId, uint8_t readCode, uint8_t objectId);
// Function 17, report server id: slave id, function, CRC; 4 bytes.
int BuildReportServerIdRequest(uint8_t* frame, uint8_t slaveId);
// Function 08: sub-function and data word; 8 bytes.
int BuildDiagnosticRequest(uint8_t* frame, uint8_t slaveId, uint16_t subFunction, uint16_t data);
// A function without data, 07, 11, 12 or 17: slave id, function, CRC; 4 bytes.
int BuildBareRequest(uint8_t* frame, uint8_t slaveId, uint8_t function);

// The reference type of every file record of functions 20 and 21.
constexpr uint8_t kFileReferenceType = 6;
// A file record: its file, its number in the file, and its registers,
// length of them (written by function 21, read by 20).
struct FileRecordRef {
  uint16_t file;
  uint16_t record;
  uint16_t length;
};
// Function 20 with count sub-requests (1 to 35): byte count, then each
// reference type 6, file, record and length; 5 + 7 x count bytes.
int BuildReadFileRequest(uint8_t* frame, uint8_t slaveId, const FileRecordRef* refs, int count);
// The bytes of a function 20 answer's data for those sub-requests: each
// sub-response's length byte, reference type and 2 x length bytes.
int ReadFileAnswerBytes(const FileRecordRef* refs, int count);
// Function 21 with count records, refs[i].length registers each from
// values, one after the other: byte count, then each reference type 6,
// file, record, length and the registers. The caller keeps the byte count
// within 245.
int BuildWriteFileRequest(uint8_t* frame, uint8_t slaveId, const FileRecordRef* refs, int count,
                          const uint16_t* values);
// Function 24: the FIFO pointer address; 6 bytes.
int BuildReadFifoRequest(uint8_t* frame, uint8_t slaveId, uint16_t address);
// The whole length of a function 24 answer as far as its first n bytes
// tell: its byte count is two bytes at offset 2; 0 while they do not tell it.
int64_t FifoAnswerLength(const uint8_t* bytes, int64_t n);
// A request of the operator's own: slave id, the PDU of n bytes (function
// and data), CRC.
int BuildOwnRequest(uint8_t* frame, uint8_t slaveId, const uint8_t* pdu, int n);

// The whole length of an answer as far as the first n bytes of it tell, CRC
// included; 0 while they do not tell it yet. Of function 43 / MEI 14 the
// object lengths are followed as they come; of an answer of slave id,
// function, byte count and data (17, 12 and the reads) the byte count is
// read at offset 2.
int64_t DeviceIdAnswerLength(const uint8_t* bytes, int64_t n);
int64_t ByteCountAnswerLength(const uint8_t* bytes, int64_t n);
