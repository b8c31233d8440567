// The list file: writing the points, and reading a file of them, the
// tool's own or a vendor's, with the reason for each row it refuses.
#include "commands/point_list_file.h"

#include <iterator>
#include <string_view>

#include "commands/point_scaling.h"
#include "commands/save_commands.h"
#include "commands/value_parsing.h"

const char kPointListHeader[] = "Name;Slave-ID;Bereich;Adresse;Format;Faktor;Einheit";

namespace {

// The columns a file may have; any other column is passed over.
enum class Column { kNone, kName, kSlave, kArea, kAddress, kRegister, kFormat, kFactor, kUnit };

// The header words that name them: the tool's own, then the synonyms of
// vendors' lists. Words are compared without regard to case.
struct Word {
  const char* text;
  Column column;
};
constexpr Word kHeaderWords[] = {
    {"Name", Column::kName},         {"Slave-ID", Column::kSlave},    {"Bereich", Column::kArea},
    {"Adresse", Column::kAddress},   {"Format", Column::kFormat},     {"Faktor", Column::kFactor},
    {"Einheit", Column::kUnit},      {"Bezeichnung", Column::kName},  {"Slave", Column::kSlave},
    {"Slave ID", Column::kSlave},    {"Unit ID", Column::kSlave},     {"Unit-ID", Column::kSlave},
    {"Area", Column::kArea},         {"Address", Column::kAddress},   {"Offset", Column::kAddress},
    {"Register", Column::kRegister}, {"Typ", Column::kFormat},        {"Type", Column::kFormat},
    {"Datentyp", Column::kFormat},   {"Data Type", Column::kFormat},  {"Scale", Column::kFactor},
    {"Factor", Column::kFactor},     {"Skalierung", Column::kFactor}, {"Unit", Column::kUnit},
};

// The names of the tables in vendors' lists, besides the tool's own
// (kPointAreas' file names and captions, and AreaName).
struct AreaWord {
  const char* text;
  int area;
};
constexpr AreaWord kAreaWords[] = {
    {"Holding Register", kHoldingArea},
    {"Holding Registers", kHoldingArea},
    {"HR", kHoldingArea},
    {"Input Register", kInputArea},
    {"Input Registers", kInputArea},
    {"IR", kInputArea},
    {"Coil", kCoilArea},
    {"Discrete Input", kDiscreteArea},
    {"DI", kDiscreteArea},
};

// The data types of vendors' lists, besides the captions of the formats.
// A bit's type names no format.
struct TypeWord {
  const char* text;
  ValueFormat format;
  bool named;
};
constexpr TypeWord kTypeWords[] = {
    {"UINT16", ValueFormat::HexDecimal, true},
    {"U16", ValueFormat::HexDecimal, true},
    {"UINT", ValueFormat::HexDecimal, true},
    {"WORD", ValueFormat::HexDecimal, true},
    {"INT16", ValueFormat::Signed16, true},
    {"S16", ValueFormat::Signed16, true},
    {"INT", ValueFormat::Signed16, true},
    {"SHORT", ValueFormat::Signed16, true},
    {"INT32", ValueFormat::Int32ABCD, true},
    {"S32", ValueFormat::Int32ABCD, true},
    {"DINT", ValueFormat::Int32ABCD, true},
    {"LONG", ValueFormat::Int32ABCD, true},
    {"UINT32", ValueFormat::UInt32ABCD, true},
    {"U32", ValueFormat::UInt32ABCD, true},
    {"UDINT", ValueFormat::UInt32ABCD, true},
    {"DWORD", ValueFormat::UInt32ABCD, true},
    {"INT64", ValueFormat::Int64ABCDEFGH, true},
    {"S64", ValueFormat::Int64ABCDEFGH, true},
    {"LINT", ValueFormat::Int64ABCDEFGH, true},
    {"UINT64", ValueFormat::UInt64ABCDEFGH, true},
    {"U64", ValueFormat::UInt64ABCDEFGH, true},
    {"ULINT", ValueFormat::UInt64ABCDEFGH, true},
    {"LWORD", ValueFormat::UInt64ABCDEFGH, true},
    {"DOUBLE", ValueFormat::Float64ABCDEFGH, true},
    {"FLOAT64", ValueFormat::Float64ABCDEFGH, true},
    {"LREAL", ValueFormat::Float64ABCDEFGH, true},
    {"F64", ValueFormat::Float64ABCDEFGH, true},
    {"STRING", ValueFormat::Text, true},
    {"FLOAT", ValueFormat::Float32ABCD, true},
    {"FLOAT32", ValueFormat::Float32ABCD, true},
    {"REAL", ValueFormat::Float32ABCD, true},
    {"F32", ValueFormat::Float32ABCD, true},
    {"BINARY", ValueFormat::Binary, true},
    {"BIN", ValueFormat::Binary, true},
    {"BOOL", ValueFormat::HexDecimal, false},
    {"BIT", ValueFormat::HexDecimal, false},
};

bool SameWord(std::string_view a, std::string_view b) {
  a = Unpadded(a);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] | 0x20) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] | 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "\u201E" + std::string(Unpadded(text)) + "\u201C";
}

// Well-formed UTF-8: each lead byte followed by as many continuation bytes
// as it announces.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int more = c < 0x80             ? 0
                     : (c & 0xE0) == 0xC0 ? 1
                     : (c & 0xF0) == 0xE0 ? 2
                     : (c & 0xF8) == 0xF0 ? 3
                                          : -1;
    if (more < 0 || text.size() - i - 1 < size_t(more)) return false;
    for (int k = 0; k < more; ++k) {
      if ((static_cast<unsigned char>(text[++i]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

// The cells of a line between separators, a cell in quotes taking the
// separator and doubled quotes ("") as its own; false when a quote is not
// closed, or a closing quote is followed by more than blanks.
bool SplitCells(std::string_view line, char separator, std::vector<std::string>& cells) {
  cells.assign(1, {});
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == separator) {
      cells.emplace_back();
    } else if (c == '"' && Unpadded(cells.back()).empty()) {
      cells.back().clear();
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] != '"') {
          cells.back() += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          cells.back() += '"';
          ++i;
        } else {
          break;
        }
      }
      const size_t next = line.find(separator, i);
      if (!Unpadded(line.substr(i + 1, next == std::string_view::npos ? next : next - i - 1))
               .empty()) {
        return false;
      }
      i = next == std::string_view::npos ? line.size() : next - 1;
    } else {
      cells.back() += c;
    }
  }
  return true;
}

// The separator a header is written with: a tab, else ";", else ",".
char SeparatorOf(std::string_view header) {
  if (header.find('\t') != std::string_view::npos) return '\t';
  return header.find(';') != std::string_view::npos ? ';' : ',';
}

bool HoldsAddress(Column column) {
  return column == Column::kAddress || column == Column::kRegister;
}

Column ColumnOf(std::string_view title) {
  for (const Word& word : kHeaderWords) {
    if (SameWord(title, word.text)) return word.column;
  }
  return Column::kNone;
}

// The table a cell names, -1 for none.
int AreaOf(std::string_view cell) {
  for (int area = 0; area < int(std::size(kPointAreas)); ++area) {
    if (SameWord(cell, kPointAreas[area].fileName) || SameWord(cell, kPointAreas[area].caption) ||
        SameWord(cell, AreaName(area))) {
      return area;
    }
  }
  for (const AreaWord& word : kAreaWords) {
    if (SameWord(cell, word.text)) return word.area;
  }
  return -1;
}

// The format a cell names: a caption of the formats or a vendor's type;
// false for neither.
bool FormatOf(std::string_view cell, ValueFormat& format, bool& named) {
  for (int i = 0; i < kValueFormatCount; ++i) {
    if (SameWord(cell, kValueFormats[i].caption)) {
      format = ValueFormatAt(i);
      named = true;
      return true;
    }
  }
  for (const TypeWord& word : kTypeWords) {
    if (SameWord(cell, word.text)) {
      format = word.format;
      named = word.named;
      return true;
    }
  }
  return false;
}

// What the header says: the column of each cell, and the one that holds
// the address.
struct Header {
  std::vector<Column> columns;
  char separator = ';';
};

std::string ReadHeader(std::string_view line, Header& header) {
  header.separator = SeparatorOf(line);
  std::vector<std::string> cells;
  if (!SplitCells(line, header.separator, cells)) {
    return "ein Anführungszeichen wird nicht geschlossen";
  }
  header.columns.clear();
  for (const std::string& cell : cells) {
    const Column column = ColumnOf(cell);
    for (size_t i = 0; i < header.columns.size(); ++i) {
      const Column before = header.columns[i];
      if (column != Column::kNone &&
          (before == column || (HoldsAddress(before) && HoldsAddress(column)))) {
        return "die Spalten " + Quoted(cells[i]) + " und " + Quoted(cell) + " nennen dasselbe";
      }
    }
    header.columns.push_back(column);
  }
  const auto has = [&](Column c) {
    for (Column column : header.columns) {
      if (column == c) return true;
    }
    return false;
  };
  if (!has(Column::kName)) return "keine Spalte \u201EName\u201C (oder \u201EBezeichnung\u201C)";
  if (!has(Column::kAddress) && !has(Column::kRegister)) {
    return "keine Spalte \u201EAdresse\u201C (oder \u201ERegister\u201C, \u201EAddress\u201C)";
  }
  return "";
}

// The point of a row's cells: "" or why not.
std::string ReadRow(const Header& header, const std::vector<std::string>& cells, int slave,
                    DataPoint& point) {
  PointEntry entry;
  entry.slave = slave;
  entry.factor = "";
  std::string_view typeCell;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string_view cell = Unpadded(cells[i]);
    if (i >= header.columns.size()) {
      if (!cell.empty()) {
        return std::to_string(cells.size()) + " Felder, die Kopfzeile hat " +
               std::to_string(header.columns.size());
      }
      continue;
    }
    switch (header.columns[i]) {
      case Column::kName:
        entry.name = cell;
        break;
      case Column::kSlave:
        if (cell.empty()) break;
        if (!ParseWholeNumber(std::string(cell), entry.slave)) {
          return "Slave-ID " + Quoted(cell) + " ist keine Zahl";
        }
        break;
      case Column::kArea:
        if (cell.empty()) break;
        entry.area = AreaOf(cell);
        if (entry.area < 0) {
          return "Bereich " + Quoted(cell) + " ist unbekannt (Holding, Input, Coils oder Discrete)";
        }
        entry.areaNamed = true;
        break;
      case Column::kRegister:
        entry.addressName = "Register";
        entry.plcColumn = true;
        [[fallthrough]];
      case Column::kAddress:
        entry.address = cell;
        break;
      case Column::kFormat:
        typeCell = cell;
        break;
      case Column::kFactor:
        entry.factor = cell;
        break;
      case Column::kUnit:
        entry.unit = cell;
        break;
      case Column::kNone:
        break;
    }
  }
  // A type that names a table rather than a format, as some lists have it.
  if (!typeCell.empty() && !FormatOf(typeCell, entry.format, entry.formatNamed)) {
    const int area = AreaOf(typeCell);
    if (area < 0) return "Format " + Quoted(typeCell) + " ist unbekannt";
    if (entry.areaNamed && area != entry.area) {
      return "Typ " + Quoted(typeCell) + " und Bereich " + AreaName(entry.area) +
             " widersprechen sich";
    }
    entry.area = area;
    entry.areaNamed = true;
  }
  return CheckPoint(entry, point);
}

}  // namespace

std::string PointListText(const std::vector<DataPoint>& points) {
  std::string text = std::string(kPointListHeader) + "\n";
  for (const DataPoint& point : points) {
    text += CsvCell(point.name) + ";" + std::to_string(point.slave) + ";" +
            kPointAreas[point.area].fileName + ";" + std::to_string(point.address) + ";" +
            (IsBitArea(point.area) ? "" : FormatCaption(point.format)) + ";" +
            FactorText(point.factor) + ";" + CsvCell(point.unit) + "\n";
  }
  return text;
}

std::string ReadPointList(const std::string& text, int slave, std::vector<DataPoint>& points) {
  std::string_view rest = text;
  // A spreadsheet may put the byte order mark first.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  Header header;
  bool haveHeader = false;
  std::vector<DataPoint> read;
  std::vector<std::string> cells;
  for (int number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "Zeile " + std::to_string(number) + ": ";
    if (!IsUtf8(line))
      return where + "kein UTF-8 (in der Tabellenkalkulation als \u201ECSV UTF-8\u201C speichern)";
    if (Unpadded(line).empty()) continue;
    if (!haveHeader) {
      if (std::string note = ReadHeader(line, header); !note.empty()) return where + note;
      haveHeader = true;
      continue;
    }
    if (!SplitCells(line, header.separator, cells)) {
      return where + "ein Anführungszeichen wird nicht geschlossen";
    }
    bool empty = true;
    for (const std::string& cell : cells) empty = empty && Unpadded(cell).empty();
    if (empty) continue;
    DataPoint point;
    if (std::string note = ReadRow(header, cells, slave, point); !note.empty()) {
      return where + note;
    }
    read.push_back(point);
  }
  if (!haveHeader) return "Die Datei ist leer";
  points = std::move(read);
  return "";
}
