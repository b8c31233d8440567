// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or, with CyclicCheck on, as a
// cyclic read.
#include <chrono>
#include <iterator>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/read_outcome.h"
#include "commands/recording.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "toolkit/toolkit.h"

namespace {
// The function codes of the entries of ReadTypeCombo, in order.
constexpr uint8_t kReadFunctions[] = {3, 4, 1, 2};

uint8_t ChosenReadFunction() {
  const int index = TkGetState(ReadTypeCombo);
  return index >= 0 && index < int(std::size(kReadFunctions)) ? kReadFunctions[index] : 4;
}
}  // namespace

ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values) {
  using namespace std::chrono;
  const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return {function,
          start,
          count,
          result,
          result < 0 ? std::vector<uint16_t>{} : values,
          LastRoundTripMicros,
          now};
}

void NoteRead(const ReadOutcome& outcome) {
  RecordRead(outcome);
}

void LogReadAnswer(uint8_t function, uint16_t start, const std::vector<uint16_t>& values,
                   int count) {
  LogFrame("RX", RxFrame, RxLength);
  LogLine(BlockSummary(function == 3 ? "FC03" : "FC04", count, start));
  LogRegisterLines(start, values, count);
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
  const bool bits = function == 1 || function == 2;
  // Both numbers as the operator plainly typed them, as the writes take
  // theirs: the lenient parse would read "70000" as 4464 and "12a" as 12.
  const int64_t most = bits ? kMaxReadBits : kMaxReadCount;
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
  if (bits) {
    ReadBitBlock(function, start, count);
    return;
  }

  std::vector<uint16_t> values;
  const int result = ReadRegisters(function, start, count, values, LogRequest);
  const ReadOutcome outcome = TakeOutcome(function, start, count, result, values);
  if (result < 0) {
    NoteRead(outcome);
    ReportFailure(result);
    return;
  }
  LogReadAnswer(function, start, values, count);
  FillResultList(start, values, count);
  NoteRead(outcome);
}
