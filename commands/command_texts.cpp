// The texts, log lines, failure report and refusals that the read and write
// commands share.
#include "commands/command_texts.h"

#include <algorithm>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

namespace {
constexpr int kEntriesPerLine = 6;
constexpr int kBitsPerLine = 16;
}  // namespace

// The prefix appended to, not added: g++ 12 warns (-Wrestrict) of an
// overlap in the insert that a literal + a string inlines.
std::string AddressText(uint16_t address) {
  return std::string("0x").append(Hex4(address)) + " (" + std::to_string(address) + ")";
}

std::string ValueText(uint16_t value) {
  return std::string("$").append(Hex4(value)) + " (" + std::to_string(value) + ")";
}

std::string BlockSummary(const char* function, int count, uint16_t start, const char* unit) {
  return std::string("OK: ") + function + " \u2013 " + std::to_string(count) + " " + unit + " ab " +
         AddressText(start);
}

std::string RegisterWritten(uint16_t address, uint16_t value) {
  return "Reg " + AddressText(address) + " := " + ValueText(value);
}

std::string CoilWritten(uint16_t address, bool on) {
  return "Coil " + AddressText(address) + (on ? " := EIN" : " := AUS");
}

std::string MaskWritten(uint16_t address, uint16_t andMask, uint16_t orMask) {
  return "Reg " + AddressText(address) + " UND $" + Hex4(andMask) + " ODER $" + Hex4(orMask);
}

std::string RegisterWriteSummary(uint16_t address, uint16_t value) {
  return "OK: FC06 \u2013 " + RegisterWritten(address, value);
}

std::string CoilWriteSummary(uint16_t address, bool on) {
  return "OK: FC05 \u2013 " + CoilWritten(address, on);
}

int ValuesPerLine(bool bits) {
  return bits ? kBitsPerLine : kEntriesPerLine;
}

int ValueLineCount(int count, bool bits) {
  return (count + ValuesPerLine(bits) - 1) / ValuesPerLine(bits);
}

std::string ValueLine(uint16_t start, const uint16_t* values, int n, bool bits) {
  std::string line = "    ";
  for (int i = 0; i < n; ++i) {
    if (i > 0) line += ", ";
    line += AddressText(uint16_t(start + i)) + " = " +
            (bits ? std::to_string(values[i]) : ValueText(values[i]));
  }
  return line;
}

std::vector<std::string> ValueLines(uint16_t start, const std::vector<uint16_t>& values, int count,
                                    bool bits) {
  const int perLine = ValuesPerLine(bits);
  std::vector<std::string> lines;
  for (int first = 0; first < count; first += perLine) {
    lines.push_back(ValueLine(uint16_t(start + first), values.data() + first,
                              std::min(perLine, count - first), bits));
  }
  return lines;
}

void LogValueLines(uint16_t start, const std::vector<uint16_t>& values, int count, bool bits) {
  for (const std::string& line : ValueLines(start, values, count, bits)) LogLine(line);
}

void LogRequestLines(int64_t length) {
  LogFrame("TX", TxFrame, length);
  // Bytes that came before the request went: a late answer, or one that
  // went on past its end, never taken for this request's answer.
  if (!LastDiscarded.empty()) {
    LogLine("    Verworfen vor der Anfrage " +
            FrameBytes(LastDiscarded.data(), int64_t(LastDiscarded.size())));
  }
}

void LogRequest(int64_t length) {
  LogRequestLines(length);
  ShowLogNow();
}

static void LogHint(const std::string& hint) {
  LogLine("    Hinweis: " + hint);
}

bool LogFailure(int code, bool pointToCause) {
  LogLine("! " + ResultText(code));
  // Of a request that did not go out whole, the part that did.
  if (code == RequestNotSent) {
    LogLine("    Gesendet " +
            (LastSentBytes > 0 ? FrameBytes(TxFrame, LastSentBytes) : std::string("(0 B)")));
  }
  // The bytes that did come, exactly as many as the exchange placed in
  // RxFrame, and what they suggest.
  if (RxLength > 0) {
    LogLine("    Empfangen " + FrameBytes(RxFrame, RxLength));
    for (const std::string& hint : AnswerHints(code, TxFrame, TxLength, RxFrame, RxLength)) {
      LogHint(hint);
    }
  }
  const std::string hint = pointToCause ? NoAnswerHint(code, RxLength) : std::string();
  if (!hint.empty()) LogHint(hint);
  return !hint.empty();
}

// An MBAP answer told by its transaction id; an RTU datagram, which has
// none, by its bytes.
static void LogLateAnswer(const uint8_t* frame, int64_t n) {
  if (TxFraming == Framing::kMbap && n >= 2) {
    LogLine("    Verspätete Antwort verworfen (Transaktion " + std::to_string(GetU16(frame)) +
            ").");
  } else {
    LogLine("    Verworfen nach der Anfrage " + FrameBytes(frame, n));
  }
}

void LogLateAnswers() {
  OnLateAnswer = LogLateAnswer;
}

void ReportFailure(int code) {
  LogFailure(code, true);
  ShowFailure(code);
}

void ShowFailure(int code) {
  // A vanished adapter leaves a dead descriptor: it is let go before the box
  // shows, so that the status line says so and the adapter can be plugged
  // in and opened again while the box is open.
  if (MeansPortGone(code)) ClosePortCommand();
  TkMessageBox("Fehler", ResultText(code));
}

bool RefuseWithoutPort() {
  if (PortIsOpen()) return false;
  TkMessageBox("Hinweis", "Bitte zuerst den Port öffnen.");
  return true;
}

bool RefuseBroadcast() {
  if (LinkSettings.slaveId != kBroadcastId) return false;
  TkMessageBox("Hinweis",
               "Slave-ID 0 (Broadcast) gilt nur für Schreibbefehle: für diese Anfrage eine "
               "Slave-ID von 1 bis 247 wählen.");
  return true;
}

bool LogBroadcast(const std::string& function) {
  if (LinkSettings.slaveId != kBroadcastId) return false;
  LogLine("OK: " + function + " an alle Slaves (Broadcast), keine Antwort erwartet");
  // No slave answers a broadcast: whatever came is no answer to it.
  if (RxLength > 0) {
    LogLine("    Unerwartete Antwort auf den Broadcast, nicht gewertet " +
            FrameText(RxFrame, RxLength, false));
  }
  return true;
}

bool RefuseNumber(const std::string& text, const std::string& name, int64_t lowest,
                  int64_t highest) {
  int64_t number;
  if (ParseWholeNumber(text, number) && number >= lowest && number <= highest) return false;
  TkMessageBox("Hinweis", name + " muss eine Zahl von " + std::to_string(lowest) + " bis " +
                              std::to_string(highest) + " sein.");
  return true;
}

bool RefuseList(const std::string& text,
                bool (*refusePiece)(const std::string& piece, int position)) {
  int position = 0;
  for (const std::string& piece : SplitValueList(text)) {
    if (piece.empty()) continue;
    if (refusePiece(piece, ++position)) return true;
  }
  return false;
}
