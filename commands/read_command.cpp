// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or, with CyclicCheck on, as a
// cyclic read.
#include "commands/read_command.h"

#include <chrono>
#include <iterator>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/read_outcome.h"
#include "commands/recording.h"
#include "commands/result_list.h"
#include "commands/trend_commands.h"
#include "commands/value_parsing.h"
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

ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values, int64_t logFrom) {
  using namespace std::chrono;
  const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return {function,
          start,
          count,
          result,
          result < 0 ? std::vector<uint16_t>{} : values,
          LastRoundTripMicros,
          now,
          logFrom};
}

void NoteRead(const ReadOutcome& outcome) {
  RecordRead(outcome);
  TrendRead(outcome);
}

bool ReadsBits(uint8_t function) {
  return function == 1 || function == 2;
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

void ReadCommand() {
  // While a cyclic read runs the button reads "Stopp".
  if (CyclicReadRunning()) {
    StopCyclicRead();
    return;
  }
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint8_t function = ChosenReadFunction();
  const bool bits = ReadsBits(function);
  // Both numbers as the operator plainly typed them, as the writes take
  // theirs: the lenient parse would read "70000" as 4464 and "12a" as 12.
  const int64_t most = FamilyOf(function).maxCount;
  int64_t typedCount = 0;
  if (!ParseWholeNumber(TkGetText(ReadCountField), typedCount) || typedCount < 1 ||
      typedCount > most) {
    TkMessageBox("Hinweis", "Anzahl muss 1.." + std::to_string(most) + " sein.");
    return;
  }
  if (RefuseNumber(TkGetText(ReadAddressField), "Startadresse", 0, kHighestAddress)) return;
  const uint16_t start = ParseU16(TkGetText(ReadAddressField));
  const uint16_t count = uint16_t(typedCount);
  if (TkGetState(CyclicCheck) != 0) {
    StartCyclicRead(function, start, count);
    return;
  }
  std::vector<uint16_t> values;
  const int64_t logFrom = NextLogLineNumber();
  const int result = ReadBlock(function, start, count, values, LogRequest);
  const ReadOutcome outcome = TakeOutcome(function, start, count, result, values, logFrom);
  if (result < 0) {
    NoteRead(outcome);
    ReportFailure(result);
    return;
  }
  LogReadAnswer(function, start, values, count);
  ShowResults(start, values, count, bits, false);
  NoteRead(outcome);
}
