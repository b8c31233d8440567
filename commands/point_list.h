// The rows of the tab "Datenpunkte": each data point with what its reads
// left, and PointList drawing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/data_point.h"

// A data point of the list and what its reads left.
struct PointRow {
  DataPoint point;
  bool haveValue = false;
  std::vector<uint16_t> values; /* of the last good read: its registers, or its bit */
  int64_t readAtMs = 0;         /* when, monotonic */
  std::string failure;          /* the text of the last read when it failed, else "" */
  int64_t failures = 0;         /* failed reads since the start of the run */
  bool alone = false;           /* read in a request of its own for the rest of the run */
  std::string shown;            /* the cells PointList shows, grey or not: drawn anew only
                                   when they change */
  bool shownGrey = false;
};

// The rows in the order of PointList. Written by the tab's commands; each
// change counts up PointRowsVersion, so that a round planned before it
// knows its rows are gone.
extern std::vector<PointRow> PointRows;
extern uint64_t PointRowsVersion;

// The columns of PointList, from the left, with their widths.
struct PointColumn {
  const char* title;
  int width;
};
extern const PointColumn kPointColumns[9];

// The time since a good read as "Alter" shows it: "0,2 s" below ten
// seconds, then "12 s", "3 min", "5 h", "2 d".
std::string AgeText(int64_t ms);
// The cells of a row at monotonic time nowMs, joined by '\n'.
std::string PointRowText(const PointRow& row, int64_t nowMs);

// Row i of PointList as PointRows has it: its cells, grey with the
// failure's text as its tooltip while its last read failed.
void ShowPointRow(int i);
// From now on the "Alter" of every row is shown anew once a second, for as
// long as a row has a value.
void KeepAgesShown();
// The handler of the timer that does it.
void PointAgeTimerCommand();
