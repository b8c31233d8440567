// Saving the log and the result list: what goes into the file, the save
// dialog's proposal, and the log line or box that follows.
#include "commands/save_commands.h"

#include <cstdio>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/result_list.h"
#include "modbus/result_text.h"

// The log line after a save, and the box after a failed one.
static void TellSaved(const std::string& what, const std::string& path, const TkSaveResult& result,
                      int64_t lines) {
  if (result.error == TkSaveError::None) {
    LogLine(what + " gespeichert: " + PrintableText(path) +
            (lines < 0 ? "" : " (" + LinesText(lines) + ")"));
    return;
  }
  const std::string reason = SaveErrorText(result);
  LogLine("! " + what + " nicht gespeichert: " + PrintableText(path) + " \u2013 " + reason);
  TkMessageBox("Fehler", what + " nicht gespeichert: " + path + "\n\n" + reason);
}

void SaveThroughDialog(const std::string& what, const std::string& title, const std::string& name,
                       const std::string& filter, const std::string& bytes, int64_t lines) {
  const std::string path = TkChooseSaveFile(title, name, filter);
  if (!path.empty()) TellSaved(what, path, TkSaveFile(path, bytes), lines);
}

void SaveThroughDialog(const std::string& what, const std::string& title, const std::string& name,
                       const std::string& filter,
                       const std::function<bool(std::string& piece)>& pieces, int64_t lines) {
  const std::string path = TkChooseSaveFile(title, name, filter);
  if (!path.empty()) TellSaved(what, path, TkSaveFile(path, pieces), lines);
}

std::string LinesText(int64_t n) {
  return std::to_string(n) + (n == 1 ? " Zeile" : " Zeilen");
}

std::string CsvCell(const std::string& cell) {
  if (cell.find_first_of(";\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string LogFileText() {
  std::string text;
  const int n = TkItemCount(LogView);
  for (int i = 0; i < n; ++i) {
    text += TkItemText(LogView, i);
    text += '\n';
  }
  return text;
}

std::string ResultsCsv() {
  std::string csv;
  for (const std::vector<std::string>& row : ResultTable()) {
    for (size_t i = 0; i < row.size(); ++i) csv.append(i > 0 ? ";" : "").append(CsvCell(row[i]));
    csv += '\n';
  }
  return csv;
}
std::string ProposedFileName(const std::string& kind, const std::string& extension) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SaveFileName(kind, extension, local);
}

std::string SaveFileName(const std::string& kind, const std::string& extension,
                         const std::tm& time) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min);
  return "varlona-" + kind + "-" + stamp + "." + extension;
}

std::string SaveErrorText(const TkSaveResult& result) {
  switch (result.error) {
    case TkSaveError::None:
      return {};
    case TkSaveError::IsFolder:
      return "Der gewählte Name ist ein Ordner, keine Datei.";
    case TkSaveError::NoFolder:
      return "Den Ordner gibt es nicht.";
    case TkSaveError::NoPermission:
      return "Keine Schreibberechtigung für den Ordner.";
    case TkSaveError::ReadOnlyFile:
      return "Die vorhandene Datei ist schreibgeschützt.";
    case TkSaveError::ReadOnlyMedium:
      return "Der Datenträger ist schreibgeschützt.";
    case TkSaveError::DiskFull:
      return "Der Datenträger ist voll.";
    case TkSaveError::Removed:
      return "Die Datei wurde entfernt.";
    case TkSaveError::Failed:
      break;
  }
  if (result.systemError == 0) return "Die Datei konnte nicht geschrieben werden.";
  return "Die Datei konnte nicht geschrieben werden: " + SystemErrorText(result.systemError) + ".";
}

void SaveLogCommand() {
  SaveThroughDialog("Log", "Log speichern", ProposedFileName("log", "txt"),
                    "Textdateien (*.txt);;Alle Dateien (*)", LogFileText(), TkItemCount(LogView));
}

void SaveResultsCommand() {
  const int rows = TkItemCount(ResultList);
  if (rows == 0) {
    TkMessageBox("Hinweis",
                 "Noch keine Ergebnisse: erst nach einem Lesen gibt es etwas zu speichern.");
    return;
  }
  SaveThroughDialog("Ergebnisse", "Ergebnisse als CSV speichern",
                    ProposedFileName("ergebnisse", "csv"), "CSV-Dateien (*.csv);;Alle Dateien (*)",
                    ResultsCsv(), rows);
}
