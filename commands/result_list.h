// ResultList: the rows of the last successful read, with the "Wert" column
// in the format chosen in FormatCombo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the list shows, kept so that a change of format refills the "Wert"
// column without a new request. Written only by ShowResults.
struct ShownResultsRecord {
  bool valid;                   /* false until a read has filled the list */
  bool bits;                    /* coils or discrete inputs: no "Wert" column */
  uint16_t start;               /* address of the first row */
  std::vector<uint16_t> values; /* one per row */
};
extern ShownResultsRecord ShownResults;

// Width of the "Wert" column, which only a format other than the first shows.
constexpr int kValueColumnWidth = 150;

// The list refilled with the first count values, registers or bits (0 or 1,
// shown in both value columns and never with "Wert"). Fresh, it is emptied
// and filled anew; in place, rows of the same addresses and kind keep their
// selection and scroll position and the cells whose text changed are drawn
// in bold.
void ShowResults(uint16_t start, const std::vector<uint16_t>& values, int count, bool bits,
                 bool inPlace);
// The cells of a row as the list holds it, joined by '\n'.
std::vector<std::string> RowCells(const std::string& row);
// The handler of FormatCombo: the "Wert" column shown or dropped, and
// refilled from the last read.
void FormatCommand();
