// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list.
#include <iterator>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "toolkit/toolkit.h"

namespace {
// The function codes of the entries of ReadTypeCombo, in order.
constexpr uint8_t kReadFunctions[] = {3, 4, 1, 2};

uint8_t ChosenReadFunction() {
  const int index = TkGetState(ReadTypeCombo);
  return index >= 0 && index < int(std::size(kReadFunctions)) ? kReadFunctions[index] : 4;
}
}  // namespace

void ReadCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint8_t function = ChosenReadFunction();
  const uint16_t start = ParseU16(TkGetText(ReadAddressField));
  const uint16_t count = ParseU16(TkGetText(ReadCountField));
  if (function == 1 || function == 2) {
    ReadBitBlock(function, start, count);
    return;
  }
  if (count == 0 || count > kMaxReadCount) {
    TkMessageBox("Hinweis", "Anzahl muss 1.." + std::to_string(kMaxReadCount) + " sein.");
    return;
  }

  std::vector<uint16_t> values;
  const int result = ReadRegisters(function, start, count, values, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(BlockSummary(function == 3 ? "FC03" : "FC04", count, start));
  LogRegisterLines(start, values, count);

  FillResultList(start, values, count);
}
