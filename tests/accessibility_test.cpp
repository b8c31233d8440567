// The window as assistive technology sees it, through Qt's accessibility
// interfaces of the real widgets: the log as a list of its lines, the names
// of the controls, and the keyboard's way through the window.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/info_window.h"
#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/heard_texts.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

QAccessibleInterface* Accessible(int id) {
  return QAccessible::queryAccessibleInterface(TkWidget(id));
}

std::string Name(QAccessibleInterface* iface) {
  return iface ? iface->text(QAccessible::Name).toStdString() : "(none)";
}

// The selected state of each of the log's accessible children.
std::vector<bool> SelectedLines(QAccessibleInterface* log) {
  std::vector<bool> selected;
  for (int i = 0; i < log->childCount(); ++i) selected.push_back(log->child(i)->state().selected);
  return selected;
}

class AccessibilityTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
  }
};

TEST_F(AccessibilityTest, LogIsAListOfItsLines) {
  QAccessibleInterface* log = Accessible(LogView);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->role(), QAccessible::List);
  ClearLog();
  LogLine("eins");
  LogLine("zwei <b>&amp;</b> – ü");
  LogLine("drei");
  ASSERT_EQ(log->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* line = log->child(i);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::ListItem);
    EXPECT_EQ(Name(line), TkItemText(LogView, i));
    EXPECT_EQ(line->parent(), log);
    EXPECT_EQ(log->indexOfChild(line), i);
    EXPECT_TRUE(line->state().selectable);
  }
  EXPECT_EQ(log->child(3), nullptr);
  EXPECT_EQ(log->child(-1), nullptr);
  // The newest line is the selected one, until the operator picks another.
  EXPECT_EQ(SelectedLines(log), (std::vector<bool>{false, false, true}));
  TkSetState(LogView, 0);
  EXPECT_EQ(SelectedLines(log), (std::vector<bool>{true, false, false}));

  ClearLog();
  EXPECT_EQ(log->childCount(), 0);
  EXPECT_EQ(log->child(0), nullptr);
  LogLine("neu");
  ASSERT_EQ(log->childCount(), 1);
  EXPECT_EQ(Name(log->child(0)), TkItemText(LogView, 0));
  EXPECT_TRUE(log->child(0)->state().selected);
}

// The list of the tab "Mithören" reads as a list of its rows, each its cells
// after their titles, with the selection as the keys and Ctrl+click make it.
TEST_F(AccessibilityTest, HeardTransactionsAreAListOfRowsNamedByTheirCells) {
  QAccessibleInterface* list = Accessible(MonitorList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(Name(list), "Gehörte Transaktionen");
  EXPECT_TRUE(list->state().multiSelectable);
  HeardTransaction heard{HeardStatus::kAnswered, {}, 900};
  heard.frames.push_back(
      {HeardKind::kRequest, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}, 0, 4000, -1});
  heard.frames.push_back(
      {HeardKind::kAnswer, {0x01, 0x03, 0x02, 0x00, 0x2A, 0x38, 0x5B}, 4900, 9900, 900});
  for (int i = 0; i < 3; ++i) TkAppendRow(MonitorList, HeardRecord(heard, 0, i));
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* row = list->child(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  const std::string name = Name(row);
  EXPECT_EQ(name.rfind("Zeit: ", 0), 0u) << name;
  for (const char* part : {", Slave: 1, Funktion: FC03, Anfrage: 01 03 00 00 00 01 84 0A, Antwort: "
                           "01 03 02 00 2A 38 5B, Antwortzeit: ",
                           ", Status: OK"}) {
    EXPECT_NE(name.find(part), std::string::npos) << part << " in " << name;
  }
  EXPECT_EQ(list->indexOfChild(row), 1);
  auto* table =
      static_cast<QAccessibleTableInterface*>(list->interface_cast(QAccessible::TableInterface));
  ASSERT_NE(table, nullptr);
  TkSetState(MonitorList, 0);
  table->selectRow(2);
  EXPECT_EQ(SelectedLines(list), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(table->selectedRows(), (QList<int>{0, 2}));
  TkClearItems(MonitorList);
  EXPECT_EQ(list->childCount(), 0);
}

TEST_F(AccessibilityTest, LineInterfacesAreMadeOnceAndDroppedWithTheLines) {
  QAccessibleInterface* log = Accessible(LogView);
  QAccessibleInterface* line = log->child(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(log->child(1), line);
  const QAccessible::Id id = QAccessible::uniqueId(line);
  ASSERT_EQ(QAccessible::accessibleInterface(id), line);
  ClearLog();
  // A reader that still holds the old line finds it gone, not a stale text.
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST_F(AccessibilityTest, LineAtAPointIsTheLineDrawnThere) {
  QAccessibleInterface* log = Accessible(LogView);
  QAccessibleInterface* first = log->child(0);
  const QRect rect = first->rect();
  ASSERT_FALSE(rect.isEmpty());
  EXPECT_EQ(log->childAt(rect.center().x(), rect.center().y()), first);
  EXPECT_EQ(log->childAt(rect.center().x(), rect.center().y() + rect.height()), log->child(1));
  for (int i = 0; i < 200; ++i) LogLine("Zeile " + std::to_string(i));
  EXPECT_TRUE(first->state().offscreen);
  EXPECT_FALSE(log->child(log->childCount() - 1)->state().offscreen);
}

// Editable controls are named by the caption made just before them, and
// keep their tooltips as descriptions.
TEST_F(AccessibilityTest, InputsAreNamedByTheirCaptions) {
  struct Case {
    int id;
    const char* name;
    const char* description;
  } cases[] = {
      {SlaveIdSpin, "Slave-ID",
       "Unit/Slave-ID (1..247); 0 schreibt an alle Slaves (Broadcast, ohne Antwort)"},
      {TurnaroundSpin, "Wartezeit nach Broadcast:",
       "So lange bleibt die Leitung nach einem Schreiben an Slave-ID 0 (alle Slaves) frei, bevor "
       "die nächste Anfrage gesendet wird"},
      {TimeoutSpin, "Timeout (ms)", "Gesamt-Timeout für RX in Millisekunden"},
      {IntervalSpin, "Intervall", "Abstand zwischen zwei Anfragen beim zyklischen Lesen"},
      {ReadAddressField, "Startadresse (dez.):", "Erste Adresse, die gelesen wird (0 bis 65535)"},
      {ReadCountField,
       "Anzahl:", "Wie viele Register (1 bis 125) oder Bits (1 bis 2000) gelesen werden"},
      {SingleAddressField,
       "Adresse (dez.):", "Adresse des Registers, das geschrieben wird (0 bis 65535)"},
      {SingleValueField,
       "Wert:", "Der Wert, der geschrieben wird: dezimal, hexadezimal mit $ oder 0x, binär mit %"},
      {MultiAddressField,
       "Startadresse (dez.):", "Adresse des ersten Registers, das geschrieben wird (0 bis 65535)"},
      {MultiValuesField,
       "Werte (CSV):", "Die Werte, durch Kommas, Semikolons oder Leerzeichen getrennt (1 bis 123)"},
      {SingleCoilAddressField,
       "Adresse (dez.):", "Adresse der Coil, die geschaltet wird (0 bis 65535)"},
      {MultiCoilAddressField,
       "Startadresse (dez.):", "Adresse der ersten Coil, die geschrieben wird (0 bis 65535)"},
      {MultiCoilValuesField,
       "Werte (CSV):", "Die Zustände 0 oder 1, durch Kommas getrennt (1 bis 1968)"},
      {MaskAddressField,
       "Adresse (dez.):", "Adresse des Registers, das maskiert geschrieben wird (0 bis 65535)"},
      {AndMaskField,
       "UND-Maske:", "Bits mit 1 behalten ihren Wert, Bits mit 0 nehmen den der ODER-Maske"},
      {OrMaskField, "ODER-Maske:", "Werte der Bits, die die UND-Maske nicht behält"},
      {RwReadAddressField, "Lese-Start:", "Erstes Register, das gelesen wird (0 bis 65535)"},
      {RwReadCountField, "Anzahl:", "Anzahl der Register, die gelesen werden (1 bis 125)"},
      {RwWriteAddressField,
       "Schreib-Start:", "Erstes Register, das geschrieben wird (0 bis 65535)"},
      {RwWriteValuesField, "Werte (CSV):",
       "Werte, die geschrieben werden (1 bis 121), durch Komma, Semikolon oder Leerzeichen "
       "getrennt"},
      {DiagnosticDataField,
       "Daten:", "Das Datenwort, das \u201E00 Daten zurückgeben\u201C sendet und zurückbekommt"},
      {OwnPduField, "PDU (hex):",
       "Funktionscode und Daten als Hex-Bytes, z. B. 41 00 01 (1 bis 253 Bytes, Funktionscode "
       "1 bis 127)"},
      {ReadFileNumberField,
       "Datei:", "Die Nummer der Datei, 1 bis 65535; mehrere durch Komma getrennt"},
      {ReadFileRecordField, "Datensatz:",
       "Der erste Datensatz, 0 bis 9999; mehrere durch Komma getrennt, je einer Teilanfrage"},
      {ReadFileLengthField,
       "Länge:", "Wie viele Register je Datensatz gelesen werden; mehrere durch Komma getrennt"},
      {WriteFileLengthField,
       "Länge:", "Wie viele der Werte in jeden Datensatz gehen; leer: alle gleich verteilt"},
      {WriteFileValuesField, "Werte (CSV):",
       "Die Werte aller Datensätze nacheinander, durch Kommas, Semikolons oder Leerzeichen "
       "getrennt"},
      {FifoAddressField, "FIFO-Adresse:", "Die Adresse des FIFO-Zeigers, 0 bis 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* input = Accessible(c.id);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(Name(input), c.name);
    EXPECT_EQ(input->text(QAccessible::Description).toStdString(), c.description);
  }
}

// Combo boxes: the caption is their label on the bus (Qt names a combo box
// on Linux by its current text), and the port combo's typing field carries
// the caption as its name.
TEST_F(AccessibilityTest, CombosAreLabelledByTheirCaptions) {
  struct Case {
    int id;
    const char* caption;
  } cases[] = {
      {PortCombo, "Port"},
      {BaudCombo, "Baudrate"},
      {ParityCombo, "Parität"},
      {DataBitsCombo, "Datenbits"},
      {StopBitsCombo, "Stoppbits"},
      {ReadTypeCombo, "Typ:"},
      {SingleCoilValueCombo, "Wert:"},
      {FormatCombo, "Format:"},
      {WriteFormatCombo, "Format:"},
      {DiagnosticSubCombo, "Unterfunktion:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto labels = Accessible(c.id)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(Name(labels[0].first), c.caption);
    EXPECT_EQ(labels[0].first->role(), QAccessible::StaticText);
    EXPECT_EQ(TkWidget(c.id)->accessibleName().toStdString(), c.caption);
  }
  auto* port = static_cast<QComboBox*>(TkWidget(PortCombo));
  Type(PortCombo, "/dev/ttyUSB0");
  EXPECT_EQ(Name(QAccessible::queryAccessibleInterface(port->lineEdit())), "Port");
}

TEST_F(AccessibilityTest, ButtonsAndPicturesHaveTellingNames) {
  struct Case {
    int id;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {ScanButton, QAccessible::Button, "Scannen"},
      {ReadButton, QAccessible::Button, "Lesen"},
      {WriteSingleButton, QAccessible::Button, "Schreiben – Einzelnes Register (FC 06)"},
      {WriteMultiButton, QAccessible::Button, "Schreiben – Mehrere Register (FC 16)"},
      {WriteSingleCoilButton, QAccessible::Button, "Schreiben – Einzelne Coil (FC 05)"},
      {WriteMultiCoilButton, QAccessible::Button, "Schreiben – Mehrere Coils (FC 15)"},
      {MaskWriteButton, QAccessible::Button, "Schreiben – Maskiert schreiben (FC 22)"},
      {ReadWriteButton, QAccessible::Button, "Ausführen – Lesen und Schreiben (FC 23)"},
      {ExceptionStatusButton, QAccessible::Button, "Lesen – Ausnahmestatus (FC 07)"},
      {EventCounterButton, QAccessible::Button, "Lesen – Ereigniszähler (FC 11)"},
      {EventLogButton, QAccessible::Button, "Lesen – Ereignisprotokoll (FC 12)"},
      {DiagnosticButton, QAccessible::Button, "Senden – Diagnose (FC 08)"},
      {OwnRequestButton, QAccessible::Button, "Senden – Eigene Anfrage"},
      {ReadFileButton, QAccessible::Button, "Lesen – Datei lesen (FC 20)"},
      {WriteFileButton, QAccessible::Button, "Schreiben – Datei schreiben (FC 21)"},
      {ReadFifoButton, QAccessible::Button, "Lesen – FIFO lesen (FC 24)"},
      {ClearLogButton, QAccessible::Button, "Log löschen"},
      {CyclicCheck, QAccessible::CheckBox, "Zyklisch"},
      {LogoImage, QAccessible::Graphic, MakerSiteAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Accessible(c.id)->role(), c.role);
    EXPECT_EQ(Name(Accessible(c.id)), c.name);
  }
  // The captions on the screen stay as they are.
  EXPECT_EQ(TkGetText(WriteSingleButton), "Schreiben");
  EXPECT_EQ(TkGetText(WriteMultiButton), "Schreiben");
  EXPECT_EQ(TkGetText(WriteSingleCoilButton), "Schreiben");
  EXPECT_EQ(TkGetText(WriteMultiCoilButton), "Schreiben");
}

// The control a focused widget belongs to: a combo box's or spin box's
// field and a tab panel's bar count as the control.
int ControlOf(QWidget* widget) {
  static const int kIds[] = {
      PortCombo,
      BaudCombo,
      ParityCombo,
      DataBitsCombo,
      StopBitsCombo,
      SlaveIdSpin,
      TimeoutSpin,
      ScanButton,
      OpenButton,
      CloseButton,
      ModePanel,
      ReadTypeCombo,
      ReadAddressField,
      ReadCountField,
      ReadButton,
      ResultList,
      LogSplitter,
      LogView,
      ClearLogButton,
      SingleAddressField,
      SingleValueField,
      WriteSingleButton,
      MultiAddressField,
      MultiValuesField,
      WriteMultiButton,
      SingleCoilAddressField,
      SingleCoilValueCombo,
      WriteSingleCoilButton,
      MultiCoilAddressField,
      MultiCoilValuesField,
      WriteMultiCoilButton,
      FormatCombo,
      IntervalSpin,
      CyclicCheck,
      WriteFormatCombo,
      MaskAddressField,
      AndMaskField,
      OrMaskField,
      MaskWriteButton,
      RwReadAddressField,
      RwReadCountField,
      RwWriteAddressField,
      RwWriteValuesField,
      ReadWriteButton,
      TrendRegistersField,
      TrendSpanCombo,
      TrendLiveCheck,
      TrendRoundTripCheck,
      RecordCheck,
      TrendPlot,
      SearchIdsField,
      SearchAllSettingsCheck,
      SearchButton,
      SearchWaitSpin,
      SearchStopCheck,
      SearchResultList,
      ApplyFoundButton,
      IdentifyButton,
      DiagnoseButton,
  };
  for (; widget; widget = widget->parentWidget()) {
    for (int id : kIds) {
      if (TkWidget(id) == widget) return id;
    }
  }
  return 0;
}

// The index of the tab with this caption, its mnemonic's mark left out.
int TabIndex(const QString& caption) {
  for (int i = 0; i < TkItemCount(ModePanel); ++i) {
    if (QString::fromStdString(TkItemText(ModePanel, i)).remove('&') == caption) return i;
  }
  ADD_FAILURE() << "no tab " << caption.toStdString();
  return 0;
}

// The controls that Tab reaches one after another, from PortCombo on, until
// it comes back to PortCombo.
std::vector<int> TabOrder() {
  TkWidget(PortCombo)->setFocus(Qt::TabFocusReason);
  std::vector<int> order{ControlOf(QApplication::focusWidget())};
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const int id = ControlOf(QApplication::focusWidget());
    if (id == PortCombo) break;
    order.push_back(id);
  }
  return order;
}

// Each control says what it does in its tooltip and is named for a reader:
// by its caption, or (the interval, the lists, the counters) by a name of
// its own. Combo boxes are read out by their current text, so their name is
// the widget's. The tab panel is named by its tabs.
TEST_F(AccessibilityTest, EveryControlHasATooltipAndAName) {
  int checked = 0;
  for (int id = PortCombo; id < DonationImage; ++id) {
    if (!TkControlExists(id) || id == ModePanel) continue;
    SCOPED_TRACE(id);
    ++checked;
    EXPECT_NE(TkGetTooltip(id), "");
    EXPECT_FALSE(TkWidget(id)->accessibleName().isEmpty() && Name(Accessible(id)).empty());
  }
  EXPECT_GE(checked, 35);
}

// Row by row, the handle between the tabs and the log after the tab, and
// "Log löschen" before the log below it.
TEST_F(AccessibilityTest, TabGoesThroughTheWindowInReadingOrder) {
  QMainWindow* window = TkWindowWidget(MainWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const std::vector<int> top{PortCombo,     BaudCombo,   ParityCombo, DataBitsCombo,
                             StopBitsCombo, SlaveIdSpin, TimeoutSpin, ScanButton,
                             OpenButton,    CloseButton, ModePanel};
  auto with = [&](std::vector<int> page) {
    std::vector<int> order = top;
    order.insert(order.end(), page.begin(), page.end());
    order.push_back(LogSplitter);
    order.push_back(ClearLogButton);
    order.push_back(LogView);
    return order;
  };
  EXPECT_EQ(TabOrder(), with({ReadTypeCombo, FormatCombo, ReadAddressField, ReadCountField,
                              ReadButton, CyclicCheck, IntervalSpin, ResultList}));
  TkSetState(ModePanel, TabIndex("Schreiben"));
  EXPECT_EQ(TabOrder(),
            with({SingleAddressField, SingleValueField, WriteSingleButton, MultiAddressField,
                  MultiValuesField, WriteFormatCombo, WriteMultiButton, MaskAddressField,
                  AndMaskField, OrMaskField, MaskWriteButton, RwReadAddressField, RwReadCountField,
                  RwWriteAddressField, RwWriteValuesField, ReadWriteButton}));
  TkSetState(ModePanel, TabIndex("Coils"));
  EXPECT_EQ(TabOrder(), with({SingleCoilAddressField, SingleCoilValueCombo, WriteSingleCoilButton,
                              MultiCoilAddressField, MultiCoilValuesField, WriteMultiCoilButton}));
  TkSetState(ModePanel, TabIndex("Verlauf"));
  EXPECT_EQ(TabOrder(), with({TrendRegistersField, TrendSpanCombo, TrendLiveCheck,
                              TrendRoundTripCheck, RecordCheck, TrendPlot}));
  TkSetState(ModePanel, TabIndex("Suchlauf"));
  EXPECT_EQ(TabOrder(), with({SearchIdsField, SearchAllSettingsCheck, SearchButton, SearchWaitSpin,
                              SearchStopCheck, SearchResultList, ApplyFoundButton, IdentifyButton,
                              DiagnoseButton}));
}

TEST_F(AccessibilityTest, LogKeepsItsKeys) {
  ClearLog();
  for (int i = 0; i < 100; ++i) LogLine("Zeile " + std::to_string(i));
  QWidget* log = TkWidget(LogView);
  auto after = [&](int from, Qt::Key key) {
    TkSetState(LogView, from);
    QTest::keyClick(log, key);
    return TkGetState(LogView);
  };
  const int page = after(0, Qt::Key_PageDown);
  ASSERT_GT(page, 1);
  struct Case {
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {50, Qt::Key_Up, 49},
      {50, Qt::Key_Down, 51},
      {0, Qt::Key_Up, 0},
      {99, Qt::Key_Down, 99},
      {50, Qt::Key_Home, 0},
      {50, Qt::Key_End, 99},
      {50, Qt::Key_PageUp, 50 - page},
      {50, Qt::Key_PageDown, 50 + page},
      {98, Qt::Key_PageDown, 99},
      {1, Qt::Key_PageUp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
    EXPECT_EQ(after(c.from, c.key), c.to);
  }
  TkSetState(LogView, 42);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), TkItemText(LogView, 42));
}

// Several selected lines each carry the selected state, and the list hands
// its selection to a reader as the selected rows of a one-column table,
// which the reader may also change.
TEST_F(AccessibilityTest, LogSelectionIsTheSelectedRowsOfATable) {
  ClearLog();
  for (int i = 0; i < 6; ++i) LogLine("Zeile " + std::to_string(i));
  QAccessibleInterface* log = Accessible(LogView);
  EXPECT_TRUE(log->state().multiSelectable);
  QAccessibleTableInterface* table = log->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 6);
  EXPECT_EQ(table->columnCount(), 1);
  EXPECT_EQ(table->cellAt(2, 0), log->child(2));
  EXPECT_EQ(log->child(2)->tableCellInterface()->rowIndex(), 2);

  TkSetState(LogView, 1);
  TkSelectItems(LogView, 3, 4);
  EXPECT_EQ(SelectedLines(log), (std::vector<bool>{false, true, false, true, true, false}));
  EXPECT_EQ(table->selectedRows(), (QList<int>{1, 3, 4}));
  EXPECT_EQ(table->selectedRowCount(), 3);
  EXPECT_TRUE(table->isRowSelected(3));
  EXPECT_TRUE(log->child(4)->tableCellInterface()->isSelected());

  EXPECT_TRUE(table->selectRow(5));
  EXPECT_TRUE(table->unselectRow(1));
  EXPECT_FALSE(table->selectRow(6));
  EXPECT_EQ(table->selectedRows(), (QList<int>{3, 4, 5}));
  QTest::keyClick(TkWidget(LogView), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            TkItemText(LogView, 3) + "\n" + TkItemText(LogView, 4) + "\n" + TkItemText(LogView, 5));
}

// Menu items are read out by their captions; an item's key is its
// accelerator, not part of its name.
TEST_F(AccessibilityTest, MenuItemsAreNamedByTheirCaptions) {
  auto names = [](QMenu* menu) {
    std::vector<std::string> shown;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* item = iface->child(i);
      if (item->role() == QAccessible::Separator) continue;
      std::string name = Name(item);
      const QString key = item->text(QAccessible::Accelerator);
      if (!key.isEmpty()) name += " | " + key.toStdString();
      shown.push_back(name);
    }
    return shown;
  };
  QMenu* menu = TkWindowWidget(MainWindow)->menuBar()->actions().at(0)->menu();
  EXPECT_EQ(names(menu),
            (std::vector<std::string>{
                "Log speichern... | Ctrl+S", "Ergebnisse als CSV speichern...",
                "RS-485 (Senderumschaltung durch den Treiber)", "Echo der Anfrage überspringen",
                "Modbus ASCII", "Wartezeit nach Broadcast:", "Info...", "Beenden | Ctrl+Q"}));
  EXPECT_EQ(names(TkContextMenu(LogView)),
            (std::vector<std::string>{"Kopieren | Ctrl+C", "Alles auswählen | Ctrl+A",
                                      "Log speichern...", "Log löschen"}));
  EXPECT_EQ(names(TkContextMenu(ResultList)),
            (std::vector<std::string>{"Kopieren | Ctrl+C", "Alles auswählen | Ctrl+A",
                                      "Als CSV speichern..."}));
}

}  // namespace
