// The build of the tab "Datenpunkte": the fields of one data point and the
// buttons that make rows of it, the list of rows with their values, and the
// reading, the cycle, the write and the list files under it.
#include "app/main_window.h"
#include "commands/address_forms.h"
#include "commands/control_ids.h"
#include "commands/point_list.h"
#include "commands/point_rounds.h"
#include "commands/value_formats.h"
#include "toolkit/toolkit.h"

namespace {

void BuildPointFields() {
  Field(PointNameField, 10, 50, "Name:", 60, 10, 230, "",
        "Wie der Datenpunkt heißt, in der Liste und im Verlauf (bis 40 Zeichen)");
  TkLabel(305, 14, 60, 20, "Slave-ID:");
  TkSpinBox(PointSlaveSpin, 365, 10, 60, 24, 1, 247);
  TkSetState(PointSlaveSpin, 1);
  TkSetTooltip(PointSlaveSpin, "Der Slave, der den Datenpunkt hat (1 bis 247)");
  TkLabel(440, 14, 55, 20, "Bereich:");
  TkComboBox(PointAreaCombo, 495, 10, 185, 24, false);
  for (const PointArea& area : kPointAreas) TkAddItem(PointAreaCombo, area.caption);
  TkSetState(PointAreaCombo, 0);
  TkSetTooltip(PointAreaCombo,
               "Die Tabelle des Datenpunkts; eine SPS-Nummer unter „Adresse:“ "
               "wählt sie selbst");
  TkReportSelection(PointAreaCombo);
  Field(PointAddressField, 10, 50, "Adresse:", 60, 42, 70, "0",
        "Offset 0 bis 65535 (dezimal, hexadezimal mit $) oder SPS-Nummer: 400001, 4x0001 "
        "(Holding), 300001, 3x0001 (Input), 000001, 0x0001 (Coils), 100001, 1x0001 (Discrete)");
  TkLabel(140, 46, 50, 20, "Format:");
  TkComboBox(PointFormatCombo, 190, 42, 250, 24, false);
  for (const FormatRow& row : kValueFormats) TkAddItem(PointFormatCombo, row.caption);
  TkSetState(PointFormatCombo, 0);
  TkSetTooltip(PointFormatCombo, "Wie die Register gelesen werden; Bits haben kein Format");
  Field(PointFactorField, 450, 45, "Faktor:", 495, 42, 60, "1",
        "Der Wert ist Rohwert mal Faktor; Komma oder Punkt als Dezimalzeichen");
  Field(PointUnitField, 565, 50, "Einheit:", 615, 42, 65, "",
        "Die Einheit des Werts, etwa V oder °C (bis 12 Zeichen)");
}

void BuildPointButtons() {
  TkButton(AddPointButton, 10, 74, 90, 24, "Hinzufügen");
  TkSetTooltip(AddPointButton, "Den Datenpunkt der Felder als neue Zeile anhängen");
  TkButton(ChangePointButton, 106, 74, 70, 24, "Ändern");
  TkSetTooltip(ChangePointButton, "Die gewählte Zeile durch den Datenpunkt der Felder ersetzen");
  TkButton(RemovePointsButton, 182, 74, 85, 24, "Entfernen");
  TkSetTooltip(RemovePointsButton, "Die gewählten Zeilen aus der Liste nehmen");
  TkButton(TakeOverReadButton, 273, 74, 170, 24, "Aus \u201ELesen\u201C übernehmen");
  TkSetTooltip(
      TakeOverReadButton,
      "Je Register oder Bit des Blocks im Tab „Lesen“ eine Zeile, mit Slave-ID und Format");
  TkButton(OpenPointListButton, 449, 74, 110, 24, "Liste öffnen...");
  TkSetTooltip(OpenPointListButton,
               "Eine Liste aus einer CSV-Datei laden, auch eine Registerliste des Herstellers");
  TkButton(SavePointListButton, 565, 74, 115, 24, "Liste speichern...");
  TkSetTooltip(SavePointListButton, "Die Liste als CSV-Datei speichern");
  for (int field : {PointNameField, PointAddressField, PointFactorField, PointUnitField}) {
    TkSetEnterButton(field, AddPointButton);
  }
}

void BuildPointsList() {
  TkMultiColumnList(PointList, 10, 106, 670, 300, kPointColumns[0].title, kPointColumns[0].width);
  for (int i = 1; i < int(std::size(kPointColumns)); ++i) {
    TkAddColumn(PointList, i, kPointColumns[i].title, kPointColumns[i].width);
  }
  TkReportSelection(PointList);
  TkSetTooltip(PointList,
               "Die Datenpunkte mit ihren Werten; grau: das letzte Lesen schlug fehl (der Grund "
               "im Tooltip der Zeile)");
  TkSetAccessibleName(PointList, "Datenpunkte");
  AddCopyMenuItems(PointList, CopyPointsMenuItem, SelectAllPointsMenuItem);
  TkAddContextMenuItem(PointList, RemovePointsMenuItem, "Entfernen");
  TkAddContextMenuSeparator(PointList);
  TkAddContextMenuItem(PointList, OpenPointListMenuItem, "Liste öffnen...");
  TkAddContextMenuItem(PointList, SavePointListMenuItem, "Liste speichern...");
  // The counters of the last round, under the list; the layout gives them
  // and the row below their places.
  TkLabelWithId(PointStatsLabel, 10, 410, 670, 20, "");
  TkSetTooltip(PointStatsLabel, "Zähler der letzten Runde");
  TkSetAccessibleName(PointStatsLabel, "Zähler der letzten Runde");
}

void BuildPointsReadAndWrite() {
  TkButton(ReadPointsButton, 10, 436, 100, 24, "Einmal lesen");
  TkSetTooltip(ReadPointsButton, "Alle Zeilen einmal lesen, in so wenigen Anfragen wie möglich");
  TkCheckBox(PointCyclicCheck, 118, 436, 85, 24, "Zyklisch");
  TkSetTooltip(PointCyclicCheck, "Alle Zeilen immer wieder lesen, bis der Haken entfernt wird");
  TkSpinBox(PointIntervalSpin, 205, 436, 110, 24, kMinPointInterval, kMaxPointInterval);
  TkSetSpinSuffix(PointIntervalSpin, " ms");
  TkSetState(PointIntervalSpin, kStartPointInterval);
  TkSetTooltip(PointIntervalSpin, "Abstand zwischen dem Ende einer Runde und der nächsten");
  TkSetAccessibleName(PointIntervalSpin, "Intervall der Datenpunkte");
  TkLabelWithId(PointValueLabel, 350, 440, 75, 20, "Neuer Wert:");
  TkTextField(PointValueField, 425, 436, 150, 24, "");
  for (int id : {PointValueLabel, PointValueField}) {
    TkSetTooltip(id,
                 "Der Wert für die gewählte Zeile, in ihrem Format und ihrer Einheit: geschrieben "
                 "wird Wert durch Faktor");
  }
  TkButton(WritePointButton, 585, 436, 95, 24, "Schreiben");
  TkSetTooltip(WritePointButton,
               "Den neuen Wert in die gewählte Zeile schreiben (FC 06, FC 16 für 32 und 64 Bit und "
               "Text, FC 05 für eine Coil) und zurücklesen");
  TkSetEnterButton(PointValueField, WritePointButton);
}

}  // namespace

void BuildPointsTab() {
  TkAddTab(ModePanel, "&Datenpunkte");
  BuildPointFields();
  BuildPointButtons();
  BuildPointsList();
  BuildPointsReadAndWrite();
  ResetPoints();
}
