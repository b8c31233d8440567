// ResultList's rows: addresses and raw values, and the values as the device
// means them in the "Wert" column.
#include "commands/result_list.h"

#include <string>

#include "commands/control_ids.h"
#include "commands/register_commands.h"
#include "commands/value_formats.h"
#include "toolkit/toolkit.h"

ShownResultsRecord ShownResults;

namespace {
constexpr int kRawColumns = 4;

ValueFormat ChosenFormat() {
  return ValueFormatAt(TkGetState(FormatCombo));
}

// Four raw columns, and a fifth "Wert" for every format but the first.
void ShowColumns(ValueFormat format) {
  if (format == ValueFormat::HexDecimal) {
    TkSetColumnCount(ResultList, kRawColumns);
  } else if (TkColumnCount(ResultList) == kRawColumns) {
    TkAddColumn(ResultList, kRawColumns, "Wert", kValueColumnWidth);
  }
}

// The cells of each row, joined by '\n' as the list takes them.
std::vector<std::string> RowTexts(uint16_t start, const std::vector<uint16_t>& values, int count,
                                  bool bits) {
  const std::vector<std::string> cells =
      bits ? std::vector<std::string>() : FormatValues(ChosenFormat(), values, count);
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) {
    const uint16_t address = uint16_t(start + i);
    const uint16_t value = values[size_t(i)];
    const std::string raw = bits ? std::to_string(value) : "$" + Hex4(value);
    std::string row = "0x" + Hex4(address) + "\n" + std::to_string(address) + "\n" + raw + "\n" +
                      std::to_string(value);
    if (!cells.empty()) row += "\n" + cells[size_t(i)];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Row by row in place; a cell is bold when marking changes and its text
// differs from the one it replaces.
void SetRows(const std::vector<std::string>& rows, bool markChanges) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = int(i);
    const std::vector<std::string> before = RowCells(TkItemText(ResultList, row));
    const std::vector<std::string> after = RowCells(rows[i]);
    TkSetRow(ResultList, row, rows[i]);
    if (!markChanges) continue;
    for (size_t column = 0; column < after.size(); ++column) {
      const bool changed = column >= before.size() || before[column] != after[column];
      TkSetCellBold(ResultList, row, int(column), changed);
    }
  }
}
}  // namespace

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
  const bool sameRows = ShownResults.valid && ShownResults.bits == bits &&
                        ShownResults.start == start && int(ShownResults.values.size()) == count &&
                        TkItemCount(ResultList) == count;
  ShownResults = {true, bits, start, std::vector<uint16_t>(values.begin(), values.begin() + count)};
  ShowColumns(bits ? ValueFormat::HexDecimal : ChosenFormat());
  const std::vector<std::string> rows = RowTexts(start, values, count, bits);
  if (inPlace && sameRows) {
    SetRows(rows, true);
    return;
  }
  TkClearItems(ResultList);
  for (const std::string& row : rows) TkAddItem(ResultList, row);
}

void FormatCommand() {
  if (ShownResults.bits) return;
  ShowColumns(ChosenFormat());
  if (!ShownResults.valid || TkItemCount(ResultList) != int(ShownResults.values.size())) return;
  const int count = int(ShownResults.values.size());
  SetRows(RowTexts(ShownResults.start, ShownResults.values, count, false), false);
  // A new format is no change of value.
  for (int row = 0; row < count; ++row) TkSetCellBold(ResultList, row, kRawColumns, false);
}
