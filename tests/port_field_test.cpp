// The port field from the keyboard and the mouse: what it holds when
// "Öffnen" is pressed or Enter is typed is what opens, as typed, as given on
// the command line or as picked from the list, with the blanks around it
// dropped.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "tests/network_support.h"
#include "tests/port_folders.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Lines = std::vector<std::string>;

QComboBox* PortField() {
  return static_cast<QComboBox*>(TkWidget(PortCombo));
}

// The window active, so that the keys go where the focus is.
void ActivateWindow() {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A key as the operator types it, to the control that has the focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key, modifiers);
  Pump();
}

// The field's text replaced by typing: all of it selected, then the keys.
void TypeKeys(const std::string& text) {
  PortField()->lineEdit()->setFocus(Qt::MouseFocusReason);
  Key(Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
  Pump();
}

// From the field to the next control and back, which selects the field's
// text, then Enter.
void TabOutAndBackThenEnter() {
  PortField()->lineEdit()->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  Key(Qt::Key_Return);
}

// A click into the field, which takes the focus without selecting.
void ClickIntoField() {
  QTest::mouseClick(PortField()->lineEdit(), Qt::LeftButton);
  Pump();
}

void Click(int button) {
  QTest::mouseClick(TkWidget(button), Qt::LeftButton);
  Pump();
}

// The list opened by its arrow and an item clicked.
void PickWithTheMouse(int item) {
  QComboBox* combo = PortField();
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  const QRect place = list->visualRect(list->model()->index(item, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  Pump();
  ASSERT_FALSE(list->isVisible());
  // The closed list leaves the window inactive offscreen.
  ActivateWindow();
}

// The text pasted over the field's own with Ctrl+V.
void Paste(const std::string& text) {
  QApplication::clipboard()->setText(QString::fromStdString(text));
  PortField()->lineEdit()->setFocus(Qt::MouseFocusReason);
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
}

// The lines of the log that tell an open or a failed one.
Lines OpenLines() {
  Lines lines;
  for (const std::string& line : LogTexts()) {
    if (line.rfind("Port geöffnet: ", 0) == 0 || line.rfind("Konnte Port", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

class PortFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listed_ = ports_.Working("ttyS0");
    // Names that no scan lists, on the far end of the typed line: one that
    // begins like the listed port, one that differs from it in case alone.
    for (const char* name : {"ttyS", "TTYS0"}) {
      std::filesystem::create_symlink(typed_.Path(), ports_.Dev(name));
    }
  }
  void TearDown() override { StopTool(); }

  PortFolders ports_;
  PtySlave typed_;
  std::string listed_;
};

// Each sequence ends with the port opened by the name in the field: the
// name typed is never replaced by an item of the list (Qt's editable combo
// box puts its current item back on Enter after Tab and Shift+Tab, and
// completes a name that begins like an item), and an item picked is the
// name the field then holds.
TEST_F(PortFieldTest, TheNameInTheFieldIsTheOneThatOpens) {
  const std::string prefix = ports_.Dev("ttyS"), otherCase = ports_.Dev("TTYS0");
  const std::string typed = typed_.Path();
  const struct Case {
    const char* name;
    std::string argument; /* on the command line */
    std::function<void()> steps;
    std::string opened;
  } cases[] = {
      {"typed, Enter", "", [&] { TypeKeys(typed), Key(Qt::Key_Return); }, typed},
      {"pasted, Tab, Shift+Tab, Enter", "", [&] { Paste(typed), TabOutAndBackThenEnter(); }, typed},
      {"the beginning of an item typed, Enter", "", [&] { TypeKeys(prefix), Key(Qt::Key_Return); },
       prefix},
      {"an item in other case typed, Tab, \"Öffnen\" clicked", "",
       [&] {
         TypeKeys(otherCase);
         Key(Qt::Key_Tab);
         Click(OpenButton);
       },
       otherCase},
      {"typed, picked from the list, Enter", "",
       [&] {
         TypeKeys(typed);
         PickWithTheMouse(0);
         ClickIntoField();
         Key(Qt::Key_Return);
       },
       listed_},
      {"the argument, Enter", typed,
       [&] {
         ClickIntoField();
         Key(Qt::Key_Return);
       },
       typed},
      {"the argument, Tab, Shift+Tab, Enter", typed, [&] { TabOutAndBackThenEnter(); }, typed},
      {"typed, \"Scannen\" clicked, Tab, Shift+Tab, Enter", "",
       [&] {
         TypeKeys(typed);
         Click(ScanButton);
         TabOutAndBackThenEnter();
       },
       typed},
      {"emptied, \"Scannen\" clicked, Enter", "",
       [&] {
         TypeKeys("");
         Key(Qt::Key_Backspace);
         Click(ScanButton);
         ClickIntoField();
         Key(Qt::Key_Return);
       },
       listed_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool(ports_.Sys(), ports_.DevRoot(), c.argument);
    ActivateWindow();
    Pump();
    TkClearItems(LogView);
    c.steps();
    EXPECT_EQ(OpenLines(), Lines{"Port geöffnet: " + c.opened});
    EXPECT_EQ(OpenPortName, c.opened);
    EXPECT_EQ(TkGetText(PortCombo), c.opened);
    StopTool();
  }
  StartTool();  // for the fixture's own stop
}

// Blanks, tabs and line breaks at either end of a name are dropped before
// it is judged, for a device and for each network form; the field then
// holds the name as it was opened.
TEST_F(PortFieldTest, BlanksAroundANameAreDroppedBeforeItIsJudged) {
  StartTool();
  Pump();
  ChildProcess tcp({VARLONA_SLAVE, "--tcp", "0"}, true);
  ChildProcess rfc2217({VARLONA_SLAVE, "--rfc2217", "0"}, true);
  ChildProcess modbusTcp({VARLONA_SLAVE, "--modbus-tcp", "0"}, true);
  const std::string names[] = {typed_.Path(), tcp.FirstLine(), rfc2217.FirstLine(),
                               modbusTcp.FirstLine()};
  const struct {
    const char *before, *after;
  } blanks[] = {{"  ", ""}, {"", " "}, {"\t", "\t"}, {"", "\n"}, {" \r\n", " \t\r\n"}};
  for (const std::string& name : names) {
    for (const auto& b : blanks) {
      SCOPED_TRACE(testing::Message() << '"' << b.before << name << b.after << '"');
      TkClearItems(LogView);
      Type(PortCombo, b.before + name + b.after);
      Press(OpenButton);
      EXPECT_TRUE(PortIsOpen());
      EXPECT_EQ(LogTexts(), Lines{"Port geöffnet: " + name});
      EXPECT_EQ(OpenPortName, name);
      EXPECT_EQ(TkGetText(PortCombo), name);
      EXPECT_TRUE(ShownBoxes.empty());
      ShownBoxes.clear();
      Press(CloseButton);
    }
  }
}

}  // namespace
