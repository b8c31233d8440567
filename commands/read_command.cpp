// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or, with CyclicCheck on, as a
// cyclic read.
#include "commands/read_command.h"

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/result_list.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "toolkit/toolkit.h"

void ReadCommand() {
  // While a cyclic read runs the button reads "Stopp".
  if (CyclicReadRunning()) {
    StopCyclicRead();
    return;
  }
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseBroadcast()) return;
  uint8_t function;
  uint16_t start, count;
  if (!TakeReadBlock(function, start, count)) return;
  const bool bits = ReadsBits(function);
  if (TkGetState(CyclicCheck) != 0) {
    StartCyclicRead(function, start, count);
    return;
  }
  std::vector<uint16_t> values;
  const int64_t logFrom = NextLogLineNumber();
  const int result = ReadBlock(function, start, count, values, LogRequest);
  const ReadOutcome outcome = TakeOutcome(function, start, count, result, values, logFrom, false);
  if (result < 0) {
    NoteRead(outcome);
    ShowResultsAsOld();
    ReportFailure(result);
    return;
  }
  LogReadAnswer(function, start, count);
  ShowResults(start, values, count, bits, false);
  NoteRead(outcome);
}

bool TakeReadBlock(uint8_t& function, uint16_t& start, uint16_t& count) {
  function = ChosenReadFunction();
  // Both numbers as the operator plainly typed them, as the writes take
  // theirs: the lenient parse would read "70000" as 4464 and "12a" as 12.
  const int64_t most = FamilyOf(function).maxCount;
  int64_t typedCount = 0;
  if (!ParseWholeNumber(TkGetText(ReadCountField), typedCount) || typedCount < 1 ||
      typedCount > most) {
    TkMessageBox("Hinweis", "Anzahl muss 1.." + std::to_string(most) + " sein.");
    return false;
  }
  if (RefuseNumber(TkGetText(ReadAddressField), "Startadresse", 0, kHighestAddress)) return false;
  start = ParseU16(TkGetText(ReadAddressField));
  count = uint16_t(typedCount);
  return true;
}
