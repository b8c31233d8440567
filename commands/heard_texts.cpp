// The records, cells, log lines and counters of the transactions heard.
#include "commands/heard_texts.h"

#include <cstring>
#include <ctime>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/read_block.h"
#include "commands/value_formats.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"

namespace {

// ---------------------------------------------------------------------------
// The record: status, frame count, answer time, then per frame its kind,
// start, end and silence and its bytes after their count. Little-endian.

template <class T>
void Put(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

template <class T>
bool Take(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// ---------------------------------------------------------------------------
// Decoding

std::string FunctionLabel(uint8_t function) {
  const uint8_t plain = function & 0x7F;
  return FunctionText(plain) + (plain == 43 ? "/14" : "");
}

std::vector<uint16_t> Registers(const uint8_t* bytes, int count) {
  std::vector<uint16_t> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) values[size_t(i)] = GetU16(bytes + 2 * i);
  return values;
}

std::vector<uint16_t> Bits(const uint8_t* packed, int count) {
  std::vector<uint8_t> bits(static_cast<size_t>(count));
  UnpackBits(packed, count, bits.data());
  return {bits.begin(), bits.end()};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

const uint8_t* Bytes(const HeardFrameView& frame) {
  return reinterpret_cast<const uint8_t*>(frame.bytes.data());
}

// What a request asks, with the values it writes.
std::vector<std::string> RequestLines(const HeardFrameView& frame) {
  const uint8_t* b = Bytes(frame);
  const uint8_t function = b[1];
  const std::string head = (b[0] == 0 ? std::string("Anfrage an alle (Broadcast): ")
                                      : "Anfrage an Slave " + std::to_string(b[0]) + ": ") +
                           FunctionLabel(function) + " \u2013 ";
  const uint16_t address = frame.bytes.size() >= 6 ? GetU16(b + 2) : 0;
  const uint16_t value = frame.bytes.size() >= 6 ? GetU16(b + 4) : 0;
  std::vector<std::string> lines;
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
      lines.push_back(head + std::to_string(value) + " " + ReadUnit(function) + " ab " +
                      AddressText(address) + " lesen");
      break;
    case 5:
      lines.push_back(head + CoilWritten(address, value == 0xFF00));
      break;
    case 6:
      lines.push_back(head + RegisterWritten(address, value));
      break;
    case 15:
      lines.push_back(head + std::to_string(value) + " Coils ab " + AddressText(address) +
                      " schreiben");
      if (int(b[6]) >= BitBytes(value)) {
        Append(lines, ValueLines(address, Bits(b + 7, value), value, true));
      }
      break;
    case 16:
      lines.push_back(head + std::to_string(value) + " Register ab " + AddressText(address) +
                      " schreiben");
      if (int(b[6]) >= 2 * value) {
        Append(lines, ValueLines(address, Registers(b + 7, value), value, false));
      }
      break;
    case 8:
      lines.push_back(head + "Unterfunktion $" + Hex4(address) + ", Daten $" + Hex4(value));
      break;
    case 17:
      lines.push_back(head + "Kennung abfragen");
      break;
    case 22:
      lines.push_back(head + MaskWritten(address, value, GetU16(b + 6)));
      break;
    case 23: {
      const uint16_t writeAddress = GetU16(b + 6), writeCount = GetU16(b + 8);
      lines.push_back(head + std::to_string(writeCount) + " Register ab " +
                      AddressText(writeAddress) + " schreiben, " + std::to_string(value) +
                      " Register ab " + AddressText(address) + " lesen");
      if (int(b[10]) >= 2 * writeCount) {
        Append(lines, ValueLines(writeAddress, Registers(b + 11, writeCount), writeCount, false));
      }
      break;
    }
    case 43:
      lines.push_back(head + "Geräteidentifikation, Code " + std::to_string(b[3]) + " ab Objekt " +
                      std::to_string(b[4]));
      break;
    default:
      break;
  }
  return lines;
}

// What a normal answer says, read with the request it answers.
std::vector<std::string> AnswerLines(const HeardFrameView& request, const HeardFrameView& answer) {
  const uint8_t* q = Bytes(request);
  const uint8_t* a = Bytes(answer);
  const uint8_t function = a[1];
  const std::string head =
      "Antwort von Slave " + std::to_string(a[0]) + ": OK: " + FunctionLabel(function) + " \u2013 ";
  const bool addressed = request.bytes.size() >= 6;
  const uint16_t address = addressed ? GetU16(q + 2) : 0, count = addressed ? GetU16(q + 4) : 0;
  std::vector<std::string> lines;
  switch (function) {
    case 1:
    case 2:
      lines.push_back(
          BlockSummary(FunctionLabel(function).c_str(), count, address, ReadUnit(function)));
      lines.back().insert(0, "Antwort von Slave " + std::to_string(a[0]) + ": ");
      if (a[2] >= BitBytes(count))
        Append(lines, ValueLines(address, Bits(a + 3, count), count, true));
      break;
    case 3:
    case 4:
    case 23: {
      const int n = a[2] / 2;
      lines.push_back(BlockSummary(FunctionLabel(function).c_str(), n, address));
      lines.back().insert(0, "Antwort von Slave " + std::to_string(a[0]) + ": ");
      Append(lines, ValueLines(address, Registers(a + 3, n), n, false));
      break;
    }
    case 17:
      lines.push_back(head + std::to_string(a[2]) + " Byte Kennung");
      break;
    case 43:
      lines.push_back(head + std::to_string(a[7]) + " Objekte");
      break;
    default:
      lines.push_back(head + "bestätigt");
      break;
  }
  return lines;
}

std::string LocalTime(int64_t unixMicros) {
  const std::time_t seconds = std::time_t(unixMicros / 1000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", local.tm_hour, local.tm_min, local.tm_sec,
                int(unixMicros % 1000000 / 1000));
  return text;
}

}  // namespace

// The record: status, log line, frame count; the first frame's kind, start
// on the wall clock, duration, silence before it, length less one and
// bytes; the second's kind, its start after the first's end (the answer's
// time and its silence at once), duration, length less one and bytes.
std::string HeardRecord(const HeardTransaction& transaction, int64_t wallOffsetMicros,
                        int64_t logLine) {
  std::string record;
  Put(record, uint8_t(transaction.status));
  Put(record, logLine);
  Put(record, uint8_t(transaction.frames.size()));
  for (size_t i = 0; i < transaction.frames.size() && i < 2; ++i) {
    const HeardFrame& frame = transaction.frames[i];
    Put(record, uint8_t(frame.kind));
    if (i == 0) {
      Put(record, int64_t(frame.startMicros + wallOffsetMicros));
    } else {
      Put(record, int32_t(frame.startMicros - transaction.frames[0].endMicros));
    }
    Put(record, int32_t(frame.endMicros - frame.startMicros));
    if (i == 0) Put(record, int32_t(frame.silenceMicros));
    Put(record, uint8_t(frame.bytes.size() - 1));
    record.append(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
  }
  return record;
}

namespace {

bool TakeBytes(std::string_view& record, HeardFrameView& frame) {
  uint8_t lessOne = 0;
  if (!Take(record, lessOne) || record.size() < size_t(lessOne) + 1) return false;
  frame.bytes = record.substr(0, size_t(lessOne) + 1);
  record.remove_prefix(frame.bytes.size());
  return true;
}

}  // namespace

bool ReadHeardRecord(std::string_view record, HeardRow& row) {
  uint8_t status = 0, count = 0, kind = 0;
  int32_t duration = 0, silence = 0;
  if (!Take(record, status) || !Take(record, row.logLine) || !Take(record, count) || count < 1 ||
      count > 2) {
    return false;
  }
  row.status = HeardStatus(status);
  row.count = count;
  row.answerMicros = -1;
  HeardFrameView& first = row.frames[0];
  if (!Take(record, kind) || !Take(record, first.startMicros) || !Take(record, duration) ||
      !Take(record, silence) || !TakeBytes(record, first)) {
    return false;
  }
  first.kind = HeardKind(kind);
  first.endMicros = first.startMicros + duration;
  first.silenceMicros = silence;
  if (count == 1) return true;
  HeardFrameView& second = row.frames[1];
  int32_t gap = 0;
  if (!Take(record, kind) || !Take(record, gap) || !Take(record, duration) ||
      !TakeBytes(record, second)) {
    return false;
  }
  second.kind = HeardKind(kind);
  second.startMicros = first.endMicros + gap;
  second.endMicros = second.startMicros + duration;
  second.silenceMicros = gap;
  if (row.status == HeardStatus::kAnswered || row.status == HeardStatus::kException) {
    row.answerMicros = gap;
  }
  return true;
}

uint8_t HeardSlave(const HeardRow& row) {
  return uint8_t(row.frames[0].bytes[0]);
}

std::string HeardStatusText(const HeardRow& row) {
  switch (row.status) {
    case HeardStatus::kAnswered:
      return "OK";
    case HeardStatus::kException: {
      char text[32];
      std::snprintf(text, sizeof text, "Ausnahme %02X", unsigned(uint8_t(row.frames[1].bytes[2])));
      return text;
    }
    case HeardStatus::kNoAnswer:
      return "ohne Antwort";
    case HeardStatus::kBroadcast:
      return "Broadcast";
    case HeardStatus::kListenOnly:
      return "Nur-Hören-Modus, keine Antwort";
    case HeardStatus::kAnswerAlone:
      return "Antwort ohne Anfrage";
    case HeardStatus::kCrcError:
      return "CRC-Fehler";
    case HeardStatus::kUnknown:
      return "unbekannt";
  }
  return "";
}

std::string HeardCell(std::string_view record, int column) {
  HeardRow row;
  if (!ReadHeardRecord(record, row)) return "";
  const HeardFrameView& first = row.frames[0];
  const bool shaped = row.status != HeardStatus::kUnknown;
  const bool alone = row.status == HeardStatus::kAnswerAlone;
  switch (column) {
    case -1: {
      std::string tip;
      for (int i = 0; i < row.count; ++i) {
        const char* what =
            row.count == 2 ? (i == 0 ? "Anfrage" : "Antwort") : (alone ? "Antwort" : "Rahmen");
        if (!tip.empty()) tip += "; ";
        tip += std::string("Pause vor der ") + what + ": " +
               (row.frames[i].silenceMicros < 0
                    ? std::string("–")
                    : MillisecondsText(row.frames[i].silenceMicros) + " ms");
      }
      return tip;
    }
    case 0:
      return LocalTime(first.startMicros);
    case 1:
      return shaped ? std::to_string(HeardSlave(row)) : "";
    case 2:
      return shaped && first.bytes.size() >= 2 ? FunctionLabel(uint8_t(first.bytes[1])) : "";
    case 3:
      return alone ? "" : HexBytes(Bytes(first), int64_t(first.bytes.size()));
    case 4: {
      const HeardFrameView* answer = row.count == 2 ? &row.frames[1] : alone ? &first : nullptr;
      return answer ? HexBytes(Bytes(*answer), int64_t(answer->bytes.size())) : "";
    }
    case 5:
      return row.answerMicros < 0 ? "" : MillisecondsText(row.answerMicros) + " ms";
    case 6:
      return HeardStatusText(row);
    default:
      return "";
  }
}

std::vector<std::string> HeardLogLines(const HeardRow& row, int64_t timeoutMs) {
  std::vector<std::string> lines;
  for (int i = 0; i < row.count; ++i) {
    const HeardFrameView& frame = row.frames[i];
    lines.push_back("BUS " + FrameText(Bytes(frame), int64_t(frame.bytes.size()), false));
    switch (frame.kind) {
      case HeardKind::kRequest:
        Append(lines, RequestLines(frame));
        break;
      case HeardKind::kAnswer:
        if (i == 1) {
          Append(lines, AnswerLines(row.frames[0], frame));
        } else {
          lines.push_back("Antwort ohne Anfrage von Slave " + std::to_string(Bytes(frame)[0]) +
                          " (" + FunctionLabel(Bytes(frame)[1]) + ").");
        }
        break;
      case HeardKind::kException:
        lines.push_back("Antwort von Slave " + std::to_string(Bytes(frame)[0]) + ": Ausnahme " +
                        FunctionLabel(Bytes(frame)[1]) + " \u2013 " +
                        ExceptionName(Bytes(frame)[2]));
        break;
      case HeardKind::kCrcError:
        lines.push_back("CRC-Fehler \u2013 der Rahmen ist verfälscht.");
        break;
      case HeardKind::kUnknown:
        lines.push_back("Unbekannte Bytes \u2013 kein Rahmen einer bekannten Funktion.");
        break;
    }
  }
  if (row.status == HeardStatus::kNoAnswer) {
    lines.push_back("Keine Antwort innerhalb von " + std::to_string(timeoutMs) + " ms.");
  }
  return lines;
}

// What the log keeps of a transaction: the timeout, the status, and each
// frame's kind, length less one and bytes; its lines show no times.
std::string HeardLogData(const HeardRow& row, int64_t timeoutMs) {
  std::string data;
  Put(data, int32_t(timeoutMs));
  Put(data, uint8_t(row.status));
  Put(data, uint8_t(row.count));
  for (int i = 0; i < row.count; ++i) {
    Put(data, uint8_t(row.frames[i].kind));
    Put(data, uint8_t(row.frames[i].bytes.size() - 1));
    data.append(row.frames[i].bytes);
  }
  return data;
}

std::string HeardLogLine(std::string_view data, int line) {
  int32_t timeoutMs = 0;
  uint8_t status = 0, count = 0;
  HeardRow row{};
  if (!Take(data, timeoutMs) || !Take(data, status) || !Take(data, count) || count < 1 ||
      count > 2) {
    return "";
  }
  row.status = HeardStatus(status);
  row.count = count;
  for (int i = 0; i < count; ++i) {
    uint8_t kind = 0;
    if (!Take(data, kind) || !TakeBytes(data, row.frames[i])) return "";
    row.frames[i].kind = HeardKind(kind);
  }
  const std::vector<std::string> lines = HeardLogLines(row, timeoutMs);
  return line >= 0 && size_t(line) < lines.size() ? lines[size_t(line)] : "";
}

void CountHeard(HeardCounts& counts, const HeardRow& row) {
  switch (row.status) {
    case HeardStatus::kAnswered:
      ++counts.requests;
      ++counts.answers;
      break;
    case HeardStatus::kException:
      ++counts.requests;
      ++counts.answers;
      ++counts.exceptions;
      break;
    case HeardStatus::kNoAnswer:
      ++counts.requests;
      ++counts.noAnswer;
      break;
    case HeardStatus::kBroadcast:
    case HeardStatus::kListenOnly:
      ++counts.requests;
      break;
    case HeardStatus::kAnswerAlone:
      ++counts.answers;
      if (row.frames[0].kind == HeardKind::kException) ++counts.exceptions;
      break;
    case HeardStatus::kCrcError:
      ++counts.crcErrors;
      break;
    case HeardStatus::kUnknown:
      break;
  }
}

std::string GroupedNumber(int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string grouped = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

std::string HeardCountsText(const HeardCounts& counts, int busyPercent) {
  const auto counted = [](int64_t n, const char* one, const char* many) {
    return GroupedNumber(n) + " " + (n == 1 ? one : many);
  };
  return "Gehört: " + counted(counts.requests, "Anfrage", "Anfragen") + ", " +
         counted(counts.answers, "Antwort", "Antworten") + ", " + GroupedNumber(counts.noAnswer) +
         " ohne Antwort, " + GroupedNumber(counts.crcErrors) + " CRC-Fehler, " +
         counted(counts.exceptions, "Ausnahme", "Ausnahmen") + "; Leitung " +
         std::to_string(busyPercent) + " % belegt";
}
