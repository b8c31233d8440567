// The activity log: hex dumps, frame lines, the newest line in view.
#include "commands/activity_log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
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

// A group's lines made from its data: "<data>/<line>", and how often.
int madeLines = 0;
std::string MadeFromData(std::string_view data, int line) {
  ++madeLines;
  return std::string(data) + "/" + std::to_string(line);
}

// Groups of lines kept as their data among plain lines, across the ends of
// blocks: each line comes back, stamped, at its place; copying them gives
// the lines as shown.
TEST_F(ActivityLogTest, GroupsOfLinesMadeFromTheirDataComeBackAtTheirPlace) {
  const auto realClock = LogClock;
  LogClock = [] { return LocalTime(7, 8, 9); };
  ClearLog();
  std::vector<std::string> lines;
  for (int i = 0; i < 6000; ++i) {
    if (i % 3 == 0) {
      const std::string data = std::string(size_t(i % 700), 'd') + std::to_string(i);
      LogMadeLines(MadeFromData, data, 1 + i % 5);
      for (int k = 0; k <= i % 5; ++k) lines.push_back(data + "/" + std::to_string(k));
    } else {
      LogLine("Zeile " + std::to_string(i));
      lines.push_back("Zeile " + std::to_string(i));
    }
  }
  ASSERT_EQ(TkItemCount(LogView), int(lines.size()));
  EXPECT_EQ(TkGetState(LogView), TkItemCount(LogView) - 1) << "the newest line selected";
  for (size_t i = 0; i < lines.size(); i += 1 + i % 7) {
    ASSERT_EQ(TkItemText(LogView, int(i)), "[07:08:09] " + lines[i]) << i;
  }
  const int last = int(lines.size()) - 1;
  TkSelectItems(LogView, last - 9, last);
  std::string selected;
  for (int i = last - 9; i <= last; ++i)
    selected += (i > last - 9 ? "\n[07:08:09] " : "[07:08:09] ") + lines[size_t(i)];
  EXPECT_EQ(TkSelectionText(LogView), selected);
  LogClock = realClock;
}

// The lines in view keep their layout: a paint that changes nothing in them
// makes and shapes none again, new lines only their own, and a scroll only
// the lines that come into view.
TEST_F(ActivityLogTest, APaintShapesOnlyTheLinesThatCameIntoView) {
  Pump();
  ClearLog();
  for (int i = 0; i < 200; ++i) LogMadeLines(MadeFromData, std::to_string(i), 3);
  auto* log = static_cast<QAbstractScrollArea*>(TkWidget(LogView));
  const int rows = log->viewport()->height() / (log->fontMetrics().height() + 2);
  ASSERT_GT(rows, 6);
  madeLines = 0;
  TkPaintNow(LogView);
  const int first = madeLines;
  EXPECT_LE(first, rows + 1);
  TkPaintNow(LogView);
  log->viewport()->update();
  Pump();
  EXPECT_EQ(madeLines, first) << "nothing changed in the lines in view";
  LogMadeLines(MadeFromData, "neu", 2);
  TkPaintNow(LogView);
  EXPECT_EQ(madeLines, first + 2) << "only the two new lines";
  log->verticalScrollBar()->setValue(log->verticalScrollBar()->value() - 4);
  TkPaintNow(LogView);
  EXPECT_EQ(madeLines, first + 2 + 4) << "only the four lines scrolled into view";
}

// A line cut off by the right edge, or by the left one once the list is
// scrolled sideways, shows whole in its tooltip; a line that fits shows the
// log's own.
TEST_F(ActivityLogTest, ALineCutOffByTheEdgeShowsWholeInItsTooltip) {
  Pump();
  ClearLog();
  const std::string wide = "Hinweis: " + std::string(300, 'w') + " Ende";
  LogLine(wide);
  LogLine("kurz");
  auto* log = static_cast<QAbstractScrollArea*>(TkWidget(LogView));
  TkPaintNow(LogView);
  const int h = log->fontMetrics().height() + 2;
  auto tooltipAt = [&](int row) {
    QToolTip::hideText();
    const QPoint at(20, (row - log->verticalScrollBar()->value()) * h + h / 2);
    QHelpEvent help(QEvent::ToolTip, at, log->viewport()->mapToGlobal(at));
    QApplication::sendEvent(log->viewport(), &help);
    const std::string text = QToolTip::text().toStdString();
    QToolTip::hideText();
    return text;
  };
  const int wideRow = TkItemCount(LogView) - 2;
  EXPECT_EQ(tooltipAt(wideRow), TkItemText(LogView, wideRow));
  EXPECT_EQ(tooltipAt(wideRow + 1), TkGetTooltip(LogView));
  log->horizontalScrollBar()->setValue(log->horizontalScrollBar()->maximum());
  EXPECT_EQ(tooltipAt(wideRow + 1), TkItemText(LogView, wideRow + 1)) << "its start scrolled away";
  log->horizontalScrollBar()->setValue(0);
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
