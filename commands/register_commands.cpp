// The register lines, summaries and failure report that the read and write
// commands share.
#include "commands/register_commands.h"

#include <cstdio>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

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

void FillResultList(uint16_t start, const std::vector<uint16_t>& values, int count) {
  TkClearItems(ResultList);
  for (int i = 0; i < count; ++i) {
    const uint16_t address = uint16_t(start + i);
    const uint16_t value = values[size_t(i)];
    TkAddItem(ResultList, "0x" + Hex4(address) + "\n" + std::to_string(address) + "\n$" +
                              Hex4(value) + "\n" + std::to_string(value));
  }
}

void LogRequest(int64_t length) {
  LogFrame("TX", TxFrame, length);
  ShowLogNow();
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
