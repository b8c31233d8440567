// The write commands: one register with function 06, a list with function 16.
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "toolkit/toolkit.h"

namespace {
// A register is written only with what the operator plainly typed: a whole
// number in range. The lenient parse would write "70000" as 4464 and "abc"
// as 0. A negative value goes out as its two's complement (-1 as FFFF).
constexpr int64_t kLowestValue = -32768;
constexpr int64_t kHighestValue = 65535;

// The value list's pieces, numbered as ParseValueList counts them.
bool RefuseValueList(const std::string& text) {
  int position = 0;
  for (const std::string& piece : SplitValueList(text)) {
    if (piece.empty()) continue;
    ++position;
    if (RefuseNumber(piece, "Wert Nr. " + std::to_string(position), kLowestValue, kHighestValue)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void WriteSingleCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseNumber(TkGetText(SingleAddressField), "Adresse", 0, kHighestAddress) ||
      RefuseNumber(TkGetText(SingleValueField), "Wert", kLowestValue, kHighestValue)) {
    return;
  }
  const uint16_t address = ParseU16(TkGetText(SingleAddressField));
  const uint16_t value = ParseU16(TkGetText(SingleValueField));
  const int result = WriteSingleRegister(address, value, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine("OK: FC06 \u2013 Reg " + AddressText(address) + " := " + ValueText(value));
}

void WriteMultiCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint16_t start = ParseU16(TkGetText(MultiAddressField));
  const std::string text = TkGetText(MultiValuesField);
  if (text.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", "Bitte Werte angeben (z. B. 10,20,30).");
    return;
  }
  std::vector<uint16_t> values;
  const int64_t count = ParseValueList(text, values);
  if (count < 1 || count > kMaxWriteCount) {
    TkMessageBox("Hinweis", "Anzahl Werte muss 1.." + std::to_string(kMaxWriteCount) + " sein.");
    return;
  }
  if (RefuseNumber(TkGetText(MultiAddressField), "Startadresse", 0, kHighestAddress) ||
      RefuseValueList(text)) {
    return;
  }
  const int n = int(count);
  const int result = WriteMultipleRegisters(start, values, n, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(BlockSummary("FC16", n, start));
  LogRegisterLines(start, values, n);
}
