// The layout on resize: what grows, what stays, and the lower bounds.
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <functional>

#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

Box Place(int id) {
  return {TkX(id), TkY(id), TkWidth(id), TkHeight(id)};
}

class WindowLayoutTest : public ToolTest {
 protected:
  void ResizeTo(int width, int height) {
    TkResizeWindow(MainWindow, width, height);
    Pump();
    ASSERT_EQ(TkInnerWidth(MainWindow), width);
    ASSERT_EQ(TkInnerHeight(MainWindow), height);
  }
  // Below the list: the cyclic read's counters, 4 below it and 20 high, then
  // 15 to the panel's bottom.
  static constexpr int kCountersRoom = 4 + 20 + 15;
  int ListBottomGap() {
    return TkWindowY(ModePanel) + TkHeight(ModePanel) - TkWindowY(ResultList) -
           TkHeight(ResultList);
  }
};

// The build ends with the layout: the size event of its width correction
// finds everything in place and moves nothing.
TEST_F(WindowLayoutTest, TheBuildLeavesTheWindowAsItsFirstLayoutDoes) {
  const std::vector<int> ids = {ModePanel, LogoImage, LogView, ClearLogButton, ResultList};
  std::vector<Box> built;
  for (int id : ids) built.push_back(Place(id));
  EXPECT_EQ(std::vector<Box>(built.begin(), built.end() - 1),
            (std::vector<Box>{
                {10, 88, 700, 582}, {858, 72, 200, 47}, {720, 129, 338, 526}, {720, 82, 110, 26}}));
  EXPECT_EQ(ListBottomGap(), kCountersRoom);
  Pump();
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Place(ids[i]), built[i]) << ids[i];
}

TEST_F(WindowLayoutTest, SizesFollowTheWindow) {
  struct Case {
    int width, height;
    Box panel, logo, log;
  } cases[] = {
      // The smallest size the user can drag to.
      {1078, 480, {10, 88, 700, 362}, {858, 72, 200, 47}, {720, 129, 338, 306}},
      // Taller: panel, list and log grow by the same amount.
      {1078, 900, {10, 88, 700, 782}, {858, 72, 200, 47}, {720, 129, 338, 726}},
      // Wider: only the log widens and the logo moves right.
      {1500, 700, {10, 88, 700, 582}, {1280, 72, 200, 47}, {720, 129, 760, 526}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 10000 + c.height);
    ResizeTo(c.width, c.height);
    EXPECT_EQ(Place(ModePanel), c.panel);
    EXPECT_EQ(Place(LogoImage), c.logo);
    EXPECT_EQ(Place(LogView), c.log);
    EXPECT_EQ(ListBottomGap(), kCountersRoom);
    EXPECT_EQ(Place(ClearLogButton), (Box{720, 82, 110, 26}));
    EXPECT_EQ(TkWindowX(LogoImage) + TkWidth(LogoImage), c.width - 20);
  }
}

TEST_F(WindowLayoutTest, ControlsOnTheLeftNeverChange) {
  const int ids[] = {PortCombo,   TimeoutSpin,      ScanButton, CloseButton,
                     StatusLabel, ReadAddressField, ReadButton, WriteMultiButton};
  std::vector<Box> before;
  for (int id : ids) before.push_back(Place(id));
  ResizeTo(1400, 1000);
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(Place(ids[i]), before[i]) << ids[i];
  EXPECT_EQ(TkWidth(ResultList), 670);
}

TEST_F(WindowLayoutTest, BelowTheLowerBoundsListAndLogKeepTheirLeastSizes) {
  TkSetMinInnerSize(MainWindow, 100, 100);
  ResizeTo(600, 180);
  EXPECT_EQ(TkHeight(ModePanel), 180 - 122 - 30);
  EXPECT_EQ(TkHeight(ResultList), 80);
  EXPECT_EQ(TkWidth(LogView), 50);
  EXPECT_EQ(TkHeight(LogView), 50);
  EXPECT_EQ(TkX(LogoImage), 600 - 220);
}

// Narrower than the row of line settings and port buttons: the buttons and
// "Log löschen" in a second row, the status line, the panel and the log below
// it, the logo left out. Wide again, everything is back where it was drawn.
TEST_F(WindowLayoutTest, ANarrowWindowTakesTheButtonsIntoASecondRow) {
  const int ids[] = {ScanButton, OpenButton, CloseButton,   StatusLabel,
                     ModePanel,  LogView,    ClearLogButton};
  std::vector<Box> drawn;
  for (int id : ids) drawn.push_back(Place(id));
  for (const int width : {1077, 1016, 903, 790}) {
    SCOPED_TRACE(width);
    ResizeTo(width, 600);
    EXPECT_EQ(Place(ScanButton), (Box{10, 62, 84, 24}));
    EXPECT_EQ(Place(OpenButton), (Box{104, 62, 88, 24}));
    EXPECT_EQ(Place(CloseButton), (Box{202, 62, 96, 24}));
    EXPECT_EQ(Place(StatusLabel), (Box{10, 96, 600, 20}));
    EXPECT_EQ(Place(ModePanel), (Box{10, 122, 700, 600 - 122 - 30}));
    EXPECT_EQ(Place(ClearLogButton), (Box{720, 62, 110, 26}));
    EXPECT_EQ(Place(LogView), (Box{720, 96, width - 740, 600 - 96 - 45}));
    EXPECT_FALSE(TkWidget(LogoImage)->isVisible());
    EXPECT_LE(TkX(CloseButton) + TkWidth(CloseButton), width);
    EXPECT_EQ(ListBottomGap(), kCountersRoom);
  }
  ResizeTo(1078, 700);
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(Place(ids[i]), drawn[i]) << ids[i];
  EXPECT_TRUE(TkWidget(LogoImage)->isVisible());
}

// The data points' list grows with the panel; its counters and the row of
// reading and writing keep below it, the row 15 above the panel's bottom;
// at the least height the list keeps 60 and all still fits.
TEST_F(WindowLayoutTest, TheDataPointsRowsKeepBelowTheirList) {
  for (const auto& [width, height] : {std::pair{1078, 700}, {1078, 480}, {1078, 900}, {790, 437}}) {
    SCOPED_TRACE(width * 10000 + height);
    ResizeTo(width, height);
    const int listBottom = TkY(PointList) + TkHeight(PointList);
    EXPECT_EQ(TkY(PointStatsLabel), listBottom + 4);
    const int rowY = TkY(PointStatsLabel) + 20 + 6;
    for (int id : {ReadPointsButton, PointCyclicCheck, PointIntervalSpin, PointValueField,
                   WritePointButton}) {
      EXPECT_EQ(TkY(id), rowY) << id;
    }
    EXPECT_EQ(TkY(PointValueLabel), rowY + 2);
    EXPECT_GE(TkHeight(PointList), 60);
    EXPECT_LE(TkWindowY(WritePointButton) + 24 + 15, TkWindowY(ModePanel) + TkHeight(ModePanel));
  }
  // Above the least height the row stands exactly 15 above the bottom.
  ResizeTo(1078, 700);
  EXPECT_EQ(TkWindowY(WritePointButton) + 24 + 15, TkWindowY(ModePanel) + TkHeight(ModePanel));
}

// The handle between the tabs and the log: where it is drawn at the start,
// dragged with the mouse or moved by keys, the panel ends at it and the log
// and its button start after it, within the panel's least and drawn widths.
TEST_F(WindowLayoutTest, TheHandleGivesTheLogWhatTheTabsCanDoWithout) {
  EXPECT_EQ(Place(LogSplitter), (Box{710, 88, 10, 582}));
  QWidget* handle = TkWidget(LogSplitter);
  // The least: the tab bar whole, and 10 beside it.
  const int least = 10 + TkTabBarWidth(ModePanel) + 10;
  ASSERT_GT(least, 300);
  ASSERT_LT(least, 600);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  // Dragged, as far as it is drawn, and past both ends: the pointer's
  // places are the window's, while the handle moves under it.
  const auto drag = [&](int by) {
    const QPoint from = handle->mapToParent(grip);
    const auto at = [&](int dx) { return handle->mapFromParent(from + QPoint(dx, 0)); };
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, at(by / 2));
    QTest::mouseMove(handle, at(by));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(by));
    Pump();
  };
  const struct Case {
    const char* what;
    std::function<void()> move;
    int split; /* x of the handle afterwards */
  } cases[] = {
      {"dragged 50 to the left", [&] { drag(-50); }, 660},
      {"dragged past the least width of the tabs", [&] { drag(-400); }, least},
      {"Right", [&] { QTest::keyClick(handle, Qt::Key_Right); }, least + 10},
      {"End", [&] { QTest::keyClick(handle, Qt::Key_End); }, 710},
      {"Left", [&] { QTest::keyClick(handle, Qt::Key_Left); }, 700},
      {"Home", [&] { QTest::keyClick(handle, Qt::Key_Home); }, least},
      {"dragged past the width as drawn", [&] { drag(600); }, 710},
      {"dragged back 100", [&] { drag(-100); }, 610},
  };
  handle->setFocus(Qt::TabFocusReason);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    Pump();
    EXPECT_EQ(Place(LogSplitter), (Box{c.split, 88, 10, 582}));
    EXPECT_EQ(Place(ModePanel), (Box{10, 88, c.split - 10, 582}));
    EXPECT_EQ(Place(LogView), (Box{c.split + 10, 129, 1078 - c.split - 30, 526}));
    EXPECT_EQ(Place(ClearLogButton), (Box{c.split + 10, 82, 110, 26}));
  }
  // A new size keeps the split; so does the narrow layout, its "Log
  // löschen" clear of the port buttons in the second row.
  ResizeTo(1300, 800);
  EXPECT_EQ(Place(LogView), (Box{620, 129, 1300 - 640, 626}));
  QTest::keyClick(handle, Qt::Key_Home);
  ResizeTo(900, 600);
  EXPECT_EQ(Place(ClearLogButton), (Box{least + 10, 62, 110, 26}));
  EXPECT_GT(TkX(ClearLogButton), TkX(CloseButton) + TkWidth(CloseButton));
  EXPECT_EQ(Place(LogView), (Box{least + 10, 96, 900 - least - 30, 600 - 96 - 45}));
  // Every tab whole in the bar at the least width.
  auto* bar = static_cast<QTabWidget*>(TkWidget(ModePanel))->tabBar();
  EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width());
}

// A panel narrower than its tabs' controls scrolls them sideways, and what
// grows downwards in them ends above that scroll bar, as it ends above the
// panel's bottom when there is none.
TEST_F(WindowLayoutTest, ANarrowedPanelScrollsItsTabsSideways) {
  const int listBottom = ListBottomGap();
  QTest::keyClick(TkWidget(LogSplitter), Qt::Key_Home);
  Pump();
  auto* tabs = static_cast<QTabWidget*>(TkWidget(ModePanel));
  for (int tab = 0; tab < tabs->count(); ++tab) {
    SCOPED_TRACE(tab);
    TkSetState(ModePanel, tab);
    Pump();
    auto* area = qobject_cast<QScrollArea*>(tabs->widget(tab));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    // Every control of the page can be scrolled to.
    EXPECT_EQ(area->horizontalScrollBar()->maximum(),
              area->widget()->childrenRect().right() + 1 - area->viewport()->width());
    const QRect seen = area->viewport()->rect();
    for (int id : {PollStatsLabel, TrendPlot, ApplyFoundButton, DiagnoseButton}) {
      QWidget* w = TkWidget(id);
      if (w->parentWidget() != area->widget()) continue;
      const QRect inViewport(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
      EXPECT_LE(inViewport.bottom(), seen.bottom()) << id;
    }
  }
  const int bar = TkPageScrollBarHeight(ResultList);
  EXPECT_GT(bar, 0);
  EXPECT_EQ(ListBottomGap(), listBottom + bar);
  QTest::keyClick(TkWidget(LogSplitter), Qt::Key_End);
  Pump();
  EXPECT_EQ(TkPageScrollBarHeight(ResultList), 0);
  EXPECT_EQ(ListBottomGap(), listBottom);
}

TEST_F(WindowLayoutTest, MinimisingQueuesNoSizeEventAndRestoringQueuesOne) {
  Pump();
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->setWindowState(Qt::WindowMinimized);
  TkEvent event;
  EXPECT_FALSE(TkPollEvent(event));
  window->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(TkPollEvent(event));
  EXPECT_EQ(event.kind, TkEventKind::Size);
  EXPECT_EQ(event.window, MainWindow);
}

TEST_F(WindowLayoutTest, OnlyTheNewestOfWaitingSizeEventsIsKept) {
  Pump();
  TkResizeWindow(MainWindow, 1200, 700);
  TkResizeWindow(MainWindow, 1300, 800);
  int sizeEvents = 0;
  TkEvent event;
  while (TkPollEvent(event)) sizeEvents += event.kind == TkEventKind::Size;
  EXPECT_EQ(sizeEvents, 1);
}

// A window goes where it is asked, in layout pixels from the top-left of
// the screen's free area, or centred along an axis asked so.
TEST_F(WindowLayoutTest, ANewWindowTakesItsPlaceOrIsCentred) {
  constexpr int kWindow = 9901;
  const struct Case {
    int x, y;
  } cases[] = {{40, 30}, {kTkCentred, 25}, {0, kTkCentred}, {kTkCentred, kTkCentred}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    ASSERT_TRUE(TkCreateWindow(kWindow, c.x, c.y, 200, 100, "Probe", false));
    QMainWindow* window = TkWindowWidget(kWindow);
    const QRect free = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Centred with its frame; offscreen the frame has no title bar, and
    // the toolkit counts one of 40 and borders of 4 until it has.
    const QSize drawn = frame.height() - window->height() < 16
                            ? window->size() + QSize(2 * 4, 40 + 4)
                            : frame.size();
    const int centredX = free.x() + (free.width() - drawn.width()) / 2;
    const int centredY = free.y() + (free.height() - drawn.height()) / 2;
    EXPECT_EQ(frame.x(), c.x == kTkCentred ? centredX : free.x() + int(c.x * TkScale()));
    EXPECT_EQ(frame.y(), c.y == kTkCentred ? centredY : free.y() + int(c.y * TkScale()));
    TkCloseWindow(kWindow);
  }
}

}  // namespace
