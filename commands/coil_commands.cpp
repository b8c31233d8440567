// The coil writes: one coil with function 05, a list of coils with function 15.
#include "commands/coil_commands.h"

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/value_parsing.h"
#include "commands/write_commands.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "toolkit/toolkit.h"

namespace {

// Returns true once it has shown its note, so the caller only has to stop. The parse comes first
// in the condition because bit has no value until it succeeds. When RefuseList calls this,
// position starts at 1 and skips empty pieces.
bool RefuseBit(const std::string& piece, int position) {
  int64_t bit;
  if (ParseWholeNumber(piece, bit) && (bit == 0 || bit == 1)) return false;
  TkMessageBox("Hinweis", "Wert Nr. " + std::to_string(position) + " muss 0 oder 1 sein.");
  return true;
}

constexpr ListWrite kCoilList = {
    .addressField = MultiCoilAddressField,
    .valuesField = MultiCoilValuesField,
    .example = "1,0,1",
    .most = kMaxWriteBits,
    .refusePiece = RefuseBit,
    .write =
        [](uint16_t start, const std::vector<uint16_t>& values, int count) {
          // Narrowing to bytes loses nothing for the 0 and 1 that RefuseBit lets through; values
          // must hold at least count entries.
          const std::vector<uint8_t> bits(values.begin(), values.begin() + count);
          return WriteMultipleCoils(start, bits, count, LogRequest);
        },
    .label = "FC15",
    .unit = "Coils",
    .bits = true,
};

}  // namespace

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
  if (LogBroadcast("FC05")) {
    LogLine("    " + CoilWritten(address, on));
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  LogLine(CoilWriteSummary(address, on));
}

void WriteMultiCoilCommand() {
  WriteListCommand(kCoilList);
}
