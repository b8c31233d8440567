// The multi-column list: rows highlighted across, an extended selection,
// the copy key copying whole rows as a spreadsheet takes them. Part of the
// toolkit; control_kinds.cpp reads its rows and selection through these.
#pragma once

#include <QString>
#include <string>

class QTreeWidget;

namespace tk {

// The selected rows as a spreadsheet takes them: the column titles, then
// the rows in order, cells separated by tabs; "" when none is selected.
QString RowsText(QTreeWidget* list);
// The cells of row index in the columns shown, joined by '\n'.
std::string RowText(QTreeWidget* list, int index);
// Add rows first to last to the selection.
void SelectRows(QTreeWidget* list, int first, int last);

}  // namespace tk
