// ResultList: the rows of the last successful read, with the "Wert" column
// in the format chosen in FormatCombo.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// What the list shows, kept so that a change of format refills the "Wert"
// column without a new request, and so that a read that changes nothing
// leaves the list untouched. Written by ShowResults and FormatCommand.
struct ShownResultsRecord {
  bool valid;                   /* false until a read has filled the list */
  bool bits;                    /* coils or discrete inputs: no "Wert" column */
  uint16_t start;               /* address of the first row */
  std::vector<uint16_t> values; /* one per row */
  int format;                   /* the FormatCombo row the cells show */
  bool marked;                  /* some cell is bold */
  std::time_t readAt;           /* when the read that gave the values ended, by LogClock */
  bool old;                     /* a read since has failed: the rows are grey */
};
extern ShownResultsRecord ShownResults;

// The columns of the list and of its CSV file, from the left: each with its
// title, its width in the list (0 for a column of the file alone) and its
// cell for a register or bit.
struct ResultColumn {
  const char* title;
  int width;
  std::string (*cell)(uint16_t address, uint16_t value, bool bit);
};
extern const ResultColumn kResultColumns[5];
// The "Wert" column after them, which only a format other than the first
// shows, in the list and the file alike: the values as FormatCombo chooses.
constexpr const char* kValueColumnTitle = "Wert";
constexpr int kValueColumnWidth = 150;

// The columns of kResultColumns after the first, which TkMultiColumnList
// takes, added to ResultList.
void AddResultColumns();

// The list refilled with the first count values, registers or bits (0 or 1,
// shown in both value columns and never with "Wert"). Fresh, it is emptied
// and filled anew; in place, rows of the same addresses and kind keep their
// selection and scroll position and the cells whose text changed are drawn
// in bold.
void ShowResults(uint16_t start, const std::vector<uint16_t>& values, int count, bool bits,
                 bool inPlace);
// After a failed read the rows of the last good one, if any, stand in grey,
// their tooltip "Wert der letzten erfolgreichen Abfrage (HH:MM:SS)" with
// the time of that read, until ShowResults shows the next good one.
void ShowResultsAsOld();
// The cells of a row as the list holds it, joined by '\n'.
std::vector<std::string> RowCells(const std::string& row);
// The titles and then the rows of what the list shows, each row the cells
// of every column of kResultColumns (those of the file included) and the
// "Wert" column when it is shown. Empty before the first read.
std::vector<std::vector<std::string>> ResultTable();
// The handler of FormatCombo: the "Wert" column shown or dropped, and
// refilled from the last read.
void FormatCommand();
