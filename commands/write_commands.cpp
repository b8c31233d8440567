// The write commands: one register with function 06, a list with function
// 16, and the body of every list write; the masked write (22) and the
// read/write (23).
#include "commands/write_commands.h"

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/result_list.h"
#include "commands/value_formats.h"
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
    .formatCombo = WriteFormatCombo,
};

// The values typed in a list field, one register or bit each, as refusePiece
// takes them, at most `most`: false after the note that refuses them. The
// start address in addressField is judged between the count and the values.
bool TakeList(const std::string& text, const char* example, int most,
              bool (*refusePiece)(const std::string& piece, int position), int addressField,
              const std::string& addressName, std::vector<uint16_t>& values) {
  if (text.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", std::string("Bitte Werte angeben (z. B. ") + example + ").");
    return false;
  }
  const int64_t count = ParseValueList(text, values);
  if (count < 1 || count > most) {
    TkMessageBox("Hinweis", "Anzahl Werte muss 1.." + std::to_string(most) + " sein.");
    return false;
  }
  if (RefuseNumber(TkGetText(addressField), addressName, 0, kHighestAddress) ||
      RefuseList(text, refusePiece)) {
    return false;
  }
  values.resize(size_t(count));
  return true;
}

// The same in a typed format, each value in its registers in its byte
// order; too many values are named by the first that no longer fits.
bool TakeTypedList(const ListWrite& list, const std::string& text, ValueFormat format,
                   std::vector<uint16_t>& registers) {
  if (text.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", std::string("Bitte Werte angeben (z. B. ") + list.example + ").");
    return false;
  }
  const std::vector<std::string> pieces = SplitWideValueList(text);
  const int width = FormatRegisters(format);
  if (pieces.empty()) {
    TkMessageBox("Hinweis", "Anzahl Werte muss 1.." + std::to_string(list.most / width) + " sein.");
    return false;
  }
  if (RefuseNumber(TkGetText(list.addressField), "Startadresse", 0, kHighestAddress)) return false;
  const int refused = EncodeTypedValues(pieces, format, list.most, registers);
  if (refused == 0) return true;
  const std::string value = "Wert " + std::to_string(refused) + " (\u201E" +
                            pieces[size_t(refused - 1)] + "\u201C) passt nicht ";
  const bool fits = int64_t(refused) * width <= list.most;
  TkMessageBox("Hinweis", value + (fits ? "in " + FormatKind(format) + "."
                                        : "mehr in eine Anfrage (höchstens " +
                                              std::to_string(list.most) + " Register)."));
  return false;
}

// The same for a text: the whole field as typed, two characters a register.
bool TakeText(const ListWrite& list, const std::string& text, ValueFormat format,
              std::vector<uint16_t>& registers) {
  if (text.empty()) {
    TkMessageBox("Hinweis", "Bitte einen Text angeben.");
    return false;
  }
  if (RefuseNumber(TkGetText(list.addressField), "Startadresse", 0, kHighestAddress)) return false;
  if (const std::string note = EncodeText(text, format, list.most, registers); !note.empty()) {
    TkMessageBox("Hinweis", note + ".");
    return false;
  }
  return true;
}

// "    Werte: 3,5; -1250; 7 (32 Bit Gleitkomma, ABCD)": the values written
// as the "Wert" column shows them; nothing in the raw format.
void LogTypedValues(ValueFormat format, const std::vector<uint16_t>& registers) {
  const std::vector<std::string> cells = FormatValues(format, registers, int(registers.size()));
  if (cells.empty()) return;
  std::string line = "    Werte: ";
  bool first = true;
  for (const std::string& cell : cells) {
    if (cell.empty()) continue;
    line += (first ? "" : "; ") + cell;
    first = false;
  }
  LogLine(line + " (" + FormatLogName(format) + ")");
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
  if (LogBroadcast("FC06")) {
    LogLine("    " + RegisterWritten(address, value));
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(RegisterWriteSummary(address, value));
}

void WriteListCommand(const ListWrite& list) {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint16_t start = ParseU16(TkGetText(list.addressField));
  const std::string text = TkGetText(list.valuesField);
  const ValueFormat format =
      list.formatCombo ? WriteFormatAt(TkGetState(list.formatCombo)) : ValueFormat::HexDecimal;
  std::vector<uint16_t> values;
  const bool taken = IsTextFormat(format) ? TakeText(list, text, format, values)
                     : IsTypedListFormat(format)
                         ? TakeTypedList(list, text, format, values)
                         : TakeList(text, list.example, list.most, list.refusePiece,
                                    list.addressField, "Startadresse", values);
  if (!taken) return;
  const int n = int(values.size());
  const int result = list.write(start, values, n);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  if (!LogBroadcast(list.label)) {
    LogFrame("RX", RxFrame, RxLength);
    LogLine(BlockSummary(list.label, n, start, list.unit));
  }
  LogValueLines(start, values, n, list.bits);
  LogTypedValues(format, values);
}

void WriteMultiCommand() {
  WriteListCommand(kRegisterList);
}

void MaskWriteCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseNumber(TkGetText(MaskAddressField), "Adresse", 0, kHighestAddress) ||
      RefuseNumber(TkGetText(AndMaskField), "UND-Maske", kLowestValue, kHighestValue) ||
      RefuseNumber(TkGetText(OrMaskField), "ODER-Maske", kLowestValue, kHighestValue)) {
    return;
  }
  const uint16_t address = ParseU16(TkGetText(MaskAddressField));
  const uint16_t andMask = ParseU16(TkGetText(AndMaskField));
  const uint16_t orMask = ParseU16(TkGetText(OrMaskField));
  const int result = MaskWriteRegister(address, andMask, orMask, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  const std::string masks = MaskWritten(address, andMask, orMask);
  if (LogBroadcast("FC22")) {
    LogLine("    " + masks);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine("OK: FC22 \u2013 " + masks);
}

void ReadWriteCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseBroadcast()) return;
  if (RefuseNumber(TkGetText(RwReadAddressField), "Lese-Start", 0, kHighestAddress) ||
      RefuseNumber(TkGetText(RwReadCountField), "Anzahl", 1, kMaxReadCount)) {
    return;
  }
  std::vector<uint16_t> written;
  if (!TakeList(TkGetText(RwWriteValuesField), kRegisterList.example, kMaxReadWriteWriteCount,
                RefuseRegisterValue, RwWriteAddressField, "Schreib-Start", written)) {
    return;
  }
  const uint16_t readStart = ParseU16(TkGetText(RwReadAddressField));
  const uint16_t count = ParseU16(TkGetText(RwReadCountField));
  const uint16_t writeStart = ParseU16(TkGetText(RwWriteAddressField));
  const int n = int(written.size());
  std::vector<uint16_t> values;
  const int result =
      ReadWriteRegisters(readStart, count, writeStart, written, n, values, LogRequest);
  if (result < 0) {
    ShowResultsAsOld();
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine("OK: FC23 \u2013 " + std::to_string(n) + " Register geschrieben ab " +
          AddressText(writeStart) + ", " + std::to_string(count) + " gelesen ab " +
          AddressText(readStart));
  LogValueLines(readStart, values, count, false);
  ShowResults(readStart, values, count, false, false);
}
