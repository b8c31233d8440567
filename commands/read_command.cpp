// The read command: holding or input registers into the log and the result list.
#include <cstdio>

#include "app/ids.h"
#include "app/toolkit.h"
#include "commands/activity_log.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/port_connection.h"

namespace {
constexpr int kEntriesPerLine = 6;

// Four upper-case hexadecimal digits with leading zeros.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", unsigned(value));
  return text;
}
}  // namespace

std::string AddressText(uint16_t address) {
  return "0x" + Hex4(address) + " (" + std::to_string(address) + ")";
}

std::string ValueText(uint16_t value) {
  return "$" + Hex4(value) + " (" + std::to_string(value) + ")";
}

std::string BlockSummary(const char* function, int count, uint16_t start) {
  return std::string("OK: ") + function + " \u2013 " + std::to_string(count) + " Register ab " +
         AddressText(start);
}

void LogRegisterLines(uint16_t start, const std::vector<uint16_t>& values, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    line += i % kEntriesPerLine == 0 ? "    " : ", ";
    line += AddressText(uint16_t(start + i)) + " = " + ValueText(values[size_t(i)]);
    if (i % kEntriesPerLine == kEntriesPerLine - 1 || i == count - 1) {
      LogLine(line);
      line.clear();
    }
  }
}

void ReportFailure(int code) {
  const std::string text = ResultText(code);
  LogLine("! " + text);
  TkMessageBox("Fehler", text);
}

bool RefuseWithoutPort() {
  if (PortIsOpen()) return false;
  TkMessageBox("Hinweis", "Bitte zuerst den Port öffnen.");
  return true;
}

void ReadCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint8_t function = TkGetState(ReadTypeCombo) == 0 ? 3 : 4;
  const uint16_t start = ParseU16(TkGetText(ReadAddressField));
  const uint16_t count = ParseU16(TkGetText(ReadCountField));
  if (count == 0 || count > kMaxReadCount) {
    TkMessageBox("Hinweis", "Anzahl muss 1..125 sein.");
    return;
  }
  LogFrame("TX", TxFrame, BuildReadRequest(TxFrame, LinkSettings.slaveId, function, start, count));

  std::vector<uint16_t> values;
  const int result = ReadRegisters(function, start, count, values);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, ReadResponseLength(count));
  LogLine(BlockSummary(function == 3 ? "FC03" : "FC04", count, start));
  LogRegisterLines(start, values, count);

  TkClearItems(ResultList);
  for (int i = 0; i < count; ++i) {
    const uint16_t address = uint16_t(start + i);
    const uint16_t value = values[size_t(i)];
    TkAddItem(ResultList, "0x" + Hex4(address) + "\n" + std::to_string(address) + "\n$" +
                              Hex4(value) + "\n" + std::to_string(value));
  }
}
