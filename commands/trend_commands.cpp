// The tab "Verlauf": the curves picked from the read block, every read into
// the plot, the plot's controls, clicks and context menu.
#include "commands/trend_commands.h"

#include <algorithm>
#include <cmath>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/point_list.h"
#include "commands/point_rounds.h"
#include "commands/point_scaling.h"
#include "commands/recording.h"
#include "commands/save_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"
#include "toolkit/trend_store.h"

// Feeds the plot from the reads and answers its controls. TrendRead is the entry for data:
// FollowBlock first decides whether the current curves still fit the block, format and field, then
// TrendValues turns the registers into one number per curve, and the log lines of the read are
// remembered by time. A click on the plot goes the other way, from a picked time through
// NearestLogged to the lines in LogView. Trend holds the state shared by these steps, and its
// addresses must stay in the order in which the series were started.
const TrendSpan kTrendSpans[5] = {{"1 Minute", 60000},
                                  {"10 Minuten", 600000},
                                  {"1 Stunde", 3600000},
                                  {"8 Stunden", 28800000},
                                  {"Alles", 0}};

namespace {

// Index of "Alles" in kTrendSpans, and the upper bound for the combo's state; it has to follow
// when the table changes.
constexpr int kAllSpan = 4;

// A read that left lines in the log, for a click on its reading.
struct LoggedRead {
  int64_t timeMs;
  int64_t firstLine; /* NextLogLineNumber of its first line */
  int64_t lines;
};

// What the current curves are of. Written only by this file.
struct TrendRecord {
  bool haveCurves;  /* curves started since the last change */
  std::string port; /* the open port the curves were read from, as opened */
  uint8_t slave;    /* and the slave */
  uint8_t function; /* of the block the curves are of */
  uint16_t start, count;
  ValueFormat format;
  std::string field;               /* TrendRegistersField as the curves took it */
  std::vector<uint16_t> addresses; /* first address of each curve */
  std::vector<DataPoint> points;   /* or the data points each curve draws */
  // Below 0 there is no reading to join, and the next one starts a new line.
  int64_t lastTimeMs;              /* of the reading before */
  // NearestLogged searches this by halving, so entries may only be appended in order of time.
  std::vector<LoggedRead> logged;  /* rising in time */
};
TrendRecord Trend;

std::string CurveName(uint8_t function, uint16_t address) {
  const char* unit = function == 1 ? "Coil " : function == 2 ? "Eingang " : "Register ";
  return unit + std::to_string(address);
}

// The addresses the field asks for; a refused text is told in a note and
// the first curves are drawn instead.
std::vector<uint16_t> AskedAddresses(const std::string& field) {
  // The empty list returned after a refusal is what makes TrendAddresses fall back to its default
  // choice.
  std::vector<uint16_t> asked;
  std::string note;
  if (ParseRegisterField(field, asked, note)) return asked;
  TkShowMessageBox("Hinweis", note);
  return {};
}

// True when the field names rows of the data points: then the rounds of the
// list draw, not the read tab's reads.
bool NamesPoints(const std::string& field) {
  std::vector<int> rows;
  std::string note;
  return NamedPointRows(field, rows, note) && !rows.empty();
}

// A curve's name: the point's, with its unit.
std::string PointCurveName(const DataPoint& point) {
  return point.unit.empty() ? point.name : point.name + " (" + point.unit + ")";
}

// The kind of the curves of points: whole numbers while every one is, else
// with the digits the list shows: seven while every point is a 32-bit float.
TrendKind PointsKind(const std::vector<DataPoint>& points) {
  if (std::all_of(points.begin(), points.end(), PointIsWhole)) return TrendKind::Integer;
  const bool single = std::all_of(points.begin(), points.end(), [](const DataPoint& point) {
    return IsFloatFormat(point.format) && FormatRegisters(point.format) == 2;
  });
  return single ? TrendKind::Float : TrendKind::Double;
}

// New curves when the rows the field names changed, or the port.
void FollowPoints(const std::vector<DataPoint>& points, const std::string& field) {
  if (Trend.haveCurves && Trend.port == OpenPortName && Trend.field == field &&
      Trend.points == points) {
    return;
  }
  Trend.haveCurves = true;
  Trend.port = OpenPortName;
  Trend.field = field;
  Trend.addresses.clear();
  Trend.points = points;
  std::vector<std::string> names, units;
  for (const DataPoint& point : points) {
    names.push_back(PointCurveName(point));
    units.push_back(point.unit);
  }
  TkPlotStartSeries(TrendPlot, names, "", PointsKind(points), {PrintableText(Trend.port)});
  TkPlotSetUnits(TrendPlot, units);
  Trend.lastTimeMs = -1;
}

// New curves when the port, the slave, the block, the format or the field
// changed: the curves of one device are never continued by another's reads.
void FollowBlock(const ReadOutcome& read) {
  const bool bits = ReadsBits(read.function);
  const ValueFormat format =
      bits ? ValueFormat::HexDecimal : ValueFormatAt(TkGetState(FormatCombo));
  const std::string field = TkGetText(TrendRegistersField);
  if (Trend.haveCurves && Trend.points.empty() && Trend.port == OpenPortName &&
      Trend.slave == LinkSettings.slaveId && Trend.function == read.function &&
      Trend.start == read.start && Trend.count == read.count && Trend.format == format &&
      Trend.field == field) {
    return;
  }
  Trend.haveCurves = true;
  Trend.points.clear();
  Trend.port = OpenPortName;
  Trend.slave = LinkSettings.slaveId;
  Trend.function = read.function;
  Trend.start = read.start;
  Trend.count = read.count;
  Trend.format = format;
  Trend.field = field;
  Trend.addresses = TrendAddresses(AskedAddresses(field), read.start, read.count, format);
  std::vector<std::string> names;
  for (uint16_t address : Trend.addresses) names.push_back(CurveName(read.function, address));
  TkPlotStartSeries(
      TrendPlot, names, format == ValueFormat::HexDecimal ? "" : FormatCaption(format),
      TrendKindOf(format), {PrintableText(Trend.port), "Slave " + std::to_string(Trend.slave)});
  Trend.lastTimeMs = -1;
}

// The logged read nearest in time to timeMs whose lines are still in the
// log; nullptr for none.
const LoggedRead* NearestLogged(int64_t timeMs) {
  // Finds the first read at or after timeMs; only this one and its predecessor can be nearest.
  // With reads at 1000 and 2000, a click at 1400 gives the first. At 1500 the later one stays, as
  // it is considered first and a tie does not replace it.
  auto after = std::lower_bound(Trend.logged.begin(), Trend.logged.end(), timeMs,
                                [](const LoggedRead& read, int64_t t) { return read.timeMs < t; });
  const LoggedRead* best = nullptr;
  auto consider = [&](const LoggedRead& read) {
    // A negative index means the line is no longer in the log, so this read cannot be shown.
    if (LogLineIndex(read.firstLine) < 0) return;
    if (!best || std::llabs(read.timeMs - timeMs) < std::llabs(best->timeMs - timeMs)) best = &read;
  };
  if (after != Trend.logged.end()) consider(*after);
  if (after != Trend.logged.begin()) consider(*(after - 1));
  return best;
}

}  // namespace

// Each item is collected up to a comma or blank and then handed to take, so "0-3, 10" gives 0, 1,
// 2, 3 and 10. The caller passes an empty note: a text already in it would keep the example from
// being set.
bool ParseRegisterField(const std::string& text, std::vector<uint16_t>& addresses,
                        std::string& note) {
  addresses.clear();
  std::string item;
  const std::string example = "Register: „" + text + "“ ist keine Angabe wie „0-3, 10“.";
  auto take = [&]() {
    if (item.empty()) return true;
    // The search starts at the second character, so a leading minus belongs to the number and does
    // not mark a range.
    const size_t dash = item.find('-', 1);
    int64_t first = 0, last = 0;
    if (!ParseWholeNumber(item.substr(0, dash), first) ||
        (dash != std::string::npos && !ParseWholeNumber(item.substr(dash + 1), last))) {
      return false;
    }
    if (dash == std::string::npos) last = first;
    if (first < 0 || last > kHighestAddress || first > last) return false;
    for (int64_t a = first; a <= last; ++a) {
      // Skipped before the limit is checked, so an address named twice does not use up a second
      // place.
      if (std::find(addresses.begin(), addresses.end(), a) != addresses.end()) continue;
      if (addresses.size() == size_t(kMaxTrendSeries)) {
        note = "Register: höchstens " + std::to_string(kMaxTrendSeries) + " Verläufe.";
        return false;
      }
      addresses.push_back(uint16_t(a));
    }
    item.clear();
    return true;
  };
  // The added comma closes the last item; without it the text after the last separator would be
  // lost.
  for (char c : text + ",") {
    if (c == ',' || c == ' ') {
      if (!take()) {
        if (note.empty()) note = example;
        addresses.clear();
        return false;
      }
    } else {
      item += c;
    }
  }
  return true;
}

std::vector<uint16_t> TrendAddresses(const std::vector<uint16_t>& asked, uint16_t start,
                                     uint16_t count, ValueFormat format) {
  const int width = FormatRegisters(format);
  std::vector<uint16_t> curves;
  auto add = [&](int offset) {
    const uint16_t first = uint16_t(start + offset - offset % width);
    if (offset - offset % width + width > count) return;
    if (std::find(curves.begin(), curves.end(), first) == curves.end()) curves.push_back(first);
  };
  if (asked.empty()) {
    for (int offset = 0; offset < count && curves.size() < 4; offset += width) add(offset);
    return curves;
  }
  for (uint16_t address : asked) {
    const int offset = uint16_t(address - start);
    if (offset < count) add(offset);
  }
  return curves;
}

TrendKind TrendKindOf(ValueFormat format) {
  const FormatRow& row = FormatRowOf(format);
  switch (row.kind) {
    case NumberKind::Float:
      return row.registers == 4 ? TrendKind::Double : TrendKind::Float;
    case NumberKind::Unsigned:
      return row.registers == 4 ? TrendKind::Unsigned : TrendKind::Integer;
    case NumberKind::Bcd:
      return TrendKind::Float;
    default:
      return TrendKind::Integer;
  }
}

std::vector<TrendValue> TrendValues(const std::vector<uint16_t>& addresses, uint16_t start,
                                    const std::vector<uint16_t>& values, ValueFormat format) {
  const FormatRow& row = FormatRowOf(format);
  const TrendKind kind = TrendKindOf(format);
  std::vector<TrendValue> curves;
  for (uint16_t address : addresses) {
    const size_t at = uint16_t(address - start);
    uint16_t registers[4] = {};
    for (size_t i = 0; i < size_t(row.registers) && at + i < values.size(); ++i) {
      registers[i] = values[at + i];
    }
    const double number = FormatNumber(format, registers);
    const uint64_t bits = JoinRegisters(format, registers);
    if (kind == TrendKind::Unsigned) {
      curves.push_back(TrendNatural(bits));
    } else if (kind != TrendKind::Integer) {
      curves.push_back(TrendReal(number));
    } else if (row.kind == NumberKind::Signed) {
      curves.push_back(TrendInteger(FormatSigned(format, registers)));
    } else {
      // The raw value of the register, as text, binary and hex are drawn.
      curves.push_back(TrendInteger(int64_t(bits)));
    }
  }
  return curves;
}

bool NamedPointRows(const std::string& field, std::vector<int>& rows, std::string& note) {
  rows.clear();
  std::vector<uint16_t> addresses;
  if (ParseRegisterField(field, addresses, note)) return true;
  size_t from = 0;
  for (;;) {
    const size_t comma = field.find(',', from);
    const std::string_view name = Unpadded(
        std::string_view(field).substr(from, comma == std::string::npos ? comma : comma - from));
    bool found = false;
    for (int i = 0; i < int(PointRows.size()); ++i) {
      if (PointRows[size_t(i)].point.name != name) continue;
      found = true;
      if (std::find(rows.begin(), rows.end(), i) != rows.end()) continue;
      if (rows.size() == size_t(kMaxTrendSeries)) {
        note = "Register: höchstens " + std::to_string(kMaxTrendSeries) + " Verläufe.";
        rows.clear();
        return false;
      }
      rows.push_back(i);
    }
    if (!found && !name.empty()) {
      note = "Register: \u201E" + field +
             "\u201C ist weder eine Angabe wie \u201E0-3, 10\u201C noch eine Liste von Namen "
             "der Datenpunkte.";
      rows.clear();
      return false;
    }
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

void TrendPointsRound(int64_t timeMs, int64_t logFrom, int64_t roundTripMicros, bool cyclic,
                      int64_t roundMs) {
  const std::string field = TkGetText(TrendRegistersField);
  std::vector<int> rows;
  std::string note;
  if (!NamedPointRows(field, rows, note) || rows.empty()) return;
  std::vector<DataPoint> points;
  bool failed = false, read = true;
  for (int row : rows) {
    points.push_back(PointRows[size_t(row)].point);
    failed = failed || !PointRows[size_t(row)].failure.empty();
    read = read && PointRows[size_t(row)].haveValue;
  }
  FollowPoints(points, field);
  if (failed) {
    TkPlotAddFailure(TrendPlot, timeMs);
    return;
  }
  if (!read) return;
  // The curves hold whole numbers only while every one of them does.
  const bool whole = PointsKind(points) == TrendKind::Integer;
  std::vector<TrendValue> values;
  for (int row : rows) {
    const PointRow& r = PointRows[size_t(row)];
    values.push_back(whole ? TrendInteger(PointWhole(r.point, r.values.data()))
                           : TrendReal(PointNumber(r.point, r.values.data())));
  }
  // As for a cyclic read: rounds that follow one another draw one line.
  const int64_t most = 3 * (int64_t(TkGetState(PointIntervalSpin)) + roundMs);
  const bool joins = cyclic && Trend.lastTimeMs >= 0 && timeMs - Trend.lastTimeMs <= most;
  TkPlotAddReading(TrendPlot, timeMs, values, double(roundTripMicros) / 1000.0, !joins);
  Trend.lastTimeMs = timeMs;
  const int64_t lines = NextLogLineNumber() - logFrom;
  if (lines > 0) Trend.logged.push_back({timeMs, logFrom, lines});
}

void TrendRead(const ReadOutcome& read) {
  if (NamesPoints(TkGetText(TrendRegistersField))) return;
  if (read.result < 0) {
    TkPlotAddFailure(TrendPlot, read.timeMs);
    return;
  }
  FollowBlock(read);
  // The line runs on between the reads of one cyclic read; a pause longer
  // than a few intervals, or a read by hand, breaks it.
  const int64_t most = 3 * int64_t(TkGetState(IntervalSpin)) + LinkSettings.receiveTimeout;
  const bool joins = read.cyclic && Trend.lastTimeMs >= 0 && read.timeMs - Trend.lastTimeMs <= most;
  TkPlotAddReading(TrendPlot, read.timeMs,
                   TrendValues(Trend.addresses, read.start, read.values, Trend.format),
                   double(read.roundTripMicros) / 1000.0, !joins);
  Trend.lastTimeMs = read.timeMs;
  const int64_t lines = NextLogLineNumber() - read.logFrom;
  if (lines > 0) Trend.logged.push_back({read.timeMs, read.logFrom, lines});
}

void TrendSpanCommand() {
  const int index = std::clamp(TkGetState(TrendSpanCombo), 0, kAllSpan);
  TkPlotSetSpan(TrendPlot, kTrendSpans[index].ms);
}

void TrendLiveCommand() {
  TkPlotSetLive(TrendPlot, TkGetState(TrendLiveCheck) != 0);
}

void TrendRoundTripCommand() {
  TkPlotShowRoundTrip(TrendPlot, TkGetState(TrendRoundTripCheck) != 0);
}

void TrendPlotCommand(int type) {
  switch (type) {
    case kTkPlotPanned:
      TkSetState(TrendLiveCheck, 0);
      break;
    case kTkLeftDoubleClick:
      TkSetState(TrendSpanCombo, kAllSpan);
      TkSetState(TrendLiveCheck, 1);
      break;
    case kTkLeftClick: {
      const int64_t picked = TkPlotPickedTime(TrendPlot);
      const LoggedRead* read = picked < 0 ? nullptr : NearestLogged(picked);
      if (!read) break;
      const int first = LogLineIndex(read->firstLine);
      TkSetState(LogView, first);
      // The end is inclusive and held to the log's last line: 3 lines from index 10 select 10 to
      // 12.
      TkSelectItems(LogView, first, std::min(first + int(read->lines), TkItemCount(LogView)) - 1);
      break;
    }
    default:
      break;
  }
}

void SaveTrendPngCommand() {
  SaveThroughDialog("Verlauf", "Verlauf als PNG speichern", ProposedFileName("verlauf", "png"),
                    "PNG-Bilder (*.png);;Alle Dateien (*)", TkPlotPng(TrendPlot), -1);
}

void SaveTrendCsvCommand() {
  const TkPlotTable table = TkPlotVisible(TrendPlot);
  std::string csv = "Zeit";
  for (const std::string& name : table.names) csv.append(";").append(CsvCell(name));
  csv += "\n";
  const size_t width = table.names.size();
  for (size_t row = 0; row < table.times.size(); ++row) {
    csv += IsoLocalTime(table.times[row]);
    for (size_t k = 0, cell = row * width; k < width; ++k, ++cell) {
      csv += ";";
      if (table.present[cell]) csv += CsvCell(TrendValueText(table.kinds[k], table.values[cell]));
    }
    csv += "\n";
  }
  SaveThroughDialog("Verlauf", "Verlauf als CSV speichern", ProposedFileName("verlauf", "csv"),
                    "CSV-Dateien (*.csv);;Alle Dateien (*)", csv, int64_t(table.times.size()));
}

// The block and curves in Trend stay, so a following read of the same block starts no new series
// but does begin a new line.
void ClearTrendCommand() {
  TkPlotClear(TrendPlot);
  Trend.logged.clear();
  Trend.lastTimeMs = -1;
}

void ResetTrend() {
  // haveCurves becomes false, so the first good read sets up its curves and puts lastTimeMs to -1.
  Trend = {};
  TkPlotSetEmptyText(TrendPlot, "Noch keine Werte: „Lesen“ mit „Zyklisch“ starten.");
}
