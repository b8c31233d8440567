// What a simulated slave holds: holding and input registers, coils and
// discrete inputs at addresses 0 to 65535, with their start pattern, the
// addresses the options name in them, and the records of its files that
// were written.
#pragma once

#include <cstdint>
#include <map>
#include <set>

constexpr int kRegisterCount = 65536;

struct SlaveMap {
  uint16_t holding[kRegisterCount]; /* start: the address */
  uint16_t input[kRegisterCount];   /* 65535 - the address */
  uint8_t coils[kRegisterCount];    /* 0 or 1; start: on where the address is odd */
  uint8_t discrete[kRegisterCount]; /* 0 or 1; on where the address is a multiple of 3 */
  std::map<int, int> exceptionAt;   /* address -> the exception code a request touching it gets */
  std::set<int> countUp;            /* holding registers one up after each read of them */
  std::map<uint32_t, uint16_t> fileRecords; /* file << 16 | record -> its value, once written */
};

// The map of slave id: every id answered shares one, or with --own-maps
// each has its own.
SlaveMap& MapOf(int slaveId);
// The start pattern, and --exception-at and --count-up; with --own-maps
// the registers of id N set apart by 1000 x (N - 1).
void FillMaps();
// The exception code named for a register or bit in [address, address + count)
// of map, or 0.
int NamedException(const SlaveMap& map, int address, int count);
// After a read of holding registers [address, address + count): those that count up, one up.
void CountUpAfterRead(SlaveMap& map, int address, int count);
