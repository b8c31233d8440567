// The window from the keyboard: the focused button pressed by Enter, Return or
// Space, Enter in a field pressing its button (a port typed by hand opened),
// the menu and the tabs by Alt and their letters, F10, Ctrl+Q and Ctrl+S,
// the info window dismissed with Escape; and Qt's own texts in German.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

class KeyboardTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
  }
};

TEST_F(KeyboardTest, EnterReturnAndSpacePressTheFocusedButton) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    TkAddItem(LogView, "[00:00:00] a line to clear");
    ASSERT_GT(TkItemCount(LogView), 0);
    QWidget* button = TkWidget(ClearLogButton);
    button->setFocus(Qt::TabFocusReason);
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(button, key, modifiers);
    Pump();
    EXPECT_EQ(TkItemCount(LogView), 0);
  }
}

// The button that Enter in a field presses: the next event queued.
int ButtonPressedByEnterIn(QWidget* field, int tab) {
  TkSetState(ModePanel, tab);
  QTest::keyClick(field, Qt::Key_Return);
  TkEvent event;
  return TkPollEvent(event) && event.kind == TkEventKind::Control ? event.id : 0;
}

TEST_F(KeyboardTest, EnterInAReadOrWriteFieldPressesItsButton) {
  struct Case {
    int field, tab, button;
  } cases[] = {
      {ReadAddressField, 0, ReadButton},
      {ReadCountField, 0, ReadButton},
      {SingleAddressField, 1, WriteSingleButton},
      {SingleValueField, 1, WriteSingleButton},
      {MultiAddressField, 1, WriteMultiButton},
      {MultiValuesField, 1, WriteMultiButton},
      {MaskAddressField, 1, MaskWriteButton},
      {AndMaskField, 1, MaskWriteButton},
      {OrMaskField, 1, MaskWriteButton},
      {RwReadAddressField, 1, ReadWriteButton},
      {RwReadCountField, 1, ReadWriteButton},
      {RwWriteAddressField, 1, ReadWriteButton},
      {RwWriteValuesField, 1, ReadWriteButton},
      {SingleCoilAddressField, 2, WriteSingleCoilButton},
      {MultiCoilAddressField, 2, WriteMultiCoilButton},
      {MultiCoilValuesField, 2, WriteMultiCoilButton},
      {SearchIdsField, 3, SearchButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(ButtonPressedByEnterIn(TkWidget(c.field), c.tab), c.button);
  }
  // The interval's field presses nothing.
  EXPECT_EQ(ButtonPressedByEnterIn(TkWidget(IntervalSpin)->findChild<QLineEdit*>(), 0), 0);
}

// What opens the menu, as in Qt programs on Linux: Alt with the marked letter
// and F10.
TEST_F(KeyboardTest, AltMAndF10OpenTheMenu) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QMenu* menu = window->menuBar()->actions().at(0)->menu();
  for (const QKeyCombination key : {Qt::ALT | Qt::Key_M, QKeyCombination(Qt::Key_F10)}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    TkWidget(ReadAddressField)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(static_cast<QLineEdit*>(TkWidget(ReadAddressField))->text(), "0");
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
  }
}

// "Wartezeit nach Broadcast:" in the menu is reached by the arrow keys and
// takes the digits typed.
TEST_F(KeyboardTest, TheMenusTurnaroundFieldTakesTypedDigits) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QMenu* menu = window->menuBar()->actions().at(0)->menu();
  QWidget* spin = TkWidget(TurnaroundSpin);
  QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  for (int i = 0; i < 10 && !spin->hasFocus(); ++i) {
    QTest::keyClick(menu, Qt::Key_Down);
    QApplication::processEvents();
  }
  ASSERT_TRUE(spin->hasFocus());
  static_cast<QSpinBox*>(spin)->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "250");
  EXPECT_EQ(TkGetState(TurnaroundSpin), 250);
  menu->close();
}

// Every tab has a letter of its own, which no other tab and not "Menü" takes,
// and Alt with it opens the tab, whatever has the focus.
TEST_F(KeyboardTest, AltAndATabsMarkedLetterOpenTheTab) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QString taken = "M";
  // From the last tab back, so that each key moves to another tab.
  for (int tab = TkItemCount(ModePanel) - 1; tab >= 0; --tab) {
    const QString caption = QString::fromStdString(TkItemText(ModePanel, tab));
    SCOPED_TRACE(caption.toStdString());
    const qsizetype mark = caption.indexOf('&');
    ASSERT_TRUE(mark >= 0 && mark + 1 < caption.size()) << "no mnemonic";
    const QChar letter = caption[mark + 1].toUpper();
    EXPECT_FALSE(taken.contains(letter)) << "the letter is taken";
    taken += letter;
    TkWidget(ReadAddressField)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter.unicode()), Qt::AltModifier);
    EXPECT_EQ(TkGetState(ModePanel), tab);
  }
}

// Ctrl+Q ends the program as the close box does; Ctrl+S is "Log speichern...".
TEST_F(KeyboardTest, CtrlQQuitsAndCtrlSSavesTheLog) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ShownSaveDialogs.clear();
  QTest::keyClick(TkWidget(ReadCountField), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(Pump());
  ASSERT_EQ(ShownSaveDialogs.size(), 1u);
  EXPECT_EQ(ShownSaveDialogs[0].name.rfind("varlona-log-", 0), 0u) << ShownSaveDialogs[0].name;
  // The dialog took the focus away.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(TkWidget(ReadCountField), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(Pump()) << "Ctrl+Q did not end the loop";
  EXPECT_TRUE(TkWindowExists(MainWindow));
}

TEST_F(KeyboardTest, EnterInThePortFieldOpensThePortTyped) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    Type(PortCombo, slave.Path());
    auto* edit = static_cast<QComboBox*>(TkWidget(PortCombo))->lineEdit();
    QTest::keyClick(edit, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    Pump();
    EXPECT_TRUE(PortIsOpen());
    EXPECT_EQ(LinkSettings.portName, slave.Path());
    Press(CloseButton);
    ASSERT_FALSE(PortIsOpen());
  }
}

TEST_F(KeyboardTest, EscapeClosesTheInfoWindowAndNotTheMainWindow) {
  ASSERT_TRUE(ChooseInfoMenuItem());
  ASSERT_TRUE(TkWindowExists(InfoWindow));
  QTest::keyClick(TkWindowWidget(InfoWindow), Qt::Key_Escape);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(TkWindowExists(InfoWindow));
  QTest::keyClick(TkWindowWidget(MainWindow), Qt::Key_Escape);
  EXPECT_TRUE(Pump()) << "Escape ended the program";
  EXPECT_TRUE(TkWindowExists(MainWindow));
  // Opened again, it closes again with Escape.
  ASSERT_TRUE(ChooseInfoMenuItem());
  QTest::keyClick(TkWindowWidget(InfoWindow), Qt::Key_Escape);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(TkWindowExists(InfoWindow));
}

// The context menu of a text field, as Qt builds it, without its accelerator
// marks and shortcut columns.
std::vector<QString> MenuTexts(QLineEdit* edit) {
  std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
  std::vector<QString> texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts.push_back(action->text().remove('&').section('\t', 0, 0));
  }
  return texts;
}

TEST_F(KeyboardTest, QtsOwnTextsAreGermanWhateverTheLocale) {
  const std::vector<QString> german = {"Rückgängig",     "Wiederherstellen", "Ausschneiden",
                                       "Kopieren",       "Einfügen",         "Löschen",
                                       "Alles auswählen"};
  // A text field, the port's editable combo box and a spin box's field.
  for (QLineEdit* edit : {qobject_cast<QLineEdit*>(TkWidget(ReadAddressField)),
                          static_cast<QComboBox*>(TkWidget(PortCombo))->lineEdit(),
                          TkWidget(TimeoutSpin)->findChild<QLineEdit*>()}) {
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(MenuTexts(edit), german);
  }
  // The standard buttons of Qt's dialogs.
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), "Speichern");
}

}  // namespace
