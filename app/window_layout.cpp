// The layout on resize: the tab panel and its result list grow downwards, the
// cyclic read's counters keep below the list, the log grows to the right and
// downwards, the logo keeps to the top right.
#include <algorithm>

#include "app/main_window.h"
#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

namespace {
constexpr int kPanelGap = 30;        /* below ModePanel */
constexpr int kListGap = 15;         /* below ResultList inside the panel */
constexpr int kLogoMargin = 20;      /* logo to the right edge and to the buttons above it */
constexpr int kLogoGap = 10;         /* logo to LogView */
constexpr int kLogRightGap = 20;     /* right of LogView */
constexpr int kLogBottomGap = 45;    /* below LogView */
constexpr int kListMinHeight = 80;   /* least height of ResultList */
constexpr int kLogMinSize = 50;      /* least width and height of LogView */
constexpr int kPollStatsHeight = 20; /* PollStatsLabel, below ResultList */
constexpr int kPollStatsGap = 4;
}  // namespace

void LayoutMainWindow() {
  const int w = TkInnerWidth(MainWindow), h = TkInnerHeight(MainWindow);

  TkMoveControl(ModePanel, kTkKeep, kTkKeep, kTkKeep, h - TkY(ModePanel) - kPanelGap);
  const int panelBottom = TkWindowY(ModePanel) + TkHeight(ModePanel);
  TkMoveControl(ResultList, kTkKeep, kTkKeep, kTkKeep,
                std::max(kListMinHeight, panelBottom - TkWindowY(ResultList) - kListGap -
                                             kPollStatsHeight - kPollStatsGap));
  TkMoveControl(PollStatsLabel, kTkKeep, TkY(ResultList) + TkHeight(ResultList) + kPollStatsGap,
                kTkKeep, kPollStatsHeight);

  if (TkControlExists(LogoImage)) {
    TkMoveControl(LogoImage, w - kLogoMargin - TkWidth(LogoImage),
                  TkY(ScanButton) + TkHeight(ScanButton) + kLogoMargin, kTkKeep, kTkKeep);
  }
  const int logoTop = TkWindowY(LogoImage), logoHeight = TkHeight(LogoImage);
  const int logY = logoTop + logoHeight + kLogoGap;
  TkMoveControl(LogView, kTkKeep, logY, std::max(kLogMinSize, w - TkX(LogView) - kLogRightGap),
                std::max(kLogMinSize, h - logY - kLogBottomGap));

  if (TkControlExists(ClearLogButton)) {
    TkMoveControl(ClearLogButton, TkX(LogView),
                  logoTop + (logoHeight - TkHeight(ClearLogButton)) / 2, kTkKeep, kTkKeep);
  }
}
