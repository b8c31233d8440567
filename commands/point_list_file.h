// The list file of the tab "Datenpunkte": CSV for German spreadsheets,
// UTF-8, ";" between the cells, a header row and a row per data point. Read
// back, it takes a vendor's register list too: German or English column
// names, ";", "," or a tab between the cells, PLC numbers in a "Register"
// column. Pure functions.
#pragma once

#include <string>
#include <vector>

#include "commands/data_point.h"

// The header the tool writes.
extern const char kPointListHeader[];

// The file of points: the header, then a row per point, each line ended
// by a line feed.
std::string PointListText(const std::vector<DataPoint>& points);

// The points of a list file's text, each checked as the entry fields check
// it; a row without a slave id takes slave. "" when every row is a point,
// else the first fault, named by its line as an editor counts them, the
// header line 1 ("Zeile 7: Adresse 70000 liegt außerhalb 0–65535"), and
// points is left as it was.
std::string ReadPointList(const std::string& text, int slave, std::vector<DataPoint>& points);
