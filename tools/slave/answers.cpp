// The table of the functions served, and the checks every function shares.
#include "tools/slave/answers.h"

#include "tools/slave/options.h"

namespace {

// A function served. A new function is a row, and an answer.
struct FunctionRow {
  uint8_t function;
  size_t length;     /* the request's length, CRC included; 0: its answer checks it */
  bool least;        /* length is the least: the request carries a byte count */
  bool (*leftOut)(); /* where set and true, the function is answered with exception 01 */
  std::vector<uint8_t> (*answer)(const uint8_t* request, size_t n);
};

const FunctionRow kFunctions[] = {
    {1, 8, false, nullptr, ReadBitsAnswer},
    {2, 8, false, nullptr, ReadBitsAnswer},
    {3, 8, false, [] { return Opt.onlyInputRegisters; }, ReadRegistersAnswer},
    {4, 8, false, nullptr, ReadRegistersAnswer},
    {5, 8, false, nullptr, WriteCoilAnswer},
    {6, 8, false, nullptr, WriteRegisterAnswer},
    {7, 4, false, nullptr, ExceptionStatusAnswer},
    {8, 8, false, nullptr, DiagnosticAnswer},
    {11, 4, false, nullptr, EventCounterAnswer},
    {12, 4, false, nullptr, EventLogAnswer},
    {15, 9, true, nullptr, WriteCoilsAnswer},
    {16, 9, true, nullptr, WriteRegistersAnswer},
    {17, 0, false, nullptr, ServerIdAnswer},
    {20, 5, true, nullptr, ReadFileAnswer},
    {21, 5, true, nullptr, WriteFileAnswer},
    {22, 10, false, nullptr, MaskWriteAnswer},
    {23, 13, true, nullptr, ReadWriteAnswer},
    {24, 6, false, nullptr, FifoAnswer},
    {43, 7, false, [] { return Opt.noDeviceId; }, DeviceIdAnswer},
};

}  // namespace

BusCounters Counters;

std::vector<uint8_t> AnswerTo(const uint8_t* request, size_t n) {
  for (const FunctionRow& row : kFunctions) {
    if (row.function != request[1]) continue;
    if (row.leftOut && row.leftOut()) return ExceptionAnswer(request, 1);
    // A fragment ended by silence can still carry a valid CRC.
    if (row.length > 0 && (row.least ? n < row.length : n != row.length)) {
      return ExceptionAnswer(request, 3);
    }
    return row.answer(request, n);
  }
  return ExceptionAnswer(request, 1);
}

std::vector<uint8_t> ExceptionAnswer(const uint8_t* request, int code) {
  return {request[0], static_cast<uint8_t>(request[1] | 0x80), static_cast<uint8_t>(code)};
}

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
  out.resize(out.size() + 2);
  PutU16(out.data() + out.size() - 2, value);
}
