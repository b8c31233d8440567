// The data points' list: the rows, their cells, and their ages.
#include "commands/point_list.h"

#include <cstdio>

#include "commands/control_ids.h"
#include "commands/point_scaling.h"
#include "commands/value_formats.h"
#include "serial/serial_port.h"
#include "toolkit/number_text.h"
#include "toolkit/toolkit.h"

std::vector<PointRow> PointRows;
uint64_t PointRowsVersion = 0;

const PointColumn kPointColumns[9] = {
    {"Name", 110}, {"Slave", 40},   {"Register", 60}, {"Adresse", 55}, {"Format", 150},
    {"Wert", 100}, {"Einheit", 50}, {"Alter", 55},    {"Fehler", 45},
};

std::string AgeText(int64_t ms) {
  if (ms < 10000) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
    return WithDecimalComma(text);
  }
  const int64_t seconds = ms / 1000;
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " d";
}

std::string PointRowText(const PointRow& row, int64_t nowMs) {
  const DataPoint& point = row.point;
  const bool bits = IsBitArea(point.area);
  return point.name + "\n" + std::to_string(point.slave) + "\n" +
         PlcNumber(point.area, point.address) + "\n" + std::to_string(point.address) + "\n" +
         (bits ? "" : FormatCaption(point.format)) + "\n" +
         (row.haveValue ? PointValueText(point, row.values.data()) : "") + "\n" + point.unit +
         "\n" + (row.haveValue ? AgeText(nowMs - row.readAtMs) : "") + "\n" +
         std::to_string(row.failures);
}

void ShowPointRow(int i) {
  PointRow& row = PointRows[size_t(i)];
  std::string text = PointRowText(row, ElapsedMilliseconds());
  const bool grey = !row.failure.empty();
  if (text == row.shown && grey == row.shownGrey) return;
  TkSetRow(PointList, i, text);
  TkSetRowGreyed(PointList, i, grey, row.failure);
  row.shown = std::move(text);
  row.shownGrey = grey;
}

namespace {
constexpr int kAgesEveryMs = 1000;
}

void KeepAgesShown() {
  if (!TkTimerRunning(PointAgeTimer)) TkStartTimer(PointAgeTimer, kAgesEveryMs);
}

void PointAgeTimerCommand() {
  bool shown = false;
  for (int i = 0; i < int(PointRows.size()); ++i) {
    if (!PointRows[size_t(i)].haveValue) continue;
    ShowPointRow(i);
    shown = true;
  }
  if (shown) TkStartTimer(PointAgeTimer, kAgesEveryMs);
}
