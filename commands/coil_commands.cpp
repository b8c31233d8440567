// The bit commands: coils and discrete inputs read for the read command, one
// coil written with function 05, a list of coils with function 15.
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/read_outcome.h"
#include "commands/register_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "toolkit/toolkit.h"

namespace {

// Every value of the list, numbered as ParseValueList counts them, is a
// plain 0 or 1; otherwise shows the note on the first that is not and
// returns true.
bool RefuseBitList(const std::string& text) {
  int position = 0;
  for (const std::string& piece : SplitValueList(text)) {
    if (piece.empty()) continue;
    ++position;
    int64_t bit;
    if (!ParseWholeNumber(piece, bit) || (bit != 0 && bit != 1)) {
      TkMessageBox("Hinweis", "Wert Nr. " + std::to_string(position) + " muss 0 oder 1 sein.");
      return true;
    }
  }
  return false;
}

}  // namespace

void LogBitAnswer(uint8_t function, uint16_t start, const std::vector<uint8_t>& bits, int count) {
  LogFrame("RX", RxFrame, RxLength);
  LogLine(function == 1 ? BlockSummary("FC01", count, start, "Coils")
                        : BlockSummary("FC02", count, start, "Eingänge"));
  LogBitLines(start, bits, count);
}

void ReadBitBlock(uint8_t function, uint16_t start, uint16_t count) {
  std::vector<uint8_t> bits;
  const int result = ReadBits(function, start, count, bits, LogRequest);
  const ReadOutcome outcome =
      TakeOutcome(function, start, count, result, std::vector<uint16_t>(bits.begin(), bits.end()));
  if (result < 0) {
    NoteRead(outcome);
    ReportFailure(result);
    return;
  }
  LogBitAnswer(function, start, bits, count);
  FillResultListWithBits(start, bits, count);
  NoteRead(outcome);
}

void WriteSingleCoilCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseNumber(TkGetText(SingleCoilAddressField), "Adresse", 0, kHighestAddress)) return;
  const uint16_t address = ParseU16(TkGetText(SingleCoilAddressField));
  const bool on = TkGetState(SingleCoilValueCombo) == 1;
  const int result = WriteSingleCoil(address, on, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine("OK: FC05 \u2013 Coil " + AddressText(address) + (on ? " := EIN" : " := AUS"));
}

void WriteMultiCoilCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  const uint16_t start = ParseU16(TkGetText(MultiCoilAddressField));
  const std::string text = TkGetText(MultiCoilValuesField);
  if (text.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", "Bitte Werte angeben (z. B. 1,0,1).");
    return;
  }
  std::vector<uint16_t> values;
  const int64_t count = ParseValueList(text, values);
  if (count < 1 || count > kMaxWriteBits) {
    TkMessageBox("Hinweis", "Anzahl Werte muss 1.." + std::to_string(kMaxWriteBits) + " sein.");
    return;
  }
  if (RefuseNumber(TkGetText(MultiCoilAddressField), "Startadresse", 0, kHighestAddress) ||
      RefuseBitList(text)) {
    return;
  }
  const int n = int(count);
  const std::vector<uint8_t> bits(values.begin(), values.begin() + n);
  const int result = WriteMultipleCoils(start, bits, n, LogRequest);
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(BlockSummary("FC15", n, start, "Coils"));
  LogBitLines(start, bits, n);
}
