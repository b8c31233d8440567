// The main window: its build at start-up and its layout on every resize.
#pragma once

#include <string>

// Build the window with every control; it ends with the layout, which every
// size event runs again. A port given is put into "Port" instead of the first
// one found, not opened.
void BuildMainWindow(const std::string& port = "");
// The tab "Verlauf" of the mode panel, its controls with their start values.
void BuildTrendTab();
// The tab "Datenpunkte", after "Verlauf".
void BuildPointsTab();
// A label and its text field in a row of a tab: the field at x, y, the
// label before it at labelX, 4 pixels lower.
void Field(int id, int labelX, int labelWidth, const char* caption, int x, int y, int width,
           const char* text, const char* tip);
// The first items of a list's context menu: "Kopieren" and "Alles auswählen".
void AddCopyMenuItems(int list, int copyItem, int selectAllItem);
// The tab "Mithören", after "Datenpunkte".
void BuildMonitorTab();
// The tabs "Gerät" and "Dateien", after "Mithören".
void BuildDeviceTab();
void BuildFilesTab();
// Fit the port buttons, the status line, the panel, the result list, the
// logo, the log and its button to the window's inner size.
void LayoutMainWindow();
// The height the tab panel needs for the tallest tab's controls, with its
// tab bar: the frames of "Schreiben" reach 250 below the bar.
constexpr int kLeastPanelHeight = 285;
// The tab panel's width as drawn, which its tabs' controls need; the room
// that LogSplitter leaves it right of its tab bar, the least it narrows to;
// the handle's width, the gap between the panel and the log.
constexpr int kPanelWidth = 700;
constexpr int kTabBarRoom = 10;
constexpr int kSplitWidth = 10;
// The least inner width at which the window is laid out as drawn, with the
// port buttons in the row of line settings; the least width and height of
// the narrower layout, and so of the window.
int WideLayoutWidth();
int NarrowLayoutWidth();
int LeastLayoutHeight();
