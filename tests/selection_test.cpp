// Selecting and copying in the log, the list of the tab "Mithören" and the
// result list, by keys, clicks and the context menus, read back from the
// clipboard.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/heard_texts.h"
#include "commands/result_list.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Lines = std::vector<int>;

std::string Clipboard(QClipboard::Mode mode = QClipboard::Clipboard) {
  return QApplication::clipboard()->text(mode).toStdString();
}

// One step of the operator: a click on a line (row >= 0) or a key, with
// modifiers.
struct Step {
  int row;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};
Step Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return {row, Qt::Key_unknown, mods};
}
Step Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return {-1, key, mods};
}
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;

class SelectionTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
    ClearLog();
    for (int i = 0; i < 10; ++i) LogLine("Zeile " + std::to_string(i));
    QApplication::clipboard()->clear();
  }
  QWidget* LogViewport(int list = LogView) {
    return static_cast<QAbstractScrollArea*>(TkWidget(list))->viewport();
  }
  // The middle of line i as drawn.
  QPoint LinePoint(int i, int list = LogView) {
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(TkWidget(list));
    return LogViewport(list)->mapFromGlobal(log->child(i)->rect().center());
  }
  void Do(const Step& step, int list = LogView) {
    if (step.row >= 0) {
      QTest::mouseClick(LogViewport(list), Qt::LeftButton, step.mods, LinePoint(step.row, list));
    } else {
      QTest::keyClick(TkWidget(list), step.key, step.mods);
    }
  }
  Lines SelectedLines(int list = LogView) {
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(TkWidget(list));
    Lines lines;
    for (int i = 0; i < log->childCount(); ++i) {
      if (log->child(i)->state().selected) lines.push_back(i);
    }
    return lines;
  }
  // Ten rows in the list of the tab "Mithören", a second apart.
  void HearTenTransactions() {
    HeardTransaction heard{HeardStatus::kAnswered, {}, 900};
    heard.frames.push_back(
        {HeardKind::kRequest, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}, 0, 4000, -1});
    for (int i = 0; i < 10; ++i) {
      heard.frames[0].startMicros = int64_t{i} * 1000000;
      TkAppendRow(MonitorList, HeardRecord(heard, 0, i));
    }
  }
  // What copying the rows of MonitorList gives: the titles, then the rows.
  std::string RowsTextOf(const Lines& rows) {
    std::string text;
    for (const MonitorColumn& column : kMonitorColumns) {
      text.append(text.empty() ? "" : "\t").append(column.title);
    }
    for (int i : rows) {
      std::string cells = TkItemText(MonitorList, i);
      std::replace(cells.begin(), cells.end(), '\n', '\t');
      text.append("\n").append(cells);
    }
    return text;
  }
  std::string TextOf(const Lines& lines) {
    std::string text;
    for (int i : lines) text.append(text.empty() ? "" : "\n").append(TkItemText(LogView, i));
    return text;
  }
};

TEST_F(SelectionTest, KeysAndClicksSelectAsInAListViewAndCopyTheLinesShown) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Lines selected;
  } cases[] = {
      {"click", {Click(2)}, {2}},
      {"Shift+click down", {Click(2), Click(5, kShift)}, {2, 3, 4, 5}},
      {"Shift+click up", {Click(5), Click(2, kShift)}, {2, 3, 4, 5}},
      {"Shift+click again from the same anchor",
       {Click(4), Click(8, kShift), Click(2, kShift)},
       {2, 3, 4}},
      {"Shift+Down", {Click(2), Key(Qt::Key_Down, kShift), Key(Qt::Key_Down, kShift)}, {2, 3, 4}},
      {"Shift+Up", {Click(4), Key(Qt::Key_Up, kShift), Key(Qt::Key_Up, kShift)}, {2, 3, 4}},
      {"Shift+Down then back",
       {Click(2), Key(Qt::Key_Down, kShift), Key(Qt::Key_Down, kShift), Key(Qt::Key_Up, kShift)},
       {2, 3}},
      {"Shift+End", {Click(7), Key(Qt::Key_End, kShift)}, {7, 8, 9}},
      {"Down alone moves the selection", {Click(2), Key(Qt::Key_Down)}, {3}},
      {"Ctrl+click adds", {Click(1), Click(3, kCtrl), Click(5, kCtrl)}, {1, 3, 5}},
      {"Ctrl+click takes out", {Click(1), Click(3, kShift), Click(2, kCtrl)}, {1, 3}},
      {"Ctrl+Shift+click adds a range",
       {Click(1), Click(4, kCtrl), Click(6, kCtrl | kShift)},
       {1, 4, 5, 6}},
      {"Ctrl+arrows move, Ctrl+Space adds",
       {Click(3), Key(Qt::Key_Down, kCtrl), Key(Qt::Key_Down, kCtrl), Key(Qt::Key_Space, kCtrl)},
       {3, 5}},
      {"Ctrl+A", {Click(3), Key(Qt::Key_A, kCtrl)}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a click after Ctrl+A", {Key(Qt::Key_A, kCtrl), Click(6)}, {6}},
  };
  HearTenTransactions();
  for (const int list : {LogView, MonitorList}) {
    // The list's tab in front, so that its rows are drawn and clicked.
    for (int tab = 0; tab < TkItemCount(ModePanel); ++tab) {
      if (list == MonitorList && TkItemText(ModePanel, tab) == "Mit&hören")
        TkSetState(ModePanel, tab);
    }
    Pump();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(list == LogView ? "log, " : "Mithören, ") + c.name);
      TkSetState(list, 0);
      for (const Step& step : c.steps) Do(step, list);
      EXPECT_EQ(SelectedLines(list), c.selected);
      EXPECT_EQ(TkSelectedCount(list), int(c.selected.size()));
      QTest::keyClick(TkWidget(list), Qt::Key_C, kCtrl);
      const std::string text = list == LogView ? TextOf(c.selected) : RowsTextOf(c.selected);
      EXPECT_EQ(Clipboard(), text);
      if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(Clipboard(QClipboard::Selection), text);
      }
    }
  }
}

TEST_F(SelectionTest, DraggingSelectsFromThePressToThePointer) {
  QTest::mousePress(LogViewport(), Qt::LeftButton, Qt::NoModifier, LinePoint(1));
  QMouseEvent move(QEvent::MouseMove, LinePoint(4), LogViewport()->mapToGlobal(LinePoint(4)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(LogViewport(), &move);
  QTest::mouseRelease(LogViewport(), Qt::LeftButton, Qt::NoModifier, LinePoint(4));
  EXPECT_EQ(SelectedLines(), (Lines{1, 2, 3, 4}));
}

TEST_F(SelectionTest, CopiedLinesAreTheLinesAsShownInUtf8) {
  ClearLog();
  LogLine("Port geöffnet: /dev/ttyUSB0 – 9600 Baud");
  LogLine("    0x0000 (0) = $FFFF (65535)");
  TkSelectAll(LogView);
  TkCopySelection(LogView);
  const std::string expected = TkItemText(LogView, 0) + "\n" + TkItemText(LogView, 1);
  EXPECT_EQ(Clipboard(), expected);
  EXPECT_EQ(TkSelectionText(LogView), expected);
  EXPECT_EQ(expected.substr(11, 14), "Port geöffnet");
}

TEST_F(SelectionTest, NothingSelectedCopiesNothing) {
  QApplication::clipboard()->setText("vorher");
  ClearLog();
  QTest::keyClick(TkWidget(LogView), Qt::Key_C, kCtrl);
  TkCopySelection(ResultList);
  EXPECT_EQ(Clipboard(), "vorher");
}

// The spec's rule stays: a new line is selected alone, whatever was selected.
TEST_F(SelectionTest, ANewLineIsSelectedAloneAfterAMultiSelection) {
  TkSelectAll(LogView);
  LogLine("neu");
  EXPECT_EQ(SelectedLines(), (Lines{10}));
  EXPECT_EQ(TkGetState(LogView), 10);
}

TEST_F(SelectionTest, RightClickSelectsTheLineUnderThePointerOnlyWhenItIsNotSelected) {
  Do(Click(2));
  Do(Click(4, kShift));
  ChooseContextMenuItem(LogView, LinePoint(3), "Kopieren");
  EXPECT_EQ(SelectedLines(), (Lines{2, 3, 4}));
  EXPECT_EQ(Clipboard(), TextOf({2, 3, 4}));
  ChooseContextMenuItem(LogView, LinePoint(7), "Kopieren");
  EXPECT_EQ(SelectedLines(), (Lines{7}));
  EXPECT_EQ(Clipboard(), TextOf({7}));
}

TEST_F(SelectionTest, LogContextMenuSelectsAllAndClears) {
  ChooseContextMenuItem(LogView, LinePoint(0), "Alles auswählen");
  EXPECT_EQ(TkSelectedCount(LogView), 10);
  ChooseContextMenuItem(LogView, LinePoint(0), "Log löschen");
  EXPECT_EQ(TkItemCount(LogView), 0);
}

// Each item with its key beside it, as the platform writes the key.
TEST_F(SelectionTest, ContextMenusShowTheirItemsAndKeys) {
  auto items = [](int control) {
    std::vector<std::string> shown;
    for (QAction* action : TkContextMenu(control)->actions()) {
      if (action->isSeparator()) continue;
      std::string item = action->text().toStdString();
      if (!action->shortcut().isEmpty() && action->isShortcutVisibleInContextMenu()) {
        item += " | " + action->shortcut().toString(QKeySequence::NativeText).toStdString();
      }
      shown.push_back(item);
    }
    return shown;
  };
  auto native = [](QKeySequence::StandardKey key) {
    return QKeySequence(key).toString(QKeySequence::NativeText).toStdString();
  };
  const std::string copy = native(QKeySequence::Copy), all = native(QKeySequence::SelectAll);
  EXPECT_EQ(QKeySequence(QKeySequence::Copy).toString().toStdString(), "Ctrl+C");
  EXPECT_EQ(items(LogView),
            (std::vector<std::string>{"Kopieren | " + copy, "Alles auswählen | " + all,
                                      "Log speichern...", "Log löschen"}));
  EXPECT_EQ(items(ResultList),
            (std::vector<std::string>{"Kopieren | " + copy, "Alles auswählen | " + all,
                                      "Als CSV speichern..."}));
}

// The result list, filled as a read fills it: negative readings and the
// largest values, and addresses that run past 65535.
class ResultSelectionTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    const std::vector<uint16_t> values{0, 1, 32767, 32768, 65535, 40000};
    ShowResults(65533, values, 6, false, false);
  }
  QTreeWidget* List() { return static_cast<QTreeWidget*>(TkWidget(ResultList)); }
  QPoint RowPoint(int row) { return List()->visualItemRect(List()->topLevelItem(row)).center(); }
  void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, mods, RowPoint(row));
  }
};

constexpr const char* kHeader = "Adresse\tAdresse dez.\tHex\tDezimal";

TEST_F(ResultSelectionTest, SelectedRowsCopyAsTabSeparatedTextWithAHeader) {
  struct Case {
    const char* name;
    std::function<void()> select;
    std::string text;
  } cases[] = {
      {"one row", [&] { ClickRow(1); }, "0xFFFE\t65534\t$0001\t1"},
      {"Shift+click",
       [&] {
         ClickRow(2);
         ClickRow(4, kShift);
       },
       "0xFFFF\t65535\t$7FFF\t32767\n0x0000\t0\t$8000\t32768\n0x0001\t1\t$FFFF\t65535"},
      {"Ctrl+click, in row order",
       [&] {
         ClickRow(5);
         ClickRow(0, kCtrl);
       },
       "0xFFFD\t65533\t$0000\t0\n0x0002\t2\t$9C40\t40000"},
      {"Shift+Down",
       [&] {
         ClickRow(3);
         QTest::keyClick(List(), Qt::Key_Down, kShift);
       },
       "0x0000\t0\t$8000\t32768\n0x0001\t1\t$FFFF\t65535"},
      {"Ctrl+A",
       [&] {
         ClickRow(3);
         QTest::keyClick(List(), Qt::Key_A, kCtrl);
       },
       "0xFFFD\t65533\t$0000\t0\n0xFFFE\t65534\t$0001\t1\n0xFFFF\t65535\t$7FFF\t32767\n"
       "0x0000\t0\t$8000\t32768\n0x0001\t1\t$FFFF\t65535\n0x0002\t2\t$9C40\t40000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List()->clearSelection();
    c.select();
    QTest::keyClick(List(), Qt::Key_C, kCtrl);
    EXPECT_EQ(Clipboard(), kHeader + std::string("\n") + c.text);
  }
}

TEST_F(ResultSelectionTest, RightClickKeepsASelectedRangeAndSelectsAnUnselectedRow) {
  ClickRow(1);
  ClickRow(2, kShift);
  ChooseContextMenuItem(ResultList, RowPoint(2), "Kopieren");
  EXPECT_EQ(Clipboard(),
            kHeader + std::string("\n0xFFFE\t65534\t$0001\t1\n0xFFFF\t65535\t$7FFF\t32767"));
  ChooseContextMenuItem(ResultList, RowPoint(5), "Kopieren");
  EXPECT_EQ(Clipboard(), kHeader + std::string("\n0x0002\t2\t$9C40\t40000"));
  ChooseContextMenuItem(ResultList, RowPoint(0), "Alles auswählen");
  EXPECT_EQ(TkSelectedCount(ResultList), 6);
}

}  // namespace
