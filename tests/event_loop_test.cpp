// The dispatch table: each event reaches its handler and nothing else.
#include "app/event_loop.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QTest>
#include <chrono>

#include "app/info_window.h"
#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

class EventLoopTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
  }
  // The log and the boxes a button press leads to.
  struct Outcome {
    std::vector<std::string> log;
    std::vector<ShownBox> boxes;
  };
  Outcome PressAndWatch(int button) {
    TkClearItems(LogView);
    ShownBoxes.clear();
    Press(button);
    return {LogTexts(), ShownBoxes};
  }
};

TEST_F(EventLoopTest, EachButtonReachesItsHandler) {
  const ShownBox noPort{"Hinweis", "Bitte zuerst den Port öffnen."};
  struct Row {
    int button;
    std::vector<std::string> log;
    std::vector<ShownBox> boxes;
  } rows[] = {
      {ScanButton, {"Keine verfügbaren Ports gefunden.", "Portliste aktualisiert."}, {}},
      {OpenButton, {}, {{"Hinweis", "Bitte einen Port wählen/eingeben."}}},
      {CloseButton, {"Port geschlossen."}, {}},
      {ReadButton, {}, {noPort}},
      {WriteSingleButton, {}, {noPort}},
      {WriteMultiButton, {}, {noPort}},
      {WriteSingleCoilButton, {}, {noPort}},
      {WriteMultiCoilButton, {}, {noPort}},
      {ClearLogButton, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    Outcome outcome = PressAndWatch(row.button);
    EXPECT_EQ(outcome.log, row.log);
    EXPECT_EQ(outcome.boxes, row.boxes);
  }
}

TEST_F(EventLoopTest, ClearLogEmptiesTheLogAndAnEmptyLogStaysEmpty) {
  ASSERT_EQ(TkItemCount(LogView), 2);
  Press(ClearLogButton);
  EXPECT_EQ(TkItemCount(LogView), 0);
  Press(ClearLogButton);
  EXPECT_EQ(TkItemCount(LogView), 0);
  Press(CloseButton);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Port geschlossen."});
}

TEST_F(EventLoopTest, LogoOpensTheMakerSiteOnLeftClicksOnly) {
  QWidget* logo = TkWidget(LogoImage);
  ASSERT_NE(logo, nullptr);
  QTest::mouseClick(logo, Qt::RightButton);
  QTest::mouseEvent(QTest::MouseDClick, logo, Qt::RightButton, {}, QPoint(5, 5));
  Pump();
  EXPECT_TRUE(OpenedUrls.empty());

  QTest::mouseClick(logo, Qt::LeftButton);
  Pump();
  EXPECT_EQ(OpenedUrls, std::vector<std::string>{MakerSiteUrl});

  OpenedUrls.clear();
  QTest::mouseEvent(QTest::MouseDClick, logo, Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  EXPECT_EQ(OpenedUrls, std::vector<std::string>{MakerSiteUrl});
}

TEST_F(EventLoopTest, OtherEventsAreTakenAndDoNothing) {
  // Each passes a test in the dispatch that keeps it from a handler or from
  // ending the loop.
  const struct Row {
    const char* what;
    TkEvent event;
  } rows[] = {
      {"a control without a handler", {TkEventKind::Control, MainWindow, StatusLabel, 0}},
      {"a right click on the logo", {TkEventKind::Control, MainWindow, LogoImage, kTkRightClick}},
      {"a right double-click on the logo",
       {TkEventKind::Control, MainWindow, LogoImage, kTkRightDoubleClick}},
      {"a main window button's id from the info window",
       {TkEventKind::Control, InfoWindow, ClearLogButton, 0}},
      {"a right click on the donation button",
       {TkEventKind::Control, InfoWindow, DonationImage, kTkRightClick}},
      {"another menu item", {TkEventKind::Menu, MainWindow, 2999, 0}},
      {"a close of the info window", {TkEventKind::Close, InfoWindow, 0, 0}},
      {"no event", {TkEventKind::None, 0, 0, 0}},
  };
  const std::vector<std::string> log = LogTexts();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(DispatchEvent(row.event));
    EXPECT_EQ(LogTexts(), log);
    EXPECT_TRUE(OpenedUrls.empty());
    EXPECT_FALSE(TkWindowExists(InfoWindow));
    EXPECT_TRUE(TkWindowExists(MainWindow));
  }
}

TEST_F(EventLoopTest, ClosingTheMainWindowEndsTheLoop) {
  EXPECT_TRUE(Pump());
  TkWindowWidget(MainWindow)->close();
  EXPECT_FALSE(Pump());
  // The window stays until shutdown releases it.
  EXPECT_TRUE(TkWindowExists(MainWindow));
}

TEST_F(EventLoopTest, MenuItemOpensTheInfoWindow) {
  EXPECT_TRUE(ChooseInfoMenuItem());
  EXPECT_TRUE(TkWindowExists(InfoWindow));
}

// A timer comes at its time, never before it, at each length.
TEST_F(EventLoopTest, ATimerIsNeverDueBeforeItsTime) {
  constexpr int kTimer = 9001;
  for (int ms : {0, 1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE(ms);
    const auto start = std::chrono::steady_clock::now();
    TkStartTimer(kTimer, ms);
    TkEvent event;
    do {
      event = TkWaitEvent();
    } while (event.kind != TkEventKind::Timer || event.id != kTimer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
  }
}

// A timer of 0 ms is due at the next turn of the loop: what waits already
// comes before it, it counts as running until it comes, it comes once
// however often it was started, and stopped it does not come.
TEST_F(EventLoopTest, ATimerOfNoTimeIsDueAtTheNextTurnOnce) {
  constexpr int kTimer = 9002;
  Pump();
  static_cast<QAbstractButton*>(TkWidget(ClearLogButton))->click();
  TkStartTimer(kTimer, 0);
  TkStartTimer(kTimer, 0);
  EXPECT_TRUE(TkTimerRunning(kTimer));
  TkEvent event = TkWaitEvent();
  EXPECT_EQ(event.kind, TkEventKind::Control);
  event = TkWaitEvent();
  EXPECT_EQ(event.kind, TkEventKind::Timer);
  EXPECT_EQ(event.id, kTimer);
  EXPECT_FALSE(TkTimerRunning(kTimer));
  EXPECT_FALSE(TkPollEvent(event)) << "a second event of the timer";
  TkStartTimer(kTimer, 0);
  TkStopTimer(kTimer);
  EXPECT_FALSE(TkTimerRunning(kTimer));
  EXPECT_FALSE(TkPollEvent(event)) << "an event of a timer stopped";
}

}  // namespace
