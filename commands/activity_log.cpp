// The activity log: every action and frame as a time-stamped line of LogView.
#include "commands/activity_log.h"

#include <cstdio>

#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

std::time_t (*LogClock)() = [] { return std::time(nullptr); };

// Lines taken away by ClearLog since the start.
static int64_t clearedLines = 0;

void LogLine(const std::string& text) {
  const std::time_t now = LogClock();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min,
                local.tm_sec);
  TkAddItem(LogView, stamp + text);
  // Keep the newest line selected and in view, whatever the operator selected.
  TkSetState(LogView, TkItemCount(LogView) - 1);
}

void LogFrame(const std::string& label, const uint8_t* bytes, int64_t n) {
  LogLine(label + " (" + std::to_string(n) + " B): " + HexBytes(bytes, n));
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

void ShowLogNow() {
  TkPaintNow(LogView);
}
