// The window from the keyboard: the focused button pressed by Enter, Return or
// Space, a port typed by hand opened with Enter, the info window dismissed
// with Escape; and Qt's own texts in German.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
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

TEST_F(KeyboardTest, EnterInATextFieldPressesNothing) {
  TkAddItem(LogView, "[00:00:00] a line that stays");
  const int lines = TkItemCount(LogView);
  QTest::keyClick(TkWidget(ReadCountField), Qt::Key_Return);
  Pump();
  EXPECT_EQ(TkItemCount(LogView), lines);
  EXPECT_FALSE(PortIsOpen());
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
