// The activity log: hex dumps, frame lines, the newest line in view.
#include "commands/activity_log.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <ctime>

#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

TEST(HexBytes, RendersEachByteAsTwoUpperCaseDigits) {
  const uint8_t mixed[] = {0x00, 0x0A, 0xFF};
  const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  struct Case {
    const uint8_t* bytes;
    int64_t n;
    std::string text;
  } cases[] = {
      {mixed, 3, "00 0A FF"},
      {request, 8, "01 03 00 00 00 0A C5 CD"},  // 23 characters: eight pairs, seven blanks
      {request, 1, "01"},
      {request, 0, ""},
      {request, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HexBytes(c.bytes, c.n), c.text) << c.n;
}

using ActivityLogTest = ToolTest;

TEST_F(ActivityLogTest, FrameLinesNameLabelAndLength) {
  ClearLog();
  const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  LogFrame("TX", request, 8);
  LogFrame("RX", request, 0);
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{"TX (8 B): 01 03 00 00 00 0A C5 CD", "RX (0 B): "}));
}

TEST_F(ActivityLogTest, NewestLineIsSelectedEvenAfterTheOperatorPickedAnother) {
  TkSetState(LogView, 0);
  for (int i = 0; i < 300; ++i) {
    LogLine("Zeile " + std::to_string(i));
    ASSERT_EQ(TkGetState(LogView), TkItemCount(LogView) - 1);
  }
  TkSetState(LogView, 5);
  LogLine("zuletzt");
  EXPECT_EQ(TkGetState(LogView), TkItemCount(LogView) - 1);
  EXPECT_EQ(TkItemText(LogView, TkGetState(LogView)).substr(11), "zuletzt");
}

// A clock at a local time whose hours, minutes and seconds all differ.
std::time_t LocalTime(int hour, int minute, int second) {
  std::tm at{};
  at.tm_year = 2026 - 1900;
  at.tm_mon = 11;
  at.tm_mday = 22;
  at.tm_hour = hour;
  at.tm_min = minute;
  at.tm_sec = second;
  at.tm_isdst = -1;
  return std::mktime(&at);
}

std::time_t testNow;

TEST_F(ActivityLogTest, TheTimeStampIsTheLocalHourMinuteAndSecond) {
  const auto realClock = LogClock;
  LogClock = [] { return testNow; };
  struct Case {
    int hour, minute, second;
    std::string stamp;
  } cases[] = {
      {13, 7, 42, "[13:07:42] "},
      {9, 5, 3, "[09:05:03] "},
      {0, 59, 1, "[00:59:01] "},
  };
  for (const Case& c : cases) {
    testNow = LocalTime(c.hour, c.minute, c.second);
    LogLine("Zeile");
    EXPECT_EQ(TkItemText(LogView, TkItemCount(LogView) - 1), c.stamp + "Zeile");
  }
  LogClock = realClock;
}

TEST_F(ActivityLogTest, LinesKeepTheirOrderAndTextUnchanged) {
  ClearLog();
  LogLine("eins");
  LogLine("  zwei <b>&amp;</b>");
  LogLine("");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"eins", "  zwei <b>&amp;</b>", ""}));
}

// The lines are kept end to end in blocks of 1 MiB, packed once full: lines
// that fill a block to its last byte or no longer fit, empty lines, and a
// line longer than a block all come back as they went in, in any order,
// also after a clear.
TEST_F(ActivityLogTest, LinesComeBackWhateverBlockTheyLandIn) {
  std::vector<std::string> lines;
  for (int i = 0; i < 25000; ++i) {
    lines.push_back(std::string(size_t(i % 97), char('a' + i % 26)) + std::to_string(i));
    if (i % 1000 == 0) lines.push_back("");
  }
  lines.push_back(std::string((size_t{1} << 20) - 7, 'x'));
  lines.push_back(std::string((size_t{1} << 20) + 5, 'y'));
  lines.push_back("danach");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TkClearItems(LogView);
    EXPECT_EQ(TkItemText(LogView, 0), "");
    for (const std::string& line : lines) TkAddItem(LogView, line);
    ASSERT_EQ(TkItemCount(LogView), int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(TkItemText(LogView, int(i)), lines[i]) << i;
    }
    EXPECT_EQ(TkItemText(LogView, int(lines.size())), "");
    EXPECT_EQ(TkItemText(LogView, -1), "");
    // Full blocks are kept packed: read back and forth between the first
    // one and the open one, and copied across a block's end.
    const int last = int(lines.size()) - 1;
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(TkItemText(LogView, i), lines[size_t(i)]) << i;
      ASSERT_EQ(TkItemText(LogView, last - i % 3), lines[size_t(last - i % 3)]) << i;
    }
    TkSelectItems(LogView, 20000, last);
    std::string selected;
    for (int i = 20000; i <= last; ++i) selected += (i > 20000 ? "\n" : "") + lines[size_t(i)];
    EXPECT_EQ(TkSelectionText(LogView), selected);
  }
}

// A line wider than the list can be scrolled to its end once it is drawn.
TEST_F(ActivityLogTest, TheHorizontalRangeReachesTheWidestLineDrawn) {
  Pump();
  auto* log = static_cast<QAbstractScrollArea*>(TkWidget(LogView));
  const std::string wide = "TX (255 B): " + std::string(255 * 3 - 1, '0');
  LogLine(wide);
  TkPaintNow(LogView);
  const int width =
      log->fontMetrics().horizontalAdvance(QString::fromStdString("[00:00:00] " + wide));
  EXPECT_GE(log->horizontalScrollBar()->maximum() + log->viewport()->width(), width);
  EXPECT_LT(log->horizontalScrollBar()->maximum() + log->viewport()->width(), width + 20);
  ClearLog();
  EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
