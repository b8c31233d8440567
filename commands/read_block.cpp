// One read of registers or bits as the read command and each read of the
// cyclic read take it: the transaction, its lines in the log, and its
// outcome handed to the recording and the trend.
#include "commands/read_block.h"

#include <chrono>
#include <iterator>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/recording.h"
#include "commands/trend_commands.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "toolkit/toolkit.h"

namespace {
// The reads of the entries of ReadTypeCombo, in order: the function, and
// its name and unit in the summary line.
struct Read {
  uint8_t function;
  const char* label;
  const char* unit;
};
constexpr Read kReads[] = {
    {3, "FC03", "Register"},
    {4, "FC04", "Register"},
    {1, "FC01", "Coils"},
    {2, "FC02", "Eingänge"},
};
}  // namespace

uint8_t ChosenReadFunction() {
  const int index = TkGetState(ReadTypeCombo);
  return index >= 0 && index < int(std::size(kReads)) ? kReads[index].function : 4;
}

int64_t WallClockMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values, int64_t logFrom, bool cyclic) {
  const int64_t now = WallClockMilliseconds();
  return {function,
          start,
          count,
          result,
          result < 0 ? std::vector<uint16_t>{} : values,
          LastRoundTripMicros,
          now,
          logFrom,
          cyclic};
}

void NoteRead(const ReadOutcome& outcome) {
  RecordRead(outcome);
  TrendRead(outcome);
}

int ReadBlock(uint8_t function, uint16_t start, uint16_t count, std::vector<uint16_t>& values,
              void (*beforeSend)(int64_t requestLength)) {
  if (!ReadsBits(function)) return ReadRegisters(function, start, count, values, beforeSend);
  std::vector<uint8_t> bits;
  const int result = ReadBits(function, start, count, bits, beforeSend);
  if (result >= 0) values.assign(bits.begin(), bits.end());
  return result;
}

void LogReadAnswer(uint8_t function, uint16_t start, const std::vector<uint16_t>& values,
                   int count) {
  LogFrame("RX", RxFrame, RxLength);
  for (const Read& read : kReads) {
    if (read.function == function) LogLine(BlockSummary(read.label, count, start, read.unit));
  }
  LogValueLines(start, values, count, ReadsBits(function));
}
