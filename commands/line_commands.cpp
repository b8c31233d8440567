// The serial line's functions, the file records, the FIFO queue and the
// operator's own request: the fields read and checked, the transaction,
// its answer decoded into the log or its failure reported.
#include "commands/line_commands.h"

#include <algorithm>
#include <vector>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/value_formats.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

const DiagnosticChoice kDiagnosticChoices[14] = {
    {0x00, DiagnosticUse::kEcho, "00 Daten zurückgeben", ""},
    {0x01, DiagnosticUse::kRestart, "01 Kommunikation neu starten", ""},
    {0x01, DiagnosticUse::kRestartLog, "01 Neu starten, Ereignisprotokoll löschen", ""},
    {0x02, DiagnosticUse::kRegister, "02 Diagnoseregister lesen", ""},
    {0x04, DiagnosticUse::kListenOnly, "04 Nur-Hören-Modus erzwingen", ""},
    {0x0A, DiagnosticUse::kClear, "0A Zähler und Diagnoseregister löschen", ""},
    {0x0B, DiagnosticUse::kCounter, "0B Busnachrichten", "Busnachrichten"},
    {0x0C, DiagnosticUse::kCounter, "0C CRC-Fehler am Bus", "CRC-Fehler am Bus"},
    {0x0D, DiagnosticUse::kCounter, "0D Ausnahmeantworten", "Ausnahmeantworten"},
    {0x0E, DiagnosticUse::kCounter, "0E Nachrichten an den Slave", "Nachrichten an den Slave"},
    {0x0F, DiagnosticUse::kCounter, "0F Ohne Antwort", "Ohne Antwort"},
    {0x10, DiagnosticUse::kCounter, "10 Negativquittungen", "Negativquittungen"},
    {0x11, DiagnosticUse::kCounter, "11 Besetztmeldungen", "Besetztmeldungen"},
    {0x12, DiagnosticUse::kCounter, "12 Überläufe", "Überläufe"},
};

namespace {

// What every command here does first: a port, the settings of the top row,
// and a slave to ask, as no slave answers a broadcast. False when refused.
bool ReadyToAsk() {
  if (RefuseWithoutPort()) return false;
  RefreshLinkSettings();
  return !RefuseBroadcast();
}

// The answer's line and summary after a success; the failure's report
// otherwise. True on success.
bool Answered(int result) {
  if (result < 0) {
    ReportFailure(result);
    return false;
  }
  LogFrame("RX", RxFrame, RxLength);
  return true;
}

// A status word as the serial line's functions report it: FFFF while the
// device still works on an earlier command.
std::string StatusText(uint16_t status) {
  return "Status $" + Hex4(status) +
         (status == 0xFFFF ? " (beschäftigt)"
          : status == 0    ? " (bereit)"
                           : "");
}

// "$0DFE (3582), $0020 (32)", eight values a line after the first text.
void LogValuesAfter(const std::string& head, const std::vector<uint16_t>& values) {
  constexpr size_t kPerLine = 8;
  std::string line = head;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && i % kPerLine == 0) {
      LogLine(line + ",");
      line = "      ";
    } else if (i > 0) {
      line += ", ";
    }
    line += ValueText(values[i]);
  }
  LogLine(line);
}

// ---------------------------------------------------------------------------
// The fields of the file records: each a number or a list of numbers

// The numbers of a field, each from lowest to highest: false after the note.
bool TakeNumbers(int field, const char* name, int64_t lowest, int64_t highest,
                 std::vector<uint16_t>& numbers) {
  numbers.clear();
  const std::string text = TkGetText(field);
  for (const std::string& piece : SplitValueList(text)) {
    if (piece.empty()) continue;
    if (RefuseNumber(piece, name, lowest, highest)) return false;
    numbers.push_back(ParseU16(piece));
  }
  if (numbers.empty()) {
    TkMessageBox("Hinweis", std::string("Bitte ") + name + " angeben.");
    return false;
  }
  return true;
}

// The file records that the fields name: files, records and lengths each
// one value for all, or one per record, as many in each field that has
// more. lengths empty stands for one record of every value written.
bool TakeRecords(const std::vector<uint16_t>& files, const std::vector<uint16_t>& records,
                 const std::vector<uint16_t>& lengths, std::vector<FileRecordRef>& refs) {
  const size_t n = std::max({files.size(), records.size(), lengths.size()});
  for (size_t size : {files.size(), records.size(), lengths.size()}) {
    if (size > 1 && size != n) {
      TkMessageBox("Hinweis",
                   "Datei, Datensatz und Länge nennen je einen Wert für alle Datensätze oder "
                   "gleich viele (hier " +
                       std::to_string(files.size()) + ", " + std::to_string(records.size()) +
                       " und " + std::to_string(lengths.size()) + ").");
      return false;
    }
  }
  if (n > size_t(kMaxFileSubRequests)) {
    TkMessageBox("Hinweis", "Höchstens " + std::to_string(kMaxFileSubRequests) +
                                " Datensätze in einer Anfrage.");
    return false;
  }
  refs.clear();
  auto at = [](const std::vector<uint16_t>& list, size_t i) {
    return list.size() == 1 ? list[0] : list[i];
  };
  for (size_t i = 0; i < n; ++i) refs.push_back({at(files, i), at(records, i), at(lengths, i)});
  return true;
}

void LogRecord(const FileRecordRef& ref, const std::vector<uint16_t>& values) {
  LogValuesAfter("    Datei " + std::to_string(ref.file) + ", Datensatz " +
                     std::to_string(ref.record) + " (" + std::to_string(ref.length) +
                     " Register): ",
                 values);
}

std::string RecordsText(size_t n) {
  return std::to_string(n) + (n == 1 ? " Datensatz" : " Datensätze");
}

}  // namespace

// ---------------------------------------------------------------------------
// 07, 11, 12

void ExceptionStatusCommand() {
  if (!ReadyToAsk()) return;
  uint8_t status = 0;
  if (!Answered(ReadExceptionStatus(status, LogRequest))) return;
  LogLine("OK: FC07 \u2013 Ausnahmestatus $" + Hex4(status).substr(2));
  std::string bits = "   ";
  for (int bit = 0; bit < 8; ++bit) {
    bits += " Bit " + std::to_string(bit) + " = " + std::to_string(status >> bit & 1) +
            (bit < 7 ? "," : "");
  }
  LogLine(bits);
}

void EventCounterCommand() {
  if (!ReadyToAsk()) return;
  uint16_t status = 0, count = 0;
  if (!Answered(GetCommEventCounter(status, count, LogRequest))) return;
  LogLine("OK: FC11 \u2013 " + StatusText(status) + ", Ereigniszähler " + std::to_string(count));
}

void EventLogCommand() {
  if (!ReadyToAsk()) return;
  CommEventLog log;
  const int result = GetCommEventLog(log, LogRequest);
  if (!Answered(result)) return;
  LogLine("OK: FC12 \u2013 " + StatusText(log.status) + ", Ereigniszähler " +
          std::to_string(log.eventCount) + ", Nachrichten " + std::to_string(log.messageCount) +
          ", " + std::to_string(result) + (result == 1 ? " Ereignis" : " Ereignisse"));
  // The newest event comes first.
  for (size_t i = 0; i < log.events.size(); ++i) {
    LogLine("    Ereignis " + std::to_string(i + 1) + ": $" + Hex4(log.events[i]).substr(2) +
            " \u2013 " + CommEventText(log.events[i]));
  }
}

// ---------------------------------------------------------------------------
// 08

void DiagnosticCommand() {
  const int index = TkGetState(DiagnosticSubCombo);
  if (index < 0 || index >= int(std::size(kDiagnosticChoices))) return;
  const DiagnosticChoice& choice = kDiagnosticChoices[index];
  if (choice.use == DiagnosticUse::kEcho &&
      RefuseNumber(TkGetText(DiagnosticDataField), "Daten", 0, 65535)) {
    return;
  }
  if (!ReadyToAsk()) return;
  if (choice.use == DiagnosticUse::kListenOnly &&
      !TkAskYesNo("Nur-Hören-Modus",
                  "Slave " + std::to_string(LinkSettings.slaveId) +
                      " beantwortet danach keine Anfrage mehr, bis er mit \u201E01 Kommunikation "
                      "neu starten\u201C neu startet oder aus- und eingeschaltet wird. Senden?")) {
    return;
  }
  const uint16_t data =
      choice.use == DiagnosticUse::kEcho ? ParseU16(TkGetText(DiagnosticDataField)) : 0;
  uint16_t word = 0;
  int result;
  switch (choice.use) {
    case DiagnosticUse::kRestart:
    case DiagnosticUse::kRestartLog:
      result = RestartCommunications(choice.use == DiagnosticUse::kRestartLog, LogRequest);
      break;
    case DiagnosticUse::kListenOnly:
      result = ForceListenOnly(LogRequest);
      break;
    default:
      result = Diagnostic(choice.subFunction, data, word, LogRequest);
      break;
  }
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  const std::string head = "OK: FC08 \u2013 ";
  if (choice.use == DiagnosticUse::kListenOnly) {
    LogLine(head + "Nur-Hören-Modus erzwungen, keine Antwort erwartet");
    if (RxLength > 0) {
      LogLine("    Unerwartete Antwort, nicht gewertet " + FrameText(RxFrame, RxLength, false));
    }
    return;
  }
  LogFrame("RX", RxFrame, RxLength);
  switch (choice.use) {
    case DiagnosticUse::kListenOnly:
      return;
    case DiagnosticUse::kEcho:
      LogLine(head + "Daten zurückgegeben: " + ValueText(word));
      return;
    case DiagnosticUse::kRestart:
    case DiagnosticUse::kRestartLog:
      LogLine(head + "Kommunikation neu gestartet" +
              (choice.use == DiagnosticUse::kRestartLog ? ", Ereignisprotokoll gelöscht" : ""));
      return;
    case DiagnosticUse::kRegister:
      LogLine(head + "Diagnoseregister " + ValueText(word) + " = " + BinaryText(word));
      return;
    case DiagnosticUse::kClear:
      LogLine(head + "Zähler und Diagnoseregister gelöscht");
      return;
    case DiagnosticUse::kCounter:
      LogLine(head + choice.name + ": " + std::to_string(word));
      return;
  }
}

// ---------------------------------------------------------------------------
// A request of the operator's own

void OwnRequestCommand() {
  std::vector<uint8_t> pdu;
  const std::string text = TkGetText(OwnPduField);
  if (!ParseHexBytes(text, pdu) || pdu.empty()) {
    TkMessageBox(
        "Hinweis",
        "PDU (hex): Funktionscode und Daten als Hex-Bytes angeben, z. B. \u201E41 00 01\u201C.");
    return;
  }
  if (pdu.size() > size_t(kMaxPduLength) || pdu[0] == 0 || pdu[0] > 127) {
    TkMessageBox("Hinweis",
                 "Die PDU hat " + std::to_string(pdu.size()) + " Bytes und den Funktionscode " +
                     std::to_string(pdu[0]) +
                     ": erlaubt sind 1 bis 253 Bytes und ein Funktionscode von 1 bis 127.");
    return;
  }
  if (!ReadyToAsk()) return;
  const int result = OwnRequest(pdu, LogRequest);
  if (!Answered(result)) return;
  // Slave id and function before the data, the CRC or no tail after it.
  const int64_t head = FrameHead(TxFraming) + 2;
  const int64_t data = result - head - FrameTail(TxFraming);
  LogLine("OK: Eigene Anfrage " + FunctionText(pdu[0]) + " \u2013 Antwort mit " +
          std::to_string(data) + " Datenbytes" +
          (data > 0 ? ": " + HexBytes(AnswerBytes() + head, data) : std::string()));
}

// ---------------------------------------------------------------------------
// 20, 21, 24

void ReadFileCommand() {
  std::vector<uint16_t> files, records, lengths;
  std::vector<FileRecordRef> refs;
  if (!TakeNumbers(ReadFileNumberField, "Datei", 1, 65535, files) ||
      !TakeNumbers(ReadFileRecordField, "Datensatz", 0, kMaxFileRecordNumber, records) ||
      !TakeNumbers(ReadFileLengthField, "Länge", 1, (kMaxFileBytes - 2) / 2, lengths) ||
      !TakeRecords(files, records, lengths, refs)) {
    return;
  }
  if (ReadFileAnswerBytes(refs.data(), int(refs.size())) > kMaxFileBytes) {
    TkMessageBox("Hinweis", "Die Datensätze passen nicht in eine Antwort: zusammen höchstens " +
                                std::to_string(kMaxFileBytes) +
                                " Bytes, 2 je Datensatz und 2 je Register.");
    return;
  }
  if (!ReadyToAsk()) return;
  std::vector<std::vector<uint16_t>> read;
  const int result = ReadFileRecords(refs, read, LogRequest);
  if (!Answered(result)) return;
  LogLine("OK: FC20 \u2013 " + RecordsText(read.size()) + " gelesen");
  for (size_t i = 0; i < refs.size(); ++i) LogRecord(refs[i], read[i]);
}

void WriteFileCommand() {
  std::vector<uint16_t> files, records, lengths, values;
  std::vector<FileRecordRef> refs;
  const std::string typed = TkGetText(WriteFileValuesField);
  if (typed.find_first_not_of(' ') == std::string::npos) {
    TkMessageBox("Hinweis", "Bitte Werte angeben (z. B. 10,20,30).");
    return;
  }
  if (!TakeNumbers(WriteFileNumberField, "Datei", 1, 65535, files) ||
      !TakeNumbers(WriteFileRecordField, "Datensatz", 0, kMaxFileRecordNumber, records) ||
      RefuseList(typed, [](const std::string& piece, int position) {
        return RefuseNumber(piece, "Wert Nr. " + std::to_string(position), -32768, 65535);
      })) {
    return;
  }
  values.resize(size_t(ParseValueList(typed, values)));
  // Without a length the values are one record each for the files and records
  // named, split evenly.
  const std::string lengthText = TkGetText(WriteFileLengthField);
  if (lengthText.find_first_not_of(' ') == std::string::npos) {
    const size_t n = std::max(files.size(), records.size());
    if (values.size() % n != 0) {
      TkMessageBox("Hinweis", std::to_string(values.size()) +
                                  " Werte lassen sich nicht gleich auf " + RecordsText(n) +
                                  " verteilen: bitte Länge angeben.");
      return;
    }
    lengths = {uint16_t(values.size() / n)};
  } else if (!TakeNumbers(WriteFileLengthField, "Länge", 1, (kMaxFileBytes - 7) / 2, lengths)) {
    return;
  }
  if (!TakeRecords(files, records, lengths, refs)) return;
  size_t registers = 0;
  for (const FileRecordRef& ref : refs) registers += ref.length;
  if (registers != values.size()) {
    TkMessageBox("Hinweis", "Die Längen ergeben " + std::to_string(registers) + " Register, " +
                                std::to_string(values.size()) + " Werte sind angegeben.");
    return;
  }
  if (7 * refs.size() + 2 * registers > size_t(kMaxFileBytes)) {
    TkMessageBox("Hinweis", "Die Datensätze passen nicht in eine Anfrage: zusammen höchstens " +
                                std::to_string(kMaxFileBytes) +
                                " Bytes, 7 je Datensatz und 2 je Register.");
    return;
  }
  if (!ReadyToAsk()) return;
  const int result = WriteFileRecords(refs, values, LogRequest);
  if (!Answered(result)) return;
  LogLine("OK: FC21 \u2013 " + RecordsText(refs.size()) + " geschrieben");
  size_t at = 0;
  for (const FileRecordRef& ref : refs) {
    LogRecord(ref, std::vector<uint16_t>(values.begin() + long(at),
                                         values.begin() + long(at + ref.length)));
    at += ref.length;
  }
}

void ReadFifoCommand() {
  if (RefuseNumber(TkGetText(FifoAddressField), "FIFO-Adresse", 0, kHighestAddress)) return;
  if (!ReadyToAsk()) return;
  const uint16_t address = ParseU16(TkGetText(FifoAddressField));
  std::vector<uint16_t> queue;
  const int result = ReadFifoQueue(address, queue, LogRequest);
  if (!Answered(result)) return;
  LogLine("OK: FC24 \u2013 FIFO " + AddressText(address) + ": " + std::to_string(result) +
          (result == 1 ? " Wert" : " Werte"));
  if (!queue.empty()) LogValuesAfter("    ", queue);
}
