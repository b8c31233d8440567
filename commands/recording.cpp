// The recording of every read into a CSV file: its rows, its parts, and the
// check box that starts and ends it.
#include "commands/recording.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/point_scaling.h"
#include "commands/save_commands.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

RecordingRecord Recording = {0, {}, {}, 1, 0, kRecordingPartBytes};

namespace {

const char kFilter[] = "CSV-Dateien (*.csv);;Alle Dateien (*)";

// The open file ended; the record ready for the next start.
void CloseRecording() {
  TkCloseAppendFile(Recording.file);
  Recording.file = 0;
  TkSetText(RecordFileLabel, "");
  TkSetState(RecordCheck, 0);
}

void EndWithSummary() {
  LogLine("Aufzeichnung beendet: " + LinesText(Recording.rows) + " in " +
          PrintableText(Recording.path) + ".");
  CloseRecording();
}

// A failed open or write: the log line and the box, then the end.
void Abandon(const std::string& path, const TkSaveResult& result) {
  const std::string reason = SaveErrorText(result);
  LogLine("! Aufzeichnung abgebrochen: " + PrintableText(path) + " \u2013 " + reason);
  TkShowMessageBox("Fehler", "Aufzeichnung abgebrochen: " + path + "\n\n" + reason);
}

// Opens part's file, writing the header into an empty one; false after
// Abandon.
bool OpenPart(const std::string& path) {
  TkSaveResult result;
  const int file = TkOpenAppendFile(path, result);
  if (file != 0 && TkAppendedSize(file) == 0) result = TkAppendToFile(file, RecordingHeader());
  if (result.error != TkSaveError::None) {
    TkCloseAppendFile(file);
    Abandon(path, result);
    return false;
  }
  Recording.file = file;
  Recording.path = path;
  TkSetText(RecordFileLabel, path);
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The next part once this read would take the file past its limit; a name
// that is taken already is passed over, so that no other file is touched.
bool NextPartIfFull(size_t bytes) {
  const int64_t size = TkAppendedSize(Recording.file);
  if (size + int64_t(bytes) <= Recording.partBytes || size <= int64_t(RecordingHeader().size())) {
    return true;
  }
  std::string next;
  do {
    next = RecordingPartPath(Recording.firstPath, ++Recording.part);
  } while (Exists(next));
  const std::string full = Recording.path;
  TkCloseAppendFile(Recording.file);
  Recording.file = 0;
  if (!OpenPart(next)) {
    Recording.path = full;
    EndWithSummary();
    return false;
  }
  LogLine("Aufzeichnung geht in " + PrintableText(next) + " weiter: " + PrintableText(full) +
          " hat die Größengrenze erreicht.");
  return true;
}

}  // namespace

std::string RecordingHeader() {
  return "Zeit;Slave-ID;Funktion;Adresse;Rohwert;Wert;Status;Antwortzeit (ms)\n";
}

std::string IsoLocalTime(int64_t ms) {
  const std::time_t seconds = std::time_t(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int offset = int(local.tm_gmtoff / 60), away = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, int(ms % 1000), offset < 0 ? '-' : '+', (away / 60) % 100, away % 60);
  return text;
}

std::string RecordingRows(const ReadOutcome& read, int slaveId, ValueFormat format) {
  const std::string head = IsoLocalTime(read.timeMs) + ";" + std::to_string(slaveId) + ";" +
                           FunctionText(read.function) + ";";
  if (read.result < 0) return head + ";;;" + CsvCell(ResultText(read.result)) + ";\n";
  const bool bits = ReadsBits(read.function);
  const std::vector<std::string> cells =
      bits ? std::vector<std::string>{} : FormatValues(format, read.values, read.count);
  const std::string tail = ";OK;" + MillisecondsText(read.roundTripMicros) + "\n";
  std::string rows;
  for (int i = 0; i < read.count; ++i) {
    const std::string raw = std::to_string(read.values[size_t(i)]);
    const std::string value = cells.empty() ? raw : CsvCell(cells[size_t(i)]);
    rows += head + std::to_string(uint16_t(read.start + i)) + ";" + raw + ";" + value + tail;
  }
  return rows;
}

std::string PointRecordingRows(int64_t timeMs, const std::vector<const PointRow*>& rows, int result,
                               int64_t roundTripMicros) {
  const std::string time = IsoLocalTime(timeMs);
  std::string text;
  for (const PointRow* row : rows) {
    const DataPoint& point = row->point;
    text += time + ";" + std::to_string(point.slave) + ";" +
            FunctionText(kPointAreas[point.area].function) + ";" + CsvCell(point.name) + ";";
    if (result < 0) {
      text += ";;" + CsvCell(ResultText(result)) + ";\n";
      continue;
    }
    DataPoint unscaled = point;
    unscaled.factor = 1;
    const std::string value = PointNumberText(point, row->values.data());
    text += CsvCell(PointNumberText(unscaled, row->values.data())) + ";" +
            CsvCell(point.unit.empty() ? value : value + " " + point.unit) + ";OK;" +
            MillisecondsText(roundTripMicros) + "\n";
  }
  return text;
}

std::string RecordingPartPath(const std::string& first, int part) {
  if (part <= 1) return first;
  const size_t slash = first.rfind('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = first.rfind('.');
  if (dot == std::string::npos || dot <= nameAt) dot = first.size();
  return first.substr(0, dot) + "-" + std::to_string(part) + first.substr(dot);
}

bool StartRecording(const std::string& path) {
  Recording.firstPath = path;
  Recording.part = 1;
  Recording.rows = 0;
  const bool appending = Exists(path);
  if (!OpenPart(path)) {
    TkSetState(RecordCheck, 0);
    return false;
  }
  LogLine((appending ? "Aufzeichnung wird angehängt an: " : "Aufzeichnung gestartet: ") +
          PrintableText(path));
  return true;
}

void StopRecording() {
  if (Recording.file != 0) EndWithSummary();
}

namespace {
// count rows into the file, on the disk before the call returns.
void AppendRows(const std::string& rows, int64_t count) {
  if (!NextPartIfFull(rows.size())) return;
  const TkSaveResult result = TkAppendToFile(Recording.file, rows);
  if (result.error != TkSaveError::None) {
    Abandon(Recording.path, result);
    EndWithSummary();
    return;
  }
  Recording.rows += count;
}
}  // namespace

void RecordRead(const ReadOutcome& read) {
  if (Recording.file == 0) return;
  AppendRows(RecordingRows(read, LinkSettings.slaveId, ValueFormatAt(TkGetState(FormatCombo))),
             read.result < 0 ? 1 : read.count);
}

void RecordPointRead(int64_t timeMs, const std::vector<int>& rows, int result,
                     int64_t roundTripMicros) {
  if (Recording.file == 0) return;
  std::vector<const PointRow*> read;
  for (int row : rows) read.push_back(&PointRows[size_t(row)]);
  AppendRows(PointRecordingRows(timeMs, read, result, roundTripMicros), int64_t(read.size()));
}

void RecordCheckCommand() {
  if (TkGetState(RecordCheck) == 0) {
    StopRecording();
    return;
  }
  if (Recording.file != 0) return;
  const std::string path =
      TkChooseSaveFile("Aufzeichnen", ProposedFileName("aufzeichnung", "csv"), kFilter, false);
  if (path.empty() ||
      (Exists(path) &&
       !TkAskYesNo("Aufzeichnen", "Die Datei gibt es schon:\n" + path +
                                      "\n\nDie neuen Zeilen an ihr Ende anhängen?"))) {
    TkSetState(RecordCheck, 0);
    return;
  }
  StartRecording(path);
}
