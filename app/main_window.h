// The main window: its build at start-up and its layout on every resize.
#pragma once

#include <string>

// Build the window with every control; it ends with the layout, which every
// size event runs again. A port given is put into "Port" instead of the first
// one found, not opened.
void BuildMainWindow(const std::string& port = "");
// The tab "Verlauf" of the mode panel, its controls with their start values.
void BuildTrendTab();
// Fit the panel, the result list, the logo, the log and its button to the
// window's inner size.
void LayoutMainWindow();
