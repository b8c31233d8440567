// The write commands: one register with function 06, a list with function 16.
#include "app/toolkit/ids.h"
#include "app/toolkit/toolkit.h"
#include "commands/activity_log.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/port_connection.h"

namespace {
constexpr int kAnswerLength = 8;

// A register is written only with what the operator plainly typed: a whole
// number in range. The lenient parse would write "70000" as 4464 and "abc"
// as 0. A negative value goes out as its two's complement (-1 as FFFF).
constexpr int64_t kLowestValue = -32768;
constexpr int64_t kHighestValue = 65535;
constexpr int64_t kHighestAddress = 65535;

bool WholeNumberIn(const std::string& text, int64_t lowest, int64_t highest) {
  int64_t value;
  return ParseWholeNumber(text, value) && value >= lowest && value <= highest;
}

// Shows the note for the field and returns true when its text is no address.
bool RefuseAddress(int field, const char* name) {
  if (WholeNumberIn(TkGetText(field), 0, kHighestAddress)) return false;
  TkMessageBox("Hinweis", std::string(name) + " muss eine Zahl von 0 bis 65535 sein.");
  return true;
}

// The value list's pieces, counted as ParseValueList counts them.
bool RefuseValueList(const std::string& text) {
  int position = 0;
  for (const std::string& piece : SplitValueList(text)) {
    if (piece.empty()) continue;
    ++position;
    if (WholeNumberIn(piece, kLowestValue, kHighestValue)) continue;
    TkMessageBox("Hinweis", "Wert Nr. " + std::to_string(position) +
                                " muss eine Zahl von -32768 bis 65535 sein.");
    return true;
  }
  return false;
}

}  // namespace

void WriteSingleCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseAddress(SingleAddressField, "Adresse")) return;
  if (!WholeNumberIn(TkGetText(SingleValueField), kLowestValue, kHighestValue)) {
    TkMessageBox("Hinweis", "Wert muss eine Zahl von -32768 bis 65535 sein.");
    return;
  }
  const uint16_t address = ParseU16(TkGetText(SingleAddressField));
  const uint16_t value = ParseU16(TkGetText(SingleValueField));
  LogFrame("TX", TxFrame, BuildWriteSingleRequest(TxFrame, LinkSettings.slaveId, address, value));
  ShowLogNow();

  const int result = WriteSingleRegister(address, value);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, kAnswerLength);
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
    TkMessageBox("Hinweis", "Anzahl Werte muss 1..123 sein.");
    return;
  }
  if (RefuseAddress(MultiAddressField, "Startadresse") || RefuseValueList(text)) return;
  const int n = int(count);
  LogFrame("TX", TxFrame,
           BuildWriteMultipleRequest(TxFrame, LinkSettings.slaveId, start, values.data(), n));
  ShowLogNow();

  const int result = WriteMultipleRegisters(start, values, n);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, kAnswerLength);
  LogLine(BlockSummary("FC16", n, start));
  LogRegisterLines(start, values, n);
}
