// Saving the evidence on the operator's request: the log as a text file, the
// registers of the last read as CSV, each to a file named in a save dialog.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "toolkit/toolkit.h"

void SaveLogCommand();
// Asks for the file in the save dialog, proposing name, writes bytes as its
// whole content and reports: "<what> gespeichert: <path> (N Zeilen)" in the
// log after a good save (without the count when lines is below 0), "! " and
// a "Fehler" box with the reason after a failed one.
void SaveThroughDialog(const std::string& what, const std::string& title, const std::string& name,
                       const std::string& filter, const std::string& bytes, int64_t lines);
// The same for a file made a piece at a time (TkSaveFile's pieces).
void SaveThroughDialog(const std::string& what, const std::string& title, const std::string& name,
                       const std::string& filter,
                       const std::function<bool(std::string& piece)>& pieces, int64_t lines);
void SaveResultsCommand();

// The log's file: every line as shown, in order, each ended by a line feed.
std::string LogFileText();
// The registers or bits of the last read for German spreadsheets: a header
// row, then a row per register, cells separated by ";": ResultTable's
// columns, the signed 16-bit reading "Wert (vorzeichenbehaftet)" after
// "Dezimal".
std::string ResultsCsv();
// The proposed file name, e.g. "varlona-log-2026-12-22-0815.txt" for kind
// "log", extension "txt" and that local time.
std::string SaveFileName(const std::string& kind, const std::string& extension,
                         const std::tm& time);
// SaveFileName at the local time now.
std::string ProposedFileName(const std::string& kind, const std::string& extension);
// "1 Zeile", "N Zeilen".
std::string LinesText(int64_t n);
// A cell as CSV wants it: quoted when it holds the separator ";", a quote or
// a line break.
std::string CsvCell(const std::string& cell);
// Why a save failed, in the operator's words.
std::string SaveErrorText(const TkSaveResult& result);
