// The activity log: every action and frame as a time-stamped line of LogView.
#include "commands/activity_log.h"

#include <cstdio>
#include <cstring>

#include "commands/control_ids.h"
#include "modbus/framing.h"
#include "toolkit/toolkit.h"

std::time_t (*LogClock)() = [] { return std::time(nullptr); };

// Lines taken away by ClearLog since the start.
static int64_t clearedLines = 0;

namespace {

// The local time now as hour, minute and second.
std::tm Now() {
  const std::time_t now = LogClock();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string Stamp(int hour, int minute, int second) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", hour, minute, second);
  return stamp;
}

// A group's payload: its maker, the time stamp's hour, minute and second,
// then the maker's data.
constexpr size_t kMadeHead = sizeof(LogLineMaker) + 3;

std::string MadeLine(std::string_view payload, int line) {
  if (payload.size() < kMadeHead) return {};
  LogLineMaker make;
  std::memcpy(&make, payload.data(), sizeof make);
  const auto* time = reinterpret_cast<const uint8_t*>(payload.data() + sizeof make);
  return Stamp(time[0], time[1], time[2]) + make(payload.substr(kMadeHead), line);
}

// Keep the newest line selected and in view, whatever the operator selected.
void SelectNewest() {
  TkSetState(LogView, TkItemCount(LogView) - 1);
}

}  // namespace

void LogLine(const std::string& text) {
  const std::tm local = Now();
  TkAddItem(LogView, Stamp(local.tm_hour, local.tm_min, local.tm_sec) + text);
  SelectNewest();
}

void LogMadeLines(LogLineMaker make, const std::string& data, int lines) {
  const std::tm local = Now();
  std::string payload(kMadeHead, '\0');
  std::memcpy(payload.data(), &make, sizeof make);
  payload[sizeof make] = char(local.tm_hour);
  payload[sizeof make + 1] = char(local.tm_min);
  payload[sizeof make + 2] = char(local.tm_sec);
  TkSetLineMaker(LogView, MadeLine);
  TkAddLineGroup(LogView, payload + data, lines);
  SelectNewest();
}

void LogFrame(const std::string& label, const uint8_t* bytes, int64_t n) {
  LogLine(label + " " + FrameBytes(bytes, n));
}

std::string FrameText(const uint8_t* bytes, int64_t n, bool characters) {
  // Appended, not added: g++ 12 at -O3 warns of an overlap (-Wrestrict) in
  // the insert that a literal + a string inlines.
  std::string text = "(";
  text.append(std::to_string(n)).append(characters ? " Z): " : " B): ");
  return text.append(characters ? AsciiCharacters(bytes, n) : HexBytes(bytes, n));
}

std::string FrameBytes(const uint8_t* bytes, int64_t n) {
  return FrameText(bytes, n, TxFraming == Framing::kAscii);
}

// Two upper-case hexadecimal digits of a byte after text.
static void AppendHex(std::string& text, uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  text += digits[byte >> 4];
  text += digits[byte & 15];
}

std::string HexBytes(const uint8_t* bytes, int64_t n) {
  std::string text;
  if (n <= 0) return text;
  text.reserve(size_t(n) * 3);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    AppendHex(text, bytes[i]);
  }
  return text;
}

std::string AsciiCharacters(const uint8_t* bytes, int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      text += char(c);
    } else if (c < 0x80) {
      // The Control Pictures: U+2400 plus the code, U+2421 for DEL.
      const unsigned picture = c == 0x7F ? 0x2421 : 0x2400 + c;
      text += char(0xE0 | picture >> 12);
      text += char(0x80 | (picture >> 6 & 0x3F));
      text += char(0x80 | (picture & 0x3F));
    } else {
      text += "\\x";
      AppendHex(text, c);
    }
  }
  return text;
}

std::string Hex4(uint16_t value) {
  std::string text;
  AppendHex(text, uint8_t(value >> 8));
  AppendHex(text, uint8_t(value));
  return text;
}

// The length of the control character at text[at], 0 when there is none.
static size_t ControlLength(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
  if (byte(at) < 0x20 || byte(at) == 0x7F) return 1;
  if (byte(at) == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return 2;
  if (byte(at) == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
    return 3;
  }
  return 0;
}

std::string PrintableText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t control = ControlLength(text, i);
    if (control == 0) {
      shown += text[i++];
      continue;
    }
    for (const size_t end = i + control; i < end; ++i) {
      shown += "\\x";
      AppendHex(shown, uint8_t(text[i]));
    }
  }
  return shown;
}

void ClearLog() {
  clearedLines += TkItemCount(LogView);
  TkClearItems(LogView);
}

int64_t NextLogLineNumber() {
  return clearedLines + TkItemCount(LogView);
}

int LogLineIndex(int64_t n) {
  return n < clearedLines ? -1 : int(n - clearedLines);
}

int64_t LogLineNumber(int index) {
  return clearedLines + index;
}

void ShowLogNow() {
  TkPaintNow(LogView);
}
