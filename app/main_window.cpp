// The build of the main window: every control with its place, caption,
// tooltip and start value, then the first port scan and log lines.
#include "app/main_window.h"

#include <string_view>
#include <vector>

#include "app/info_window.h"
#include "commands/activity_log.h"
#include "commands/bus_search.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/port_commands.h"
#include "commands/result_list.h"
#include "commands/value_formats.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kCreatedWidth = 1160, kCreatedHeight = 700;
constexpr int kLabelY = 10, kLabelHeight = 16, kFieldY = 28, kFieldHeight = 24;
constexpr int kLogoWidth = 200, kLogoHeight = 47;
constexpr int kLogX = 720;

void FillCombo(int id, std::initializer_list<const char*> items, int selected) {
  for (const char* item : items) TkAddItem(id, item);
  TkSetState(id, selected);
}

// A line-option list with the row of a code selected, none when no row has it.
void FillOptions(int id, std::span<const LineOption> options, int64_t code) {
  for (const LineOption& option : options) TkAddItem(id, option.caption);
  TkSetState(id, OptionIndex(options, code));
}

// A label at y 10 with its control under it at y 28.
void LabelAbove(int x, int width, const char* caption) {
  TkLabel(x, kLabelY, width, kLabelHeight, caption);
}

// The read tab's free room, row by row after the controls they follow: the
// value format beside the type, as wide as its longest entry needs; the
// cyclic switch and its interval beside the button.
void BuildFormat() {
  TkLabel(300, 12, 60, 20, "Format:");
  TkComboBox(FormatCombo, 360, 10, 310, 24, false);
  for (const FormatRow& row : kValueFormats) TkAddItem(FormatCombo, row.caption);
  TkSetState(FormatCombo, 0);
  TkSetTooltip(FormatCombo, "Zusätzliche Spalte „Wert“ in der Ergebnisliste");
  TkReportSelection(FormatCombo);
}

void BuildCyclicCheckAndInterval() {
  TkCheckBox(CyclicCheck, 470, 40, 85, 24, "Zyklisch");
  TkSetTooltip(CyclicCheck, "Lesen wiederholen, bis „Stopp“ gedrückt wird");
  TkSpinBox(IntervalSpin, 560, 40, 110, 24, kMinPollInterval, kMaxPollInterval);
  TkSetSpinSuffix(IntervalSpin, " ms");
  TkSetState(IntervalSpin, kStartPollInterval);
  TkSetTooltip(IntervalSpin, "Abstand zwischen zwei Anfragen beim zyklischen Lesen");
  TkSetAccessibleName(IntervalSpin, "Intervall");
}

void BuildReadTab() {
  TkAddTab(ModePanel, "&Lesen");
  TkLabel(20, 12, 80, 20, "Typ:");
  TkComboBox(ReadTypeCombo, 140, 10, 150, 24, false);
  FillCombo(ReadTypeCombo,
            {"Holding (FC 03)", "Input (FC 04)", "Coils (FC 01)", "Discrete Inputs (FC 02)"}, 0);
  TkSetTooltip(ReadTypeCombo,
               "Was gelesen wird: Holding- oder Input-Register, Coils oder "
               "Discrete Inputs");
  BuildFormat();
  TkLabel(20, 44, 110, 20, "Startadresse (dez.):");
  TkTextField(ReadAddressField, 140, 40, 90, 24, "0");
  TkSetTooltip(ReadAddressField, "Erste Adresse, die gelesen wird (0 bis 65535)");
  TkLabel(240, 44, 60, 20, "Anzahl:");
  TkTextField(ReadCountField, 300, 40, 60, 24, "2");
  TkSetTooltip(ReadCountField,
               "Wie viele Register (1 bis 125) oder Bits (1 bis 2000) gelesen "
               "werden");
  TkButton(ReadButton, 370, 40, 90, 24, "Lesen");
  TkSetTooltip(ReadButton, "Einmal lesen, mit „Zyklisch“ wiederholt bis „Stopp“");
  TkSetEnterButton(ReadAddressField, ReadButton);
  TkSetEnterButton(ReadCountField, ReadButton);
  BuildCyclicCheckAndInterval();
  TkMultiColumnList(ResultList, 10, 80, 670, 360, kResultColumns[0].title, kResultColumns[0].width);
  AddResultColumns();
  TkSetTooltip(ResultList, "Die gelesenen Werte; Strg+C kopiert die gewählten Zeilen");
  TkSetAccessibleName(ResultList, "Ergebnisse");
  AddCopyMenuItems(ResultList, CopyResultsMenuItem, SelectAllResultsMenuItem);
  TkAddContextMenuSeparator(ResultList);
  TkAddContextMenuItem(ResultList, SaveResultsMenuItem, "Als CSV speichern...");
  // The counters of a cyclic read, under the list; the layout gives them
  // their place. The tooltip holds the whole line.
  TkLabelWithId(PollStatsLabel, 10, 0, 670, 20, "");
  TkSetTooltip(PollStatsLabel, "Zähler des zyklischen Lesens");
  TkSetAccessibleName(PollStatsLabel, "Zähler des zyklischen Lesens");
}

// One frame of a writing tab with its address and value controls, their
// labels and the button, placed from the frame's top.
struct WriteGroup {
  const char* tab;            /* that holds the frame */
  int top;                    /* of the frame, in the tab */
  const char* title;          /* of the frame */
  const char* addressCaption; /* label of the address field */
  int addressField;
  const char* valueCaption; /* label of the value control */
  int valueCaptionWidth;
  int valueControl;
  int valueWidth;
  const char* startValue; /* of a value field; nullptr for a drop-down list */
  const char* choices[2]; /* items of a drop-down list, the first selected */
  int button;
  const char* addressTip; /* the tooltips of the address, the value and the button */
  const char* valueTip;
  const char* buttonTip;
  const char* buttonCaption;
  // The controls under the first row, nullptr for none; returns their ids.
  std::vector<int> (*secondRow)(int top);
};

// The second row of a frame whose top is top, 34 below the first.
constexpr int kSecondRow = 34;

void BuildWriteGroup(const WriteGroup& group) {
  const int labelY = group.top + 30, fieldY = group.top + 26;
  TkFrame(20, group.top, 650, 110, group.title);
  TkLabel(35, labelY, 100, 20, group.addressCaption);
  TkTextField(group.addressField, 140, fieldY, 120, 24, "0");
  TkLabel(285, labelY, group.valueCaptionWidth, 20, group.valueCaption);
  if (group.startValue) {
    TkTextField(group.valueControl, 365, fieldY, group.valueWidth, 24, group.startValue);
  } else {
    TkComboBox(group.valueControl, 365, fieldY, group.valueWidth, 24, false);
    FillCombo(group.valueControl, {group.choices[0], group.choices[1]}, 0);
  }
  // Before the button, so that Tab reaches it after every field.
  const std::vector<int> below = group.secondRow ? group.secondRow(group.top) : std::vector<int>();
  TkButton(group.button, 520, fieldY, 120, 24, group.buttonCaption);
  TkSetTooltip(group.addressField, group.addressTip);
  TkSetTooltip(group.valueControl, group.valueTip);
  TkSetTooltip(group.button, group.buttonTip);
  // Enter in a field of the frame presses its button.
  TkSetEnterButton(group.addressField, group.button);
  if (group.startValue) TkSetEnterButton(group.valueControl, group.button);
  for (int id : below) TkSetEnterButton(id, group.button);
}

// A label and its control in the second row of the frame at top: label x,
// control x and width.
void SecondRowField(int top, int labelX, int labelWidth, const char* caption, int id, int x,
                    int width, const char* startValue, const char* tip) {
  Field(id, labelX, labelWidth, caption, x, top + 26 + kSecondRow, width, startValue, tip);
}

// The list write's format: every entry of the read's but "Binär".
std::vector<int> BuildWriteFormatRow(int top) {
  TkLabel(35, top + 30 + kSecondRow, 100, 20, "Format:");
  TkComboBox(WriteFormatCombo, 140, top + 26 + kSecondRow, 310, 24, false);
  for (const FormatRow& row : kValueFormats) {
    if (IsWriteFormat(ValueFormat(&row - kValueFormats))) TkAddItem(WriteFormatCombo, row.caption);
  }
  TkSetState(WriteFormatCombo, 0);
  TkSetTooltip(WriteFormatCombo, "Wie die Werte gelesen und auf Register verteilt werden");
  return {};
}

std::vector<int> BuildOrMaskRow(int top) {
  SecondRowField(top, 285, 80, "ODER-Maske:", OrMaskField, 365, 100, "$0000",
                 "Werte der Bits, die die UND-Maske nicht behält");
  return {OrMaskField};
}

std::vector<int> BuildReadWriteSecondRow(int top) {
  SecondRowField(top, 35, 100, "Schreib-Start:", RwWriteAddressField, 140, 120, "0",
                 "Erstes Register, das geschrieben wird (0 bis 65535)");
  SecondRowField(top, 285, 80, "Werte (CSV):", RwWriteValuesField, 365, 130, "1,2",
                 "Werte, die geschrieben werden (1 bis 121), durch Komma, Semikolon oder "
                 "Leerzeichen getrennt");
  return {RwWriteAddressField, RwWriteValuesField};
}

// The frames of the writing tabs, tab by tab and from top to bottom: the
// coils' tab is laid out as the registers' is.
// The tabs' mnemonics: L, R and C here, S, V and D for the tabs after them.
const WriteGroup kWriteGroups[] = {
    {"Sch&reiben",
     10,
     "Einzelnes Register (FC 06)",
     "Adresse (dez.):",
     SingleAddressField,
     "Wert:",
     60,
     SingleValueField,
     100,
     "0",
     {},
     WriteSingleButton,
     "Adresse des Registers, das geschrieben wird (0 bis 65535)",
     "Der Wert, der geschrieben wird: dezimal, hexadezimal mit $ oder 0x, binär mit %",
     "Das Register schreiben (FC 06)",
     "Schreiben",
     nullptr},
    {"Sch&reiben",
     140,
     "Mehrere Register (FC 16)",
     "Startadresse (dez.):",
     MultiAddressField,
     "Werte (CSV):",
     80,
     MultiValuesField,
     130,
     "10,20,30",
     {},
     WriteMultiButton,
     "Adresse des ersten Registers, das geschrieben wird (0 bis 65535)",
     "Die Werte, durch Kommas, Semikolons oder Leerzeichen getrennt (1 bis 123)",
     "Die Register schreiben (FC 16)",
     "Schreiben",
     BuildWriteFormatRow},
    {"Sch&reiben",
     270,
     "Maskiert schreiben (FC 22)",
     "Adresse (dez.):",
     MaskAddressField,
     "UND-Maske:",
     80,
     AndMaskField,
     100,
     "$FFFF",
     {},
     MaskWriteButton,
     "Adresse des Registers, das maskiert geschrieben wird (0 bis 65535)",
     "Bits mit 1 behalten ihren Wert, Bits mit 0 nehmen den der ODER-Maske",
     "Register := (Wert UND UND-Maske) ODER (ODER-Maske UND NICHT UND-Maske)",
     "Schreiben",
     BuildOrMaskRow},
    {"Sch&reiben",
     400,
     "Lesen und Schreiben (FC 23)",
     "Lese-Start:",
     RwReadAddressField,
     "Anzahl:",
     80,
     RwReadCountField,
     100,
     "2",
     {},
     ReadWriteButton,
     "Erstes Register, das gelesen wird (0 bis 65535)",
     "Anzahl der Register, die gelesen werden (1 bis 125)",
     "Erst schreiben, dann lesen \u2013 in einer Anfrage",
     "Ausführen",
     BuildReadWriteSecondRow},
    {"&Coils",
     10,
     "Einzelne Coil (FC 05)",
     "Adresse (dez.):",
     SingleCoilAddressField,
     "Wert:",
     60,
     SingleCoilValueCombo,
     100,
     nullptr,
     {"AUS (0)", "EIN (1)"},
     WriteSingleCoilButton,
     "Adresse der Coil, die geschaltet wird (0 bis 65535)",
     "Der Zustand, in den die Coil geschaltet wird",
     "Die Coil schalten (FC 05)",
     "Schreiben",
     nullptr},
    {"&Coils",
     140,
     "Mehrere Coils (FC 15)",
     "Startadresse (dez.):",
     MultiCoilAddressField,
     "Werte (CSV):",
     80,
     MultiCoilValuesField,
     130,
     "1,0,1",
     {},
     WriteMultiCoilButton,
     "Adresse der ersten Coil, die geschrieben wird (0 bis 65535)",
     "Die Zustände 0 oder 1, durch Kommas getrennt (1 bis 1968)",
     "Die Coils schreiben (FC 15)",
     "Schreiben",
     nullptr},
};

// "Schreiben" and "Coils", each tab opened by its first frame.
void BuildWriteTabs() {
  const char* tab = nullptr;
  for (const WriteGroup& group : kWriteGroups) {
    // Their frames scroll on a screen too small for them.
    if (!tab || std::string_view(tab) != group.tab) TkAddTab(ModePanel, tab = group.tab, true);
    BuildWriteGroup(group);
  }
}

// The tab "Suchlauf": what to search, the progress, the finds and what to do
// with them.
void BuildSearchTab() {
  TkAddTab(ModePanel, "&Suchlauf");
  // Built row by row, so that Tab goes through them in reading order.
  TkLabel(10, 12, 70, 20, "Slave-IDs:");
  TkTextField(SearchIdsField, 85, 10, 160, 24, "1-247");
  TkSetTooltip(SearchIdsField,
               "Die zu suchenden Slave-IDs: Bereiche und einzelne IDs, z. B. 1-10, 17, 247");
  TkCheckBox(SearchAllSettingsCheck, 260, 10, 240, 24, "Alle Baudraten und Paritäten");
  TkSetTooltip(SearchAllSettingsCheck,
               "Nicht nur die eingestellte Baudrate und Parität durchsuchen");
  TkButton(SearchButton, 580, 10, 100, 24, "Suchen");
  TkSetTooltip(SearchButton, "Den Bus nach antwortenden Geräten durchsuchen");
  // Enter in the ids' field presses the button, which must exist first.
  TkSetEnterButton(SearchIdsField, SearchButton);
  TkLabel(10, 44, 100, 20, "Wartezeit (ms):");
  TkSpinBox(SearchWaitSpin, 115, 42, 80, 24, kMinSearchWait, kMaxSearchWait);
  TkSetState(SearchWaitSpin, kStartSearchWait);
  TkSetTooltip(SearchWaitSpin,
               "So lange wird je Anfrage auf das erste Byte einer Antwort gewartet");
  TkCheckBox(SearchStopCheck, 260, 40, 240, 24, "Beim ersten Fund anhalten");
  TkSetState(SearchStopCheck, 1);
  TkSetTooltip(SearchStopCheck, "Die Suche endet mit dem ersten antwortenden Gerät");
  TkProgressBar(SearchProgress, 10, 74, 670, 22);
  TkSetTooltip(SearchProgress,
               "Wie viele Anfragen gesendet sind und welche Einstellung gerade dran ist");
  TkSetAccessibleName(SearchProgress, "Fortschritt des Suchlaufs");
  TkMultiColumnList(SearchResultList, 10, 104, 670, 300, "Slave-ID", 70);
  TkAddColumn(SearchResultList, 1, "Baudrate", 80);
  TkAddColumn(SearchResultList, 2, "Format", 60);
  TkAddColumn(SearchResultList, 3, "Antwort", 170);
  TkAddColumn(SearchResultList, 4, "Gerät", 280);
  TkReportActivation(SearchResultList);
  TkSetTooltip(SearchResultList, "Die antwortenden Geräte; ein Doppelklick übernimmt eine Zeile");
  TkSetAccessibleName(SearchResultList, "Gefundene Geräte");
  TkButton(ApplyFoundButton, 10, 412, 150, 24, "Übernehmen");
  TkSetTooltip(ApplyFoundButton,
               "Baudrate, Parität, Stoppbits und Slave-ID der gewählten Zeile oben einstellen");
  TkButton(IdentifyButton, 170, 412, 150, 24, "Gerät identifizieren");
  TkSetTooltip(IdentifyButton,
               "Hersteller, Produkt und Version des eingestellten Slaves "
               "abfragen (FC 43/14, sonst FC 17)");
  TkButton(DiagnoseButton, 330, 412, 150, 24, "Diagnose");
  TkSetTooltip(DiagnoseButton,
               "Schritt für Schritt herausfinden, warum der eingestellte Slave nicht antwortet");
}

}  // namespace

void Field(int id, int labelX, int labelWidth, const char* caption, int x, int y, int width,
           const char* text, const char* tip) {
  TkLabel(labelX, y + 4, labelWidth, 20, caption);
  TkTextField(id, x, y, width, 24, text);
  TkSetTooltip(id, tip);
}

void AddCopyMenuItems(int list, int copyItem, int selectAllItem) {
  TkAddContextMenuItem(list, copyItem, "Kopieren", TkKey::Copy);
  TkAddContextMenuItem(list, selectAllItem, "Alles auswählen", TkKey::SelectAll);
}

void BuildMainWindow(const std::string& port) {
  TkCreateWindow(MainWindow, kTkCentred, kTkCentred, kCreatedWidth, kCreatedHeight, "Varlona",
                 true);
  if (TkCreateMenuBar(MainWindow)) {
    TkAddMenu(MainWindow, "&Menü");
    TkAddMenuItem(MainWindow, SaveLogMenuItem, "Log speichern...", TkKey::Save);
    TkAddMenuItem(MainWindow, SaveResultsMenuItem, "Ergebnisse als CSV speichern...");
    TkAddMenuSeparator(MainWindow);
    TkAddCheckMenuItem(MainWindow, Rs485MenuItem, "RS-485 (Senderumschaltung durch den Treiber)");
    TkAddCheckMenuItem(MainWindow, SkipEchoMenuItem, "Echo der Anfrage überspringen");
    TkAddCheckMenuItem(MainWindow, AsciiMenuItem, "Modbus ASCII");
    TkAddMenuSpinBox(MainWindow, TurnaroundSpin, "Wartezeit nach Broadcast:", int(kMinTurnaroundMs),
                     int(kMaxTurnaroundMs));
    TkSetSpinSuffix(TurnaroundSpin, " ms");
    TkSetState(TurnaroundSpin, int(kStartTurnaroundMs));
    TkSetTooltip(TurnaroundSpin,
                 "So lange bleibt die Leitung nach einem Schreiben an Slave-ID 0 (alle Slaves) "
                 "frei, bevor die nächste Anfrage gesendet wird");
    TkAddMenuSeparator(MainWindow);
    TkAddMenuItem(MainWindow, InfoMenuItem, "Info...");
    TkAddMenuSeparator(MainWindow);
    TkAddMenuItem(MainWindow, QuitMenuItem, "Beenden", TkKey::Quit);
  }
  int w = TkInnerWidth(MainWindow);
  const int h = TkInnerHeight(MainWindow);
  TkSetWindowIcon(MainWindow, TkResource("varlona.ico"));

  LabelAbove(10, 210, "Port");
  TkComboBox(PortCombo, 10, kFieldY, 210, kFieldHeight, true);
  LabelAbove(230, 90, "Baudrate");
  TkComboBox(BaudCombo, 230, kFieldY, 90, kFieldHeight, false);
  LabelAbove(330, 90, "Parität");
  TkComboBox(ParityCombo, 330, kFieldY, 90, kFieldHeight, false);
  LabelAbove(430, 80, "Datenbits");
  TkComboBox(DataBitsCombo, 430, kFieldY, 80, kFieldHeight, false);
  LabelAbove(520, 80, "Stoppbits");
  TkComboBox(StopBitsCombo, 520, kFieldY, 80, kFieldHeight, false);
  LabelAbove(610, 70, "Slave-ID");
  TkSpinBox(SlaveIdSpin, 610, kFieldY, 70, kFieldHeight, 0, 247);
  LabelAbove(690, 90, "Timeout (ms)");
  TkSpinBox(TimeoutSpin, 690, kFieldY, 80, kFieldHeight, 50, 5000);

  const int r = TkX(TimeoutSpin) + TkWidth(TimeoutSpin);
  TkButton(ScanButton, r + 10, kFieldY, 84, kFieldHeight, "Scannen");
  TkButton(OpenButton, r + 104, kFieldY, 88, kFieldHeight, "Öffnen");
  TkButton(CloseButton, r + 202, kFieldY, 96, kFieldHeight, "Schließen");

  // The logo, the log and its button get their places from the layout at the
  // end of the build.
  int logo = TkDecodeImage(TkResource("maker_logo.jpg"));
  if (logo) {
    TkImageControl(LogoImage, 0, 0, kLogoWidth, kLogoHeight, logo);
    TkSetTooltip(LogoImage, MakerSiteAddress);
    TkReleaseImage(logo);
  }

  // As wide as the layout as drawn, or as the screen allows.
  if (WideLayoutWidth() != w) TkResizeWindow(MainWindow, WideLayoutWidth(), h);
  w = TkInnerWidth(MainWindow);
  TkSetTooltip(ScanButton, "Die seriellen Ports suchen und die Liste „Port“ neu füllen");
  TkSetTooltip(OpenButton, "Den Port mit den gewählten Leitungseinstellungen öffnen");
  TkSetTooltip(CloseButton, "Den geöffneten Port schließen");

  TkSetTooltip(PortCombo, "Serieller Port (z. B. COM3 oder /dev/ttyUSB0)");
  TkSetTooltip(BaudCombo, "Baudrate");
  TkSetTooltip(ParityCombo, "Parität: None / Even / Odd");
  TkSetTooltip(DataBitsCombo, "Datenbits: 7 oder 8");
  TkSetTooltip(StopBitsCombo, "Stoppbits: 1 oder 2");
  TkSetTooltip(SlaveIdSpin,
               "Unit/Slave-ID (1..247); 0 schreibt an alle Slaves (Broadcast, ohne Antwort)");
  TkSetTooltip(TimeoutSpin, "Gesamt-Timeout für RX in Millisekunden");
  // A port typed by hand is opened with Enter, as with the button.
  TkSetEnterButton(PortCombo, OpenButton);

  const int statusY = kFieldY + 34, panelY = statusY + 26;
  // The text comes from UpdateStatusLine below.
  TkLabelWithId(StatusLabel, 10, statusY, 600, 20, "");
  TkSetTooltip(StatusLabel, "Ob der Port offen ist, und mit welchen Einstellungen");
  TkTabPanel(ModePanel, 10, panelY, kPanelWidth, h - panelY - 20);
  BuildReadTab();
  BuildWriteTabs();
  BuildSearchTab();
  BuildTrendTab();
  BuildPointsTab();
  BuildMonitorTab();
  BuildDeviceTab();
  BuildFilesTab();
  TkEndTabPanel();
  TkSetState(ModePanel, 0);
  // Moved to the left, it gives the log what the tabs can do without.
  TkSplitHandle(LogSplitter, kLogX - kSplitWidth, panelY, kSplitWidth, h - panelY - 20);
  TkSetTooltip(
      LogSplitter,
      "Ziehen oder mit den Pfeiltasten verschieben: mehr Breite für das Log oder die Tabs");
  TkSetAccessibleName(LogSplitter, "Trenner zwischen Tabs und Log");

  // The button above the log first: Tab goes in reading order.
  TkButton(ClearLogButton, kLogX, 0, 110, 26, "Log löschen");
  TkSetTooltip(ClearLogButton, "Inhalt der rechten Liste löschen");
  TkLineList(LogView, kLogX, 0, w - kLogX, h);
  TkSetTooltip(LogView,
               "Jeder gesendete und empfangene Frame mit Zeitstempel; Strg+C kopiert "
               "die gewählten Zeilen");
  TkSetAccessibleName(LogView, "Log");
  // A line of a transaction heard selects its row of "Mithören".
  TkReportSelection(LogView);
  AddCopyMenuItems(LogView, CopyLogMenuItem, SelectAllLogMenuItem);
  TkAddContextMenuSeparator(LogView);
  TkAddContextMenuItem(LogView, SaveLogMenuItem, "Log speichern...");
  TkAddContextMenuItem(LogView, ClearLogMenuItem, "Log löschen");
  TkSetMinInnerSize(MainWindow, NarrowLayoutWidth(), LeastLayoutHeight());
  LayoutMainWindow();

  ScanAndSelectPorts();
  if (!port.empty()) {
    TkSetText(PortCombo, port);
    LinkSettings.portName = port;
  }
  FillOptions(BaudCombo, kBaudOptions, LinkSettings.baudRate);
  FillOptions(ParityCombo, kParityOptions, LinkSettings.parity);
  FillOptions(DataBitsCombo, kDataBitsOptions, LinkSettings.dataBits);
  FillOptions(StopBitsCombo, kStopBitsOptions, int64_t(LinkSettings.stopBits));
  for (int id : {BaudCombo, ParityCombo, DataBitsCombo, StopBitsCombo}) TkReportSelection(id);
  TkSetState(SlaveIdSpin, LinkSettings.slaveId);
  TkSetState(TimeoutSpin, int(LinkSettings.receiveTimeout));
  UpdateStatusLine();
  LogLine("Bereit.");
}
