// The columns of MonitorList, the list of the tab "Mithören", and the maker
// of its cells from the records its rows keep.
#pragma once

#include <string>
#include <string_view>

// The columns of MonitorList, in order.
struct MonitorColumn {
  const char* title;
  int width;
};
inline constexpr MonitorColumn kMonitorColumns[] = {
    {"Zeit", 90},     {"Slave", 45},       {"Funktion", 65}, {"Anfrage", 150},
    {"Antwort", 150}, {"Antwortzeit", 80}, {"Status", 90},
};

// A cell of MonitorList made from a record; column -1 its tooltip, the
// silence before each frame.
std::string HeardCell(std::string_view record, int column);
