// The commands of the tab "Datenpunkte" besides its rounds: the entry
// fields and the list's rows, the take-over of the read tab's block, the
// write of a row's new value, and the list files.
#pragma once

#include <string>

// The handlers of AddPointButton, ChangePointButton and RemovePointsButton:
// a row from the fields, the selected row from them, the selected rows out.
void AddPointCommand();
void ChangePointCommand();
void RemovePointsCommand();
// The handler of TakeOverReadButton: a row per register or bit (per value
// in a 32-bit format) of the block the read tab names.
void TakeOverReadCommand();
// A selection in PointList: the entry fields take the selected row.
void PointSelectedCommand();
// A choice in PointAreaCombo: format and factor only for registers.
void PointAreaCommand();
// The handler of WritePointButton: "Neuer Wert:" written to the selected
// row in its format and scaling, then read back.
void WritePointCommand();
// "Liste öffnen..." and "Liste speichern...".
void OpenPointListCommand();
// The list file at path in place of the list, after asking when it has
// rows; a file refused is told in the log and a box, and the list stays.
void OpenPointList(const std::string& path);
void SavePointListCommand();
