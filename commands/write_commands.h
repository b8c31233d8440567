// The register writes: one register with function 06, a list with function
// 16 (in the format of WriteFormatCombo), a masked write with function 22,
// a write and a read in one request with function 23; and the write of a
// typed list that the coil list shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void WriteSingleCommand();
void WriteMultiCommand();
void MaskWriteCommand();
void ReadWriteCommand();

// A write of a typed list of values from a start address: where they are
// typed, what they may be, and how they are written and logged.
struct ListWrite {
  int addressField, valuesField;
  const char* example; /* the list the note on an empty field offers */
  int most;            /* values one request carries */
  // Shows the note on a value that may not be written and returns true;
  // position counts from 1.
  bool (*refusePiece)(const std::string& piece, int position);
  // The transaction with the first count values; its result code.
  int (*write)(uint16_t start, const std::vector<uint16_t>& values, int count);
  const char* label; /* in the summary, "FC16" */
  const char* unit;  /* in the summary, "Register" */
  bool bits;         /* the values are 0 or 1 and logged as bits */
  // The list of the format chosen here (WriteFormatCombo), 0 for values of
  // one register or bit each.
  int formatCombo = 0;
};
// The command of a list write: the checks of what was typed, the write, the
// log or the failure report.
void WriteListCommand(const ListWrite& list);
