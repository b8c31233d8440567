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
}  // namespace

void WriteSingleCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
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
