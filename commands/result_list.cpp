// ResultList's rows: addresses and raw values, and the values as the device
// means them in the "Wert" column.
#include "commands/result_list.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/value_formats.h"
#include "toolkit/toolkit.h"

ShownResultsRecord ShownResults;

// The prefixes appended to, not added: g++ 12 warns (-Wrestrict) of an
// overlap in the insert that a literal + a string inlines.
const ResultColumn kResultColumns[5] = {
    {"Adresse", 120,
     [](uint16_t address, uint16_t, bool) { return std::string("0x").append(Hex4(address)); }},
    {"Adresse dez.", 120, [](uint16_t address, uint16_t, bool) { return std::to_string(address); }},
    {"Hex", 120,
     [](uint16_t, uint16_t value, bool bit) {
       return bit ? std::to_string(value) : std::string("$").append(Hex4(value));
     }},
    {"Dezimal", 120, [](uint16_t, uint16_t value, bool) { return std::to_string(value); }},
    // The signed 16-bit reading, for a spreadsheet that cannot tell it.
    {"Wert (vorzeichenbehaftet)", 0,
     [](uint16_t, uint16_t value, bool) { return std::to_string(int16_t(value)); }},
};

namespace {
// The columns the list shows before "Wert": those of kResultColumns with a
// width, which come first.
const int kRawColumns = int(std::count_if(std::begin(kResultColumns), std::end(kResultColumns),
                                          [](const ResultColumn& c) { return c.width > 0; }));

// The rows grey, with the time of the read that gave them.
void GreyRows() {
  std::tm local{};
  localtime_r(&ShownResults.readAt, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  TkSetRowsGreyed(ResultList, true,
                  std::string("Wert der letzten erfolgreichen Abfrage (") + time + ")");
}

ValueFormat ChosenFormat() {
  return ValueFormatAt(TkGetState(FormatCombo));
}

// Four raw columns, and a fifth "Wert" for every format but the first.
void ShowColumns(ValueFormat format) {
  if (format == ValueFormat::HexDecimal) {
    TkSetColumnCount(ResultList, kRawColumns);
  } else if (TkColumnCount(ResultList) == kRawColumns) {
    TkAddColumn(ResultList, kRawColumns, kValueColumnTitle, kValueColumnWidth);
  }
}

// The "Wert" cells of the rows, none for bits or the raw format.
std::vector<std::string> ValueCells(const std::vector<uint16_t>& values, int count, bool bits) {
  return bits ? std::vector<std::string>() : FormatValues(ChosenFormat(), values, count);
}

// The cells of row i in the columns of the list, or in every column.
std::vector<std::string> RowOf(uint16_t start, const std::vector<uint16_t>& values, int i,
                               bool bits, const std::vector<std::string>& valueCells,
                               bool fileColumns) {
  std::vector<std::string> cells;
  for (const ResultColumn& column : kResultColumns) {
    if (column.width > 0 || fileColumns) {
      cells.push_back(column.cell(uint16_t(start + i), values[size_t(i)], bits));
    }
  }
  if (!valueCells.empty()) cells.push_back(valueCells[size_t(i)]);
  return cells;
}

// The cells of each row, joined by '\n' as the list takes them.
std::vector<std::string> RowTexts(uint16_t start, const std::vector<uint16_t>& values, int count,
                                  bool bits) {
  const std::vector<std::string> valueCells = ValueCells(values, count, bits);
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::string> cells = RowOf(start, values, i, bits, valueCells, false);
    std::string row = cells[0];
    for (size_t column = 1; column < cells.size(); ++column) row += "\n" + cells[column];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Row by row in place; a cell is bold when marking changes and its text
// differs from the one it replaces. Returns whether a cell was marked.
bool SetRows(const std::vector<std::string>& rows, bool markChanges) {
  bool marked = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = int(i);
    const std::vector<std::string> before = RowCells(TkItemText(ResultList, row));
    const std::vector<std::string> after = RowCells(rows[i]);
    TkSetRow(ResultList, row, rows[i]);
    if (!markChanges) continue;
    for (size_t column = 0; column < after.size(); ++column) {
      const bool changed = column >= before.size() || before[column] != after[column];
      TkSetCellBold(ResultList, row, int(column), changed);
      marked = marked || changed;
    }
  }
  return marked;
}
}  // namespace

void AddResultColumns() {
  for (int i = 1; i < kRawColumns; ++i) {
    TkAddColumn(ResultList, i, kResultColumns[i].title, kResultColumns[i].width);
  }
}

std::vector<std::vector<std::string>> ResultTable() {
  if (!ShownResults.valid) return {};
  const ShownResultsRecord& shown = ShownResults;
  const int count = int(shown.values.size());
  const std::vector<std::string> valueCells = ValueCells(shown.values, count, shown.bits);
  std::vector<std::string> titles;
  for (const ResultColumn& column : kResultColumns) titles.push_back(column.title);
  if (!valueCells.empty()) titles.push_back(kValueColumnTitle);
  std::vector<std::vector<std::string>> table = {titles};
  for (int i = 0; i < count; ++i) {
    table.push_back(RowOf(shown.start, shown.values, i, shown.bits, valueCells, true));
  }
  return table;
}

std::vector<std::string> RowCells(const std::string& row) {
  std::vector<std::string> cells;
  size_t from = 0;
  for (size_t to; (to = row.find('\n', from)) != std::string::npos; from = to + 1) {
    cells.push_back(row.substr(from, to - from));
  }
  cells.push_back(row.substr(from));
  return cells;
}

void ShowResults(uint16_t start, const std::vector<uint16_t>& values, int count, bool bits,
                 bool inPlace) {
  const std::time_t readAt = LogClock();
  if (ShownResults.old) TkSetRowsGreyed(ResultList, false);
  ShownResults.old = false;
  ShownResults.readAt = readAt;
  const bool sameRows = ShownResults.valid && ShownResults.bits == bits &&
                        ShownResults.start == start && int(ShownResults.values.size()) == count &&
                        TkItemCount(ResultList) == count;
  const int format = TkGetState(FormatCombo);
  // The same values in the same format, none of them bold: the list shows
  // them already, and a cyclic read of a quiet device costs nothing here.
  if (inPlace && sameRows && !ShownResults.marked && ShownResults.format == format &&
      std::equal(values.begin(), values.begin() + count, ShownResults.values.begin())) {
    return;
  }
  ShownResults = {
      true,   bits,  start,  std::vector<uint16_t>(values.begin(), values.begin() + count),
      format, false, readAt, false};
  ShowColumns(bits ? ValueFormat::HexDecimal : ValueFormatAt(format));
  const std::vector<std::string> rows = RowTexts(start, values, count, bits);
  if (inPlace && sameRows) {
    ShownResults.marked = SetRows(rows, true);
    return;
  }
  TkClearItems(ResultList);
  for (const std::string& row : rows) TkAddItem(ResultList, row);
}

void FormatCommand() {
  if (ShownResults.bits) return;
  ShownResults.format = TkGetState(FormatCombo);
  ShowColumns(ChosenFormat());
  if (!ShownResults.valid || TkItemCount(ResultList) != int(ShownResults.values.size())) return;
  const int count = int(ShownResults.values.size());
  SetRows(RowTexts(ShownResults.start, ShownResults.values, count, false), false);
  // A new format is no change of value.
  for (int row = 0; row < count; ++row) TkSetCellBold(ResultList, row, kRawColumns, false);
  // The "Wert" column it may have added is as old as the others.
  if (ShownResults.old) GreyRows();
}

void ShowResultsAsOld() {
  if (!ShownResults.valid || ShownResults.old) return;
  ShownResults.old = true;
  GreyRows();
}
