// The data points' rows from the fields and back, the take-over of the read
// tab's block, the writes, and the list files.
#include "commands/point_commands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/point_list.h"
#include "commands/point_list_file.h"
#include "commands/point_rounds.h"
#include "commands/point_scaling.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/read_command.h"
#include "commands/save_commands.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "toolkit/toolkit.h"

namespace {

const char kListFilter[] = "CSV-Dateien (*.csv);;Alle Dateien (*)";
// A list file larger than this is no list of data points.
constexpr std::streamsize kLargestListFile = 16 << 20;

int ChosenArea() {
  const int area = TkGetState(PointAreaCombo);
  return area >= 0 && area < int(std::size(kPointAreas)) ? area : kHoldingArea;
}

// The point the fields describe.
PointEntry FieldsEntry() {
  PointEntry entry;
  entry.name = TkGetText(PointNameField);
  entry.slave = TkGetState(PointSlaveSpin);
  entry.area = ChosenArea();
  entry.address = TkGetText(PointAddressField);
  entry.format = ValueFormatAt(TkGetState(PointFormatCombo));
  // Bits take neither: the fields stand greyed.
  entry.factor = IsBitArea(entry.area) ? "" : TkGetText(PointFactorField);
  entry.unit = TkGetText(PointUnitField);
  return entry;
}

// The point of the fields, or false after the note that refuses them.
bool TakeFields(DataPoint& point) {
  const std::string note = CheckPoint(FieldsEntry(), point);
  if (note.empty()) return true;
  TkMessageBox("Hinweis", note + ".");
  return false;
}

// The selected row, or -1 after the note that asks for one.
int ChosenRow() {
  const int row = TkGetState(PointList);
  if (row >= 0 && row < int(PointRows.size())) return row;
  TkMessageBox("Hinweis", "Bitte zuerst eine Zeile der Liste wählen.");
  return -1;
}

void AppendRows(const std::vector<DataPoint>& points) {
  const int64_t now = ElapsedMilliseconds();
  for (const DataPoint& point : points) {
    PointRow& row = PointRows.emplace_back();
    row.point = point;
    row.shown = PointRowText(row, now);
    TkAddItem(PointList, row.shown);
  }
  ++PointRowsVersion;
}

// "Register 10", "Coil 3", "Eingang 7".
std::string BlockRowName(int area, uint16_t address) {
  const char* noun = area == kCoilArea ? "Coil " : area == kDiscreteArea ? "Eingang " : "Register ";
  return noun + std::to_string(address);
}

// The write of values to the point; its result code, the request in the
// log before it goes.
int WritePoint(const DataPoint& point, const std::vector<uint16_t>& values) {
  if (IsBitArea(point.area)) return WriteSingleCoil(point.address, values[0] == 1, LogRequest);
  if (values.size() == 1) return WriteSingleRegister(point.address, values[0], LogRequest);
  return WriteMultipleRegisters(point.address, values, int(values.size()), LogRequest);
}

void LogWritten(const DataPoint& point, const std::vector<uint16_t>& values,
                const std::string& typed) {
  LogFrame("RX", RxFrame, RxLength);
  if (IsBitArea(point.area)) {
    LogLine(CoilWriteSummary(point.address, values[0] == 1));
  } else if (values.size() == 1) {
    LogLine(RegisterWriteSummary(point.address, values[0]));
  } else {
    LogLine(BlockSummary("FC16", int(values.size()), point.address));
    LogValueLines(point.address, values, int(values.size()), false);
  }
  // Appended to, not added: g++ 12 warns (-Wrestrict) of an overlap in the
  // insert that a literal + a string inlines.
  std::string line = "    ";
  line.append(PrintableText(point.name)).append(" := ").append(PrintableText(typed));
  if (!point.unit.empty()) line.append(" ").append(PrintableText(point.unit));
  LogLine(line);
}

// The bytes of the file at path; false with the reason in why.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "Die Datei lässt sich nicht lesen: " + std::string(std::strerror(errno)) + ".";
    return false;
  }
  std::ostringstream read;
  read << in.rdbuf();
  if (in.bad()) {
    why = "Die Datei lässt sich nicht lesen.";
    return false;
  }
  bytes = read.str();
  if (std::streamsize(bytes.size()) <= kLargestListFile) return true;
  why = "Die Datei ist zu groß für eine Liste von Datenpunkten.";
  return false;
}

void RefuseFile(const std::string& path, const std::string& why) {
  LogLine("! Liste nicht geöffnet: " + PrintableText(path) + " \u2013 " + PrintableText(why));
  TkMessageBox("Hinweis", "Liste nicht geöffnet: " + path + "\n\n" + why);
}

}  // namespace

void AddPointCommand() {
  DataPoint point;
  if (!TakeFields(point)) return;
  AppendRows({point});
  TkSetState(PointList, int(PointRows.size()) - 1);
}

void ChangePointCommand() {
  const int row = ChosenRow();
  DataPoint point;
  if (row < 0 || !TakeFields(point)) return;
  PointRow& changed = PointRows[size_t(row)];
  const DataPoint& was = changed.point;
  // Another register or reading: what was read of the old one is no value
  // of the new.
  if (point.slave != was.slave || point.area != was.area || point.address != was.address ||
      point.format != was.format) {
    changed = PointRow{};
  }
  changed.point = point;
  ++PointRowsVersion;
  ShowPointRow(row);
}

void RemovePointsCommand() {
  const std::vector<int> rows = TkSelectedItems(PointList);
  if (rows.empty()) {
    TkMessageBox("Hinweis", "Bitte zuerst die Zeilen wählen, die entfernt werden sollen.");
    return;
  }
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    PointRows.erase(PointRows.begin() + *row);
    TkRemoveItem(PointList, *row);
  }
  ++PointRowsVersion;
}

void TakeOverReadCommand() {
  uint8_t function;
  uint16_t start, count;
  // A point is read from one slave: never from the broadcast id.
  if (TkGetState(SlaveIdSpin) == kBroadcastId) {
    TkMessageBox("Hinweis",
                 "Slave-ID 0 (Broadcast) hat keine Datenpunkte: bitte eine Slave-ID "
                 "von 1 bis 247 wählen.");
    return;
  }
  if (!TakeReadBlock(function, start, count)) return;
  int area = kHoldingArea;
  for (int a = 0; a < int(std::size(kPointAreas)); ++a) {
    if (kPointAreas[a].function == function) area = a;
  }
  DataPoint point;
  point.slave = uint8_t(TkGetState(SlaveIdSpin));
  point.area = area;
  point.format = IsBitArea(area) ? ValueFormat::HexDecimal : ValueFormatAt(TkGetState(FormatCombo));
  const int width = PointWidth(point);
  std::vector<DataPoint> points;
  // A 32-bit value at the block's end or past 65535 without its second
  // register is left out.
  for (int i = 0; i + width <= count && int(start) + i + width - 1 <= 65535; i += width) {
    point.address = uint16_t(start + i);
    point.name = BlockRowName(area, point.address);
    points.push_back(point);
  }
  AppendRows(points);
}

void PointSelectedCommand() {
  const int row = TkGetState(PointList);
  if (row < 0 || row >= int(PointRows.size())) return;
  const DataPoint& point = PointRows[size_t(row)].point;
  TkSetText(PointNameField, point.name);
  TkSetState(PointSlaveSpin, point.slave);
  TkSetState(PointAreaCombo, point.area);
  TkSetText(PointAddressField, std::to_string(point.address));
  TkSetState(PointFormatCombo, int(point.format));
  TkSetText(PointFactorField, FactorText(point.factor));
  TkSetText(PointUnitField, point.unit);
  PointAreaCommand();
}

void PointAreaCommand() {
  const bool registers = !IsBitArea(ChosenArea());
  TkEnableControl(PointFormatCombo, registers);
  TkEnableControl(PointFactorField, registers);
}

void WritePointCommand() {
  if (RefuseWithoutPort()) return;
  const int row = ChosenRow();
  if (row < 0) return;
  const DataPoint point = PointRows[size_t(row)].point;
  const std::string typed = TkGetText(PointValueField);
  std::vector<uint16_t> values;
  if (const std::string note = EncodePointValue(point, typed, values); !note.empty()) {
    TkMessageBox("Hinweis", note + ".");
    return;
  }
  RefreshExchangeSettings();
  const uint8_t own = LinkSettings.slaveId;
  LinkSettings.slaveId = point.slave;
  const int result = WritePoint(point, values);
  LinkSettings.slaveId = own;
  if (result < 0) {
    ReportFailure(result);
    return;
  }
  LogWritten(point, values, std::string(Unpadded(typed)));
  ReadBackPoint(row);
}

void OpenPointListCommand() {
  const std::string path = TkChooseOpenFile("Liste öffnen", kListFilter);
  if (!path.empty()) OpenPointList(path);
}

void OpenPointList(const std::string& path) {
  std::string bytes, why;
  if (!ReadWholeFile(path, bytes, why)) {
    RefuseFile(path, why);
    return;
  }
  std::vector<DataPoint> points;
  if (std::string note = ReadPointList(bytes, TkGetState(PointSlaveSpin), points); !note.empty()) {
    RefuseFile(path, note);
    return;
  }
  if (!PointRows.empty() &&
      !TkAskYesNo("Liste öffnen", "Die Liste hat " + LinesText(int64_t(PointRows.size())) +
                                      ". Durch die " + LinesText(int64_t(points.size())) +
                                      " der Datei ersetzen?")) {
    return;
  }
  StopPointRounds();
  PointRows.clear();
  TkClearItems(PointList);
  AppendRows(points);
  LogLine("Liste geöffnet: " + PrintableText(path) + " (" + LinesText(int64_t(points.size())) +
          ")");
}

void SavePointListCommand() {
  if (PointRows.empty()) {
    TkMessageBox("Hinweis", "Die Liste ist leer: es gibt nichts zu speichern.");
    return;
  }
  std::vector<DataPoint> points;
  for (const PointRow& row : PointRows) points.push_back(row.point);
  SaveThroughDialog("Liste", "Liste speichern", ProposedFileName("datenpunkte", "csv"), kListFilter,
                    PointListText(points), int64_t(points.size()));
}
