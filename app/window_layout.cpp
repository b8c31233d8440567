// The layout on resize. One rule for every size: a window wide enough for the
// row of line settings and port buttons is laid out as drawn; a narrower one
// (a small screen, a large font) takes the port buttons and "Log löschen" into
// a second row, moves the status line, the tab panel and the log down by that
// row and leaves the logo out. Either way the tab panel, its result list, the
// search's list, the plot and the data points' list grow downwards, the
// counters and the buttons keep below their lists, the log grows to the right
// and downwards, and the logo keeps to the top right. The handle between the
// panel and the log, as wide as the gap between them, narrows the panel as
// far as the operator moves it to the left and widens the log by as much;
// its tabs then scroll sideways.
#include <algorithm>

#include "app/main_window.h"
#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

namespace {
constexpr int kRowGap = 34;          /* from one row of controls to the next */
constexpr int kButtonGap = 10;       /* between the port buttons */
constexpr int kEdge = 10;            /* left of the first control of a row */
constexpr int kStatusGap = 26;       /* from the status line to the tab panel */
constexpr int kPanelGap = 30;        /* below ModePanel */
constexpr int kListGap = 15;         /* below ResultList inside the panel */
constexpr int kLogoMargin = 20;      /* logo to the right edge and to the buttons above it */
constexpr int kLogoGap = 10;         /* logo to LogView */
constexpr int kLogRightGap = 20;     /* right of LogView */
constexpr int kLogBottomGap = 45;    /* below LogView */
constexpr int kClearLogGap = 8;      /* below "Log löschen" in a narrow window */
constexpr int kListMinHeight = 80;   /* least height of ResultList */
constexpr int kLogMinSize = 50;      /* least width and height of LogView */
constexpr int kPollStatsHeight = 20; /* PollStatsLabel, below ResultList */
constexpr int kPollStatsGap = 4;
constexpr int kSearchButtonGap = 8;     /* from SearchResultList to the buttons below it */
constexpr int kPointListMinHeight = 60; /* the tab's fields above it take more of the least panel */
constexpr int kPointRowGap = 6;         /* from the points' counters to the row below them */

// The port buttons in a row from x on, at y.
void PlacePortButtons(int x, int y) {
  for (int id : {ScanButton, OpenButton, CloseButton}) {
    TkMoveControl(id, x, y, kTkKeep, kTkKeep);
    x += TkWidth(id) + kButtonGap;
  }
}

}  // namespace

int WideLayoutWidth() {
  return TkX(TimeoutSpin) + TkWidth(TimeoutSpin) + kButtonGap + TkWidth(ScanButton) +
         TkWidth(OpenButton) + TkWidth(CloseButton) + 3 * kButtonGap;
}

int NarrowLayoutWidth() {
  return std::max(TkX(TimeoutSpin) + TkWidth(TimeoutSpin) + kButtonGap,
                  TkX(LogView) + kLogMinSize + kLogRightGap);
}

int LeastLayoutHeight() {
  return TkY(PortCombo) + 2 * kRowGap + kStatusGap + kLeastPanelHeight + kPanelGap;
}

void LayoutMainWindow() {
  const int w = TkInnerWidth(MainWindow), h = TkInnerHeight(MainWindow);
  const bool wide = w >= WideLayoutWidth();
  const int fieldY = TkY(PortCombo);
  const int secondRowY = fieldY + kRowGap;
  if (wide) {
    PlacePortButtons(TkX(TimeoutSpin) + TkWidth(TimeoutSpin) + kButtonGap, fieldY);
  } else {
    PlacePortButtons(kEdge, secondRowY);
  }
  const int statusY = wide ? secondRowY : secondRowY + kRowGap;
  TkMoveControl(StatusLabel, kTkKeep, statusY, kTkKeep, kTkKeep);

  // The panel as wide as LogSplitter beside it leaves it.
  const int panelX = TkX(ModePanel), panelY = statusY + kStatusGap;
  const int panelHeight = h - statusY - kStatusGap - kPanelGap;
  // Never so narrow that the tab bar would hide a tab.
  const int least = panelX + std::min(kPanelWidth, TkTabBarWidth(ModePanel) + kTabBarRoom);
  TkSetSplitRange(LogSplitter, least, panelX + kPanelWidth);
  const int split = std::clamp(TkX(LogSplitter), least, panelX + kPanelWidth);
  TkMoveControl(ModePanel, kTkKeep, panelY, split - panelX, panelHeight);
  TkMoveControl(LogSplitter, split, panelY, kSplitWidth, panelHeight);
  const int panelBottom = TkWindowY(ModePanel) + TkHeight(ModePanel);
  // What grows downwards in a tab ends above the scroll bar a narrowed
  // panel shows below it.
  const auto bottomFor = [&](int id) { return panelBottom - TkPageScrollBarHeight(id); };
  TkMoveControl(ResultList, kTkKeep, kTkKeep, kTkKeep,
                std::max(kListMinHeight, bottomFor(ResultList) - TkWindowY(ResultList) - kListGap -
                                             kPollStatsHeight - kPollStatsGap));
  TkMoveControl(PollStatsLabel, kTkKeep, TkY(ResultList) + TkHeight(ResultList) + kPollStatsGap,
                kTkKeep, kPollStatsHeight);
  TkMoveControl(TrendPlot, kTkKeep, kTkKeep, kTkKeep,
                std::max(kListMinHeight, bottomFor(TrendPlot) - TkWindowY(TrendPlot) - kListGap));
  // The finds of a search grow downwards too, their buttons below them.
  TkMoveControl(
      SearchResultList, kTkKeep, kTkKeep, kTkKeep,
      std::max(kListMinHeight, bottomFor(SearchResultList) - TkWindowY(SearchResultList) -
                                   kListGap - TkHeight(ApplyFoundButton) - kSearchButtonGap));
  const int searchButtonsY = TkY(SearchResultList) + TkHeight(SearchResultList) + kSearchButtonGap;
  for (int id : {ApplyFoundButton, IdentifyButton, DiagnoseButton}) {
    TkMoveControl(id, kTkKeep, searchButtonsY, kTkKeep, kTkKeep);
  }

  // The data points' list too, its counters and the row of reading and
  // writing below it.
  TkMoveControl(PointList, kTkKeep, kTkKeep, kTkKeep,
                std::max(kPointListMinHeight, bottomFor(PointList) - TkWindowY(PointList) -
                                                  kListGap - TkHeight(ReadPointsButton) -
                                                  kPointRowGap - kPollStatsHeight - kPollStatsGap));
  const int pointStatsY = TkY(PointList) + TkHeight(PointList) + kPollStatsGap;
  TkMoveControl(PointStatsLabel, kTkKeep, pointStatsY, kTkKeep, kPollStatsHeight);
  const int pointRowY = pointStatsY + kPollStatsHeight + kPointRowGap;
  for (int id :
       {ReadPointsButton, PointCyclicCheck, PointIntervalSpin, PointValueField, WritePointButton}) {
    TkMoveControl(id, kTkKeep, pointRowY, kTkKeep, kTkKeep);
  }
  TkMoveControl(PointValueLabel, kTkKeep,
                pointRowY + (TkHeight(PointValueField) - TkHeight(PointValueLabel)) / 2, kTkKeep,
                kTkKeep);

  // What was heard grows downwards, its buttons below it.
  TkMoveControl(
      MonitorList, kTkKeep, kTkKeep, kTkKeep,
      std::max(kListMinHeight, bottomFor(MonitorList) - TkWindowY(MonitorList) - kListGap -
                                   TkHeight(SaveCaptureButton) - kSearchButtonGap));
  const int monitorButtonsY = TkY(MonitorList) + TkHeight(MonitorList) + kSearchButtonGap;
  for (int id : {SaveCaptureButton, ClearMonitorButton}) {
    TkMoveControl(id, kTkKeep, monitorButtonsY, kTkKeep, kTkKeep);
  }

  int logY = statusY;
  if (TkControlExists(LogoImage)) {
    TkShowControl(LogoImage, wide);
    TkMoveControl(LogoImage, w - kLogoMargin - TkWidth(LogoImage),
                  fieldY + TkHeight(ScanButton) + kLogoMargin, kTkKeep, kTkKeep);
  }
  // The log and its button from the handle on.
  const int logX = split + kSplitWidth;
  if (wide) {
    // "Log löschen" beside the logo, the log below it.
    const int logoTop = TkWindowY(LogoImage), logoHeight = TkHeight(LogoImage);
    logY = logoTop + logoHeight + kLogoGap;
    TkMoveControl(ClearLogButton, logX, logoTop + (logoHeight - TkHeight(ClearLogButton)) / 2,
                  kTkKeep, kTkKeep);
  } else {
    TkMoveControl(ClearLogButton, logX, secondRowY, kTkKeep, kTkKeep);
    logY = secondRowY + TkHeight(ClearLogButton) + kClearLogGap;
  }
  TkMoveControl(LogView, logX, logY, std::max(kLogMinSize, w - logX - kLogRightGap),
                std::max(kLogMinSize, h - logY - kLogBottomGap));
}
