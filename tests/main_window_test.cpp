// The main window as built at start-up: every control, label and frame.
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <regex>

#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

struct ControlRow {
  int id;
  const char* kind; /* Qt class; "QComboBox+" is an editable combo box */
  int x, y, width, height;
  const char* text;    /* caption or current text */
  const char* tooltip; /* nullptr: none */
};

// After start-up and the first layout, positions relative to the container.
const ControlRow kControls[] = {
    // Top row.
    {PortCombo, "QComboBox+", 10, 28, 210, 24, "", "Serieller Port (z. B. COM3 oder /dev/ttyUSB0)"},
    {BaudCombo, "QComboBox", 230, 28, 90, 24, "9600", "Baudrate"},
    {ParityCombo, "QComboBox", 330, 28, 90, 24, "None", "Parität: None / Even / Odd"},
    {DataBitsCombo, "QComboBox", 430, 28, 80, 24, "8", "Datenbits: 7 oder 8"},
    {StopBitsCombo, "QComboBox", 520, 28, 80, 24, "1", "Stoppbits: 1 oder 2"},
    {SlaveIdSpin, "QSpinBox", 610, 28, 70, 24, "1",
     "Unit/Slave-ID (1..247); 0 schreibt an alle Slaves (Broadcast, ohne Antwort)"},
    {TimeoutSpin, "QSpinBox", 690, 28, 80, 24, "800", "Gesamt-Timeout für RX in Millisekunden"},
    {ScanButton, "QPushButton", 780, 28, 84, 24, "Scannen",
     "Die seriellen Ports suchen und die Liste „Port“ neu füllen"},
    {OpenButton, "QPushButton", 874, 28, 88, 24, "Öffnen",
     "Den Port mit den gewählten Leitungseinstellungen öffnen"},
    {CloseButton, "QPushButton", 972, 28, 96, 24, "Schließen", "Den geöffneten Port schließen"},
    // Status, panel and log; the logo and the log moved by the first layout.
    {LogoImage, "QLabel", 858, 72, 200, 47, "", "www.varlona.example.org"},
    {StatusLabel, "QLabel", 10, 62, 600, 20, "Status: Port geschlossen",
     "Ob der Port offen ist, und mit welchen Einstellungen"},
    {ModePanel, "QTabWidget", 10, 88, 700, 582, "", nullptr},
    {LogView, "QAbstractScrollArea", 720, 129, 338, 526, "",
     "Jeder gesendete und empfangene Frame mit Zeitstempel; Strg+C kopiert die gewählten Zeilen"},
    {ClearLogButton, "QPushButton", 720, 82, 110, 26, "Log löschen",
     "Inhalt der rechten Liste löschen"},
    // Tab "Lesen".
    {ReadTypeCombo, "QComboBox", 140, 10, 150, 24, "Holding (FC 03)",
     "Was gelesen wird: Holding- oder Input-Register, Coils oder Discrete Inputs"},
    {ReadAddressField, "QLineEdit", 140, 40, 90, 24, "0",
     "Erste Adresse, die gelesen wird (0 bis 65535)"},
    {ReadCountField, "QLineEdit", 300, 40, 60, 24, "2",
     "Wie viele Register (1 bis 125) oder Bits (1 bis 2000) gelesen werden"},
    {ReadButton, "QPushButton", 370, 40, 90, 24, "Lesen",
     "Einmal lesen, mit „Zyklisch“ wiederholt bis „Stopp“"},
    {PollStatsLabel, "QLabel", 10, 523, 670, 20, "", "Zähler des zyklischen Lesens"},
    // Tab "Schreiben".
    {SingleAddressField, "QLineEdit", 140, 36, 120, 24, "0",
     "Adresse des Registers, das geschrieben wird (0 bis 65535)"},
    {SingleValueField, "QLineEdit", 365, 36, 100, 24, "0",
     "Der Wert, der geschrieben wird: dezimal, hexadezimal mit $ oder 0x, binär mit %"},
    {WriteSingleButton, "QPushButton", 520, 36, 120, 24, "Schreiben",
     "Das Register schreiben (FC 06)"},
    {MultiAddressField, "QLineEdit", 140, 166, 120, 24, "0",
     "Adresse des ersten Registers, das geschrieben wird (0 bis 65535)"},
    {MultiValuesField, "QLineEdit", 365, 166, 130, 24, "10,20,30",
     "Die Werte, durch Kommas, Semikolons oder Leerzeichen getrennt (1 bis 123)"},
    {WriteMultiButton, "QPushButton", 520, 166, 120, 24, "Schreiben",
     "Die Register schreiben (FC 16)"},
    // Tab "Coils".
    {SingleCoilAddressField, "QLineEdit", 140, 36, 120, 24, "0",
     "Adresse der Coil, die geschaltet wird (0 bis 65535)"},
    {SingleCoilValueCombo, "QComboBox", 365, 36, 100, 24, "AUS (0)",
     "Der Zustand, in den die Coil geschaltet wird"},
    {WriteSingleCoilButton, "QPushButton", 520, 36, 120, 24, "Schreiben",
     "Die Coil schalten (FC 05)"},
    {MultiCoilAddressField, "QLineEdit", 140, 166, 120, 24, "0",
     "Adresse der ersten Coil, die geschrieben wird (0 bis 65535)"},
    {MultiCoilValuesField, "QLineEdit", 365, 166, 130, 24, "1,0,1",
     "Die Zustände 0 oder 1, durch Kommas getrennt (1 bis 1968)"},
    {WriteMultiCoilButton, "QPushButton", 520, 166, 120, 24, "Schreiben",
     "Die Coils schreiben (FC 15)"},
};

std::string KindOf(QWidget* widget) {
  std::string kind = widget->metaObject()->className();
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable()) kind += "+";
  return kind;
}

class MainWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
  }
};

TEST_F(MainWindowTest, EveryControlHasItsKindPlaceTextAndTooltip) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.id);
    QWidget* widget = TkWidget(row.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(KindOf(widget), row.kind);
    EXPECT_EQ(TkX(row.id), row.x);
    EXPECT_EQ(TkY(row.id), row.y);
    EXPECT_EQ(TkWidth(row.id), row.width);
    EXPECT_EQ(TkHeight(row.id), row.height);
    EXPECT_EQ(TkGetText(row.id), row.text);
    EXPECT_EQ(TkGetTooltip(row.id), row.tooltip ? row.tooltip : "");
  }
}

// The cyclic read's counters sit between the list and the panel's bottom.
TEST_F(MainWindowTest, ResultListAndCountersFillThePanelDownToFifteenAboveItsBottom) {
  EXPECT_EQ(TkX(ResultList), 10);
  EXPECT_EQ(TkY(ResultList), 80);
  EXPECT_EQ(TkWidth(ResultList), 670);
  const int panelBottom = TkWindowY(ModePanel) + TkHeight(ModePanel);
  EXPECT_EQ(TkWindowY(ResultList) + TkHeight(ResultList) + 4, TkWindowY(PollStatsLabel));
  EXPECT_EQ(TkWindowY(PollStatsLabel) + TkHeight(PollStatsLabel), panelBottom - 15);
  EXPECT_EQ(TkItemCount(ResultList), 0);

  auto* list = static_cast<QTreeWidget*>(TkWidget(ResultList));
  ASSERT_EQ(list->columnCount(), 4);
  const char* titles[] = {"Adresse", "Adresse dez.", "Hex", "Dezimal"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->headerItem()->text(i).toStdString(), titles[i]);
    EXPECT_EQ(list->columnWidth(i), 120);
  }
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MainWindowTest, DropDownListsHoldTheirItemsAndTakeNoTypedText) {
  struct Items {
    int id;
    std::vector<std::string> items;
  } lists[] = {
      {BaudCombo, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}},
      {ParityCombo, {"None", "Even", "Odd"}},
      {DataBitsCombo, {"7", "8"}},
      {StopBitsCombo, {"1", "2"}},
      {ReadTypeCombo,
       {"Holding (FC 03)", "Input (FC 04)", "Coils (FC 01)", "Discrete Inputs (FC 02)"}},
      {SingleCoilValueCombo, {"AUS (0)", "EIN (1)"}},
  };
  for (const Items& list : lists) {
    SCOPED_TRACE(list.id);
    std::vector<std::string> items;
    for (int i = 0; i < TkItemCount(list.id); ++i) items.push_back(TkItemText(list.id, i));
    EXPECT_EQ(items, list.items);
    EXPECT_FALSE(static_cast<QComboBox*>(TkWidget(list.id))->isEditable());
  }
  EXPECT_EQ(TkGetState(BaudCombo), 3);
  EXPECT_EQ(TkGetState(ParityCombo), 0);
  EXPECT_EQ(TkGetState(DataBitsCombo), 1);
  EXPECT_EQ(TkGetState(StopBitsCombo), 0);
  EXPECT_EQ(TkGetState(ReadTypeCombo), 0);
  EXPECT_EQ(TkGetState(SingleCoilValueCombo), 0);
}

TEST_F(MainWindowTest, SpinBoxesKeepToTheirRangesAndReadTypedDecimals) {
  auto* slave = static_cast<QSpinBox*>(TkWidget(SlaveIdSpin));
  auto* timeout = static_cast<QSpinBox*>(TkWidget(TimeoutSpin));
  auto* turnaround = static_cast<QSpinBox*>(TkWidget(TurnaroundSpin));
  // 0 is the broadcast id, for the writes.
  EXPECT_EQ(slave->minimum(), 0);
  EXPECT_EQ(slave->maximum(), 247);
  EXPECT_EQ(timeout->minimum(), 50);
  EXPECT_EQ(timeout->maximum(), 5000);
  EXPECT_EQ(turnaround->minimum(), 10);
  EXPECT_EQ(turnaround->maximum(), 5000);
  EXPECT_EQ(TkGetText(TurnaroundSpin), "100 ms");
  // Typed digits count in decimal ("200" is no slave id in hexadecimal), and
  // the value shows as typed.
  for (auto [id, typed] : {std::pair{SlaveIdSpin, "200"}, {TimeoutSpin, "1000"}}) {
    SCOPED_TRACE(typed);
    auto* spin = static_cast<QSpinBox*>(TkWidget(id));
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    EXPECT_EQ(TkGetState(id), std::stoi(typed));
    EXPECT_EQ(TkGetText(id), typed);
  }
}

TEST_F(MainWindowTest, LabelsAndFramesSitWhereTheyBelong) {
  struct Caption {
    const char* text;
    int x, y, width, height;
    bool onTab; /* on a tab page rather than the window */
  } captions[] = {
      {"Port", 10, 10, 210, 16, false},
      {"Baudrate", 230, 10, 90, 16, false},
      {"Parität", 330, 10, 90, 16, false},
      {"Datenbits", 430, 10, 80, 16, false},
      {"Stoppbits", 520, 10, 80, 16, false},
      {"Slave-ID", 610, 10, 70, 16, false},
      {"Timeout (ms)", 690, 10, 90, 16, false},
      {"Typ:", 20, 12, 80, 20, true},
      {"Startadresse (dez.):", 20, 44, 110, 20, true},
      {"Anzahl:", 240, 44, 60, 20, true},
      {"Einzelnes Register (FC 06)", 20, 10, 650, 110, true},
      {"Adresse (dez.):", 35, 40, 100, 20, true},
      {"Wert:", 285, 40, 60, 20, true},
      {"Mehrere Register (FC 16)", 20, 140, 650, 110, true},
      {"Startadresse (dez.):", 35, 170, 100, 20, true},
      {"Werte (CSV):", 285, 170, 80, 20, true},
      {"Einzelne Coil (FC 05)", 20, 10, 650, 110, true},
      {"Mehrere Coils (FC 15)", 20, 140, 650, 110, true},
  };
  QMainWindow* window = TkWindowWidget(MainWindow);
  auto matches = [](QWidget* w, const Caption& c) {
    return w->geometry() == QRect(c.x, c.y, c.width, c.height);
  };
  for (const Caption& caption : captions) {
    SCOPED_TRACE(caption.text);
    QString text = QString::fromUtf8(caption.text);
    QWidget* found = nullptr;
    for (auto* label : window->findChildren<QLabel*>()) {
      if (label->text() == text && matches(label, caption)) found = label;
    }
    for (auto* frame : window->findChildren<QGroupBox*>()) {
      if (frame->title() == text && matches(frame, caption)) found = frame;
    }
    ASSERT_NE(found, nullptr);
    const bool onTab = found->parentWidget() != window->centralWidget();
    EXPECT_EQ(onTab, caption.onTab);
  }
}

TEST_F(MainWindowTest, CaptionsAreNotCutOff) {
  for (auto* label : TkWindowWidget(MainWindow)->findChildren<QLabel*>()) {
    if (label->pixmap().isNull()) {
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
  }
}

TEST_F(MainWindowTest, FramesLieBehindTheControlsOfTheirTab) {
  for (auto [first, last] : {std::pair{SingleAddressField, WriteMultiButton},
                             {SingleCoilAddressField, WriteMultiCoilButton}}) {
    SCOPED_TRACE(first);
    QWidget* page = TkWidget(first)->parentWidget();
    auto* frame = page->findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(page->children().indexOf(frame), 0);
    EXPECT_EQ(TkWidget(last)->parentWidget(), page);
  }
}

// The coils' tab repeats the registers' one for one: every frame, label,
// field and button in the same place, in the same order, a drop-down list
// where the single value is typed; only captions and texts differ.
TEST_F(MainWindowTest, CoilsTabIsLaidOutAsTheWriteTab) {
  QWidget* write = TkWidget(SingleAddressField)->parentWidget();
  QWidget* coils = TkWidget(SingleCoilAddressField)->parentWidget();
  ASSERT_NE(write, coils);
  // The register tab's first two frames without the list write's format row
  // below their fields, and without the frames below them.
  auto layout = [](QWidget* page) {
    std::vector<std::pair<std::string, QRect>> children;
    for (auto* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->y() >= TkWidget(WriteFormatCombo)->y()) continue;
      std::string kind = child->metaObject()->className();
      if (kind == "QComboBox") kind = "QLineEdit";  // the value of FC 05 is chosen, not typed
      children.push_back({kind, child->geometry()});
    }
    return children;
  };
  EXPECT_EQ(layout(coils), layout(write));
  EXPECT_EQ(layout(coils).size(), 12u);
}

TEST_F(MainWindowTest, WindowHasItsTitleMenuIconAndSizes) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  EXPECT_EQ(window->windowTitle().toStdString(), "Varlona");
  EXPECT_EQ(TkInnerWidth(MainWindow), 1078);
  EXPECT_EQ(TkInnerHeight(MainWindow), 700);
  // The least size is that of the narrow layout, the port buttons in a
  // second row.
  EXPECT_EQ(window->minimumSize(), QSize(790, 437));
  // The inner height counts the menu bar: one menu-bar line and the control
  // area below it make up the 700.
  const int menuLine = window->menuBar()->height();
  EXPECT_GT(menuLine, 0);
  EXPECT_EQ(menuLine + window->centralWidget()->height(), TkInnerHeight(MainWindow));
  EXPECT_EQ(window->centralWidget()->y(), menuLine);
  EXPECT_FALSE(window->windowIcon().isNull());

  const auto menus = window->menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  // Alt+M opens it; read out without the mark.
  EXPECT_EQ(menus[0]->text().toStdString(), "&Menü");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window->menuBar())
                ->child(0)
                ->text(QAccessible::Name)
                .toStdString(),
            "Menü");
  // The save items, the two RS-485 options and ASCII, unchecked at every
  // start, the wait after a broadcast, the info window and, last,
  // "Beenden", with lines between them.
  std::vector<std::string> items;
  for (QAction* item : menus[0]->menu()->actions()) {
    const std::string text = item->text().toStdString();
    items.push_back(item->isSeparator() ? "----" : text);
    EXPECT_EQ(item->isCheckable(),
              text.starts_with("RS-485") || text.starts_with("Echo") || text == "Modbus ASCII")
        << text;
    EXPECT_FALSE(item->isChecked()) << text;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Log speichern...", "Ergebnisse als CSV speichern...",
                                             "----", "RS-485 (Senderumschaltung durch den Treiber)",
                                             "Echo der Anfrage überspringen", "Modbus ASCII",
                                             "Wartezeit nach Broadcast:", "----", "Info...", "----",
                                             "Beenden"}));

  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindowTest, EmbeddedPicturesHaveTheirFormats) {
  const std::vector<uint8_t> icon = TkResource("varlona.ico");
  ASSERT_EQ(icon.size(), 766u);
  EXPECT_EQ(icon[4], 1);   // one image
  EXPECT_EQ(icon[6], 32);  // 32 x 32
  EXPECT_EQ(icon[7], 32);
  EXPECT_EQ(icon[8], 16);    // 16 colours
  EXPECT_EQ(icon[12], 4);    // 4 bits per pixel
  EXPECT_EQ(icon[14], 232);  // 744 bytes of image data: 0x02E8
  EXPECT_EQ(icon[15], 2);
  int logo = TkDecodeImage(TkResource("maker_logo.jpg"));
  EXPECT_EQ(TkImageWidth(logo), 200);
  EXPECT_EQ(TkImageHeight(logo), 47);
  TkReleaseImage(logo);
}

TEST_F(MainWindowTest, StartsOnTheReadTabWithClosedPortAndStartValues) {
  EXPECT_EQ(TkGetState(ModePanel), 0);
  // Alt and the marked letter open a tab.
  EXPECT_EQ(TkItemText(ModePanel, 0), "&Lesen");
  EXPECT_EQ(TkItemText(ModePanel, 1), "Sch&reiben");
  EXPECT_EQ(TkItemText(ModePanel, 2), "&Coils");
  EXPECT_EQ(TkItemText(ModePanel, 3), "&Suchlauf");
  EXPECT_EQ(TkItemText(ModePanel, 4), "&Verlauf");
  EXPECT_EQ(TkItemText(ModePanel, 5), "&Datenpunkte");
  EXPECT_EQ(TkItemText(ModePanel, 6), "Mit&hören");
  EXPECT_EQ(TkItemText(ModePanel, 7), "&Gerät");
  EXPECT_EQ(TkItemText(ModePanel, 8), "Dat&eien");
  EXPECT_EQ(static_cast<QTabWidget*>(TkWidget(ModePanel))->count(), 9);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(LinkSettings.portName, "COM3");
  EXPECT_EQ(TkItemCount(PortCombo), 0);
}

TEST_F(MainWindowTest, StartUpWithNoPortWritesTwoStampedLines) {
  ASSERT_EQ(TkItemCount(LogView), 2);
  const std::regex stamp(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] .*)");
  EXPECT_TRUE(std::regex_match(TkItemText(LogView, 0), stamp));
  EXPECT_TRUE(std::regex_match(TkItemText(LogView, 1), stamp));
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Keine verfügbaren Ports gefunden.", "Bereit."}));
  EXPECT_EQ(TkGetState(LogView), 1);
}

}  // namespace
