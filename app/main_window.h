// The main window: its build at start-up and its layout on every resize.
#pragma once

// Figures that the build and the layout on resize share, in logical pixels.
// The build alone puts the logo 10 below the buttons; the layout moves it to
// kLogoMargin below them.
constexpr int kLogoMargin = 20;   /* logo to the right edge, after a layout also to the buttons */
constexpr int kPanelGap = 30;     /* below ModePanel */
constexpr int kListGap = 15;      /* below ResultList inside the panel */
constexpr int kLogoGap = 10;      /* logo to LogView */
constexpr int kLogRightGap = 20;  /* right of LogView */
constexpr int kLogBottomGap = 45; /* below LogView */

void BuildMainWindow();
void LayoutMainWindow();
