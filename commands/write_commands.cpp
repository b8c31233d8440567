// The write commands: one register with function 06, a list with function
// 16, and the body of every list write.
#include "commands/write_commands.h"

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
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

bool RefuseRegisterValue(const std::string& piece, int position) {
  return RefuseNumber(piece, "Wert Nr. " + std::to_string(position), kLowestValue, kHighestValue);
}

constexpr ListWrite kRegisterList = {
    .addressField = MultiAddressField,
    .valuesField = MultiValuesField,
    .example = "10,20,30",
    .most = kMaxWriteCount,
    .refusePiece = RefuseRegisterValue,
    .write = [](uint16_t start, const std::vector<uint16_t>& values,
                int count) { return WriteMultipleRegisters(start, values, count, LogRequest); },
    .label = "FC16",
    .unit = "Register",
    .bits = false,
};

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

void WriteListCommand(const ListWrite& list) {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint16_t start = ParseU16(TkGetText(list.addressField));
  const std::string text = TkGetText(list.valuesField);
  if (text.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", std::string("Bitte Werte angeben (z. B. ") + list.example + ").");
    return;
  }
  std::vector<uint16_t> values;
  const int64_t count = ParseValueList(text, values);
  if (count < 1 || count > list.most) {
    TkMessageBox("Hinweis", "Anzahl Werte muss 1.." + std::to_string(list.most) + " sein.");
    return;
  }
  if (RefuseNumber(TkGetText(list.addressField), "Startadresse", 0, kHighestAddress) ||
      RefuseList(text, list.refusePiece)) {
    return;
  }
  const int n = int(count);
  const int result = list.write(start, values, n);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(BlockSummary(list.label, n, start, list.unit));
  LogValueLines(start, values, n, list.bits);
}

void WriteMultiCommand() {
  WriteListCommand(kRegisterList);
}
