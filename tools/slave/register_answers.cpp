// The answers that read and write the register and bit map: 01 to 06, 15,
// 16, 22 and 23. Each request has its address at offset 2 and its count
// (or value, or AND mask) at offset 4; the table of functions has checked
// its length.
#include "modbus/transaction_families.h"
#include "tools/slave/answers.h"
#include "tools/slave/register_map.h"

namespace {

int AddressOf(const uint8_t* request) {
  return GetU16(request + 2);
}

int SecondOf(const uint8_t* request) {
  return GetU16(request + 4);
}

// count registers of table from address; a read of holding registers
// counts up those named by --count-up.
std::vector<uint8_t> RegistersRead(const uint8_t* request, SlaveMap& map, const uint16_t* table,
                                   int address, int count) {
  std::vector<uint8_t> out(request, request + 2);
  out.push_back(static_cast<uint8_t>(2 * count));
  for (int i = 0; i < count; ++i) AppendU16(out, table[address + i]);
  if (table == map.holding) CountUpAfterRead(map, address, count);
  return out;
}

// The exception of a block of count from address that the map refuses: 2
// past its end, or the code named at one of its addresses; 0 for none.
int BlockException(const SlaveMap& map, int address, int count) {
  if (address + count > kRegisterCount) return 2;
  return NamedException(map, address, count);
}

}  // namespace

std::vector<uint8_t> ReadBitsAnswer(const uint8_t* request, size_t) {
  const int address = AddressOf(request), count = SecondOf(request);
  if (count < 1 || count > kMaxReadBits) return ExceptionAnswer(request, 3);
  SlaveMap& map = MapOf(request[0]);
  if (int code = BlockException(map, address, count)) return ExceptionAnswer(request, code);
  std::vector<uint8_t> out(request, request + 2);
  out.push_back(static_cast<uint8_t>(BitBytes(count)));
  out.resize(out.size() + static_cast<size_t>(BitBytes(count)));
  PackBits((request[1] == 1 ? map.coils : map.discrete) + address, count, out.data() + 3);
  return out;
}

std::vector<uint8_t> ReadRegistersAnswer(const uint8_t* request, size_t) {
  const int address = AddressOf(request), count = SecondOf(request);
  if (count < 1 || count > kMaxReadCount) return ExceptionAnswer(request, 3);
  SlaveMap& map = MapOf(request[0]);
  if (int code = BlockException(map, address, count)) return ExceptionAnswer(request, code);
  return RegistersRead(request, map, request[1] == 3 ? map.holding : map.input, address, count);
}

// FF00 switches the coil on, 0000 off.
std::vector<uint8_t> WriteCoilAnswer(const uint8_t* request, size_t) {
  const int address = AddressOf(request), value = SecondOf(request);
  if (value != 0xFF00 && value != 0x0000) return ExceptionAnswer(request, 3);
  SlaveMap& map = MapOf(request[0]);
  if (int code = NamedException(map, address, 1)) return ExceptionAnswer(request, code);
  map.coils[address] = value != 0;
  return {request, request + 6};
}

std::vector<uint8_t> WriteRegisterAnswer(const uint8_t* request, size_t) {
  const int address = AddressOf(request);
  SlaveMap& map = MapOf(request[0]);
  if (int code = NamedException(map, address, 1)) return ExceptionAnswer(request, code);
  map.holding[address] = static_cast<uint16_t>(SecondOf(request));
  return {request, request + 6};
}

std::vector<uint8_t> WriteCoilsAnswer(const uint8_t* request, size_t n) {
  const int address = AddressOf(request), count = SecondOf(request);
  if (count < 1 || count > kMaxWriteBits || request[6] != BitBytes(count) ||
      n != 9 + size_t{request[6]}) {
    return ExceptionAnswer(request, 3);
  }
  SlaveMap& map = MapOf(request[0]);
  if (int code = BlockException(map, address, count)) return ExceptionAnswer(request, code);
  UnpackBits(request + 7, count, map.coils + address);
  return {request, request + 6};
}

std::vector<uint8_t> WriteRegistersAnswer(const uint8_t* request, size_t n) {
  const int address = AddressOf(request), count = SecondOf(request);
  if (count < 1 || count > kMaxWriteCount || request[6] != 2 * count || n != 9 + 2u * count) {
    return ExceptionAnswer(request, 3);
  }
  SlaveMap& map = MapOf(request[0]);
  if (int code = BlockException(map, address, count)) return ExceptionAnswer(request, code);
  for (int i = 0; i < count; ++i) map.holding[address + i] = GetU16(request + 7 + 2 * i);
  return {request, request + 6};
}

// The register becomes (value AND andMask) OR (orMask AND NOT andMask).
std::vector<uint8_t> MaskWriteAnswer(const uint8_t* request, size_t) {
  const int address = AddressOf(request), andMask = SecondOf(request);
  SlaveMap& map = MapOf(request[0]);
  if (int code = NamedException(map, address, 1)) return ExceptionAnswer(request, code);
  const int orMask = GetU16(request + 6);
  map.holding[address] =
      static_cast<uint16_t>((map.holding[address] & andMask) | (orMask & ~andMask));
  return {request, request + 8};
}

// The write first, then the read, both of holding registers, each checked
// as the write and the read of their own functions are.
std::vector<uint8_t> ReadWriteAnswer(const uint8_t* request, size_t n) {
  const int address = AddressOf(request), count = SecondOf(request);
  const int writeAddress = GetU16(request + 6);
  const int writeCount = GetU16(request + 8);
  if (count < 1 || count > kMaxReadCount || writeCount < 1 ||
      writeCount > kMaxReadWriteWriteCount || request[10] != 2 * writeCount ||
      n != 13 + 2u * writeCount) {
    return ExceptionAnswer(request, 3);
  }
  if (address + count > kRegisterCount || writeAddress + writeCount > kRegisterCount) {
    return ExceptionAnswer(request, 2);
  }
  SlaveMap& map = MapOf(request[0]);
  if (int code = NamedException(map, writeAddress, writeCount)) {
    return ExceptionAnswer(request, code);
  }
  if (int code = NamedException(map, address, count)) return ExceptionAnswer(request, code);
  for (int i = 0; i < writeCount; ++i) {
    map.holding[writeAddress + i] = GetU16(request + 11 + 2 * i);
  }
  return RegistersRead(request, map, map.holding, address, count);
}
