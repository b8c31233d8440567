// The activity log: every action and frame as a time-stamped line of LogView.
#include "commands/activity_log.h"

#include <cstdio>

#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

std::time_t (*LogClock)() = [] { return std::time(nullptr); };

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

std::string HexBytes(const uint8_t* bytes, int64_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  if (n <= 0) return text;
  text.reserve(size_t(n) * 3);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

void ClearLog() {
  TkClearItems(LogView);
}

void ShowLogNow() {
  TkPaintNow(LogView);
}
