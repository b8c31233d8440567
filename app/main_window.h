// The main window: its build at start-up and its layout on every resize.
#pragma once

void BuildMainWindow();
void LayoutMainWindow();
