// The build of the tab "Verlauf": the plot of the read values over time with
// its controls, and the recording of every read to a file.
#include "app/main_window.h"
#include "commands/control_ids.h"
#include "commands/trend_commands.h"
#include "toolkit/toolkit.h"

void BuildTrendTab() {
  TkAddTab(ModePanel, "&Verlauf");
  TkLabel(20, 12, 60, 20, "Register:");
  TkTextField(TrendRegistersField, 80, 10, 120, 24, "");
  TkSetTooltip(TrendRegistersField,
               "Welche Adressen des gelesenen Blocks gezeichnet werden: Bereiche und einzelne "
               "Adressen, z. B. „0-3, 10“; oder Namen von Datenpunkten, durch Kommas getrennt, "
               "deren Runden dann gezeichnet werden; höchstens 8 Verläufe; leer: die ersten vier");
  TkLabel(215, 12, 60, 20, "Zeitraum:");
  TkComboBox(TrendSpanCombo, 275, 10, 110, 24, false);
  for (const TrendSpan& span : kTrendSpans) TkAddItem(TrendSpanCombo, span.caption);
  TkSetState(TrendSpanCombo, kStartTrendSpan);
  TkSetTooltip(TrendSpanCombo, "Wie viel Zeit die Zeitachse zeigt");
  TkReportSelection(TrendSpanCombo);
  TkCheckBox(TrendLiveCheck, 400, 10, 100, 24, "Mitlaufen");
  TkSetState(TrendLiveCheck, 1);
  TkSetTooltip(TrendLiveCheck, "Der rechte Rand folgt dem neuesten Wert");
  TkCheckBox(TrendRoundTripCheck, 505, 10, 170, 24, "Antwortzeit zeigen");
  TkSetTooltip(TrendRoundTripCheck, "Die Antwortzeit als weitere Kurve mit eigener Achse in ms");

  TkCheckBox(RecordCheck, 20, 40, 120, 24, "Aufzeichnen...");
  TkSetTooltip(RecordCheck,
               "Jedes Lesen mit Zeit, Adresse und Wert an eine CSV-Datei anhängen, bis der Haken "
               "entfernt wird");
  TkLabelWithId(RecordFileLabel, 145, 42, 525, 20, "");
  TkSetTooltip(RecordFileLabel, "Die Datei, in die gerade aufgezeichnet wird");
  TkSetAccessibleName(RecordFileLabel, "Datei der Aufzeichnung");

  TkPlot(TrendPlot, 10, 72, 670, 368, "Verlauf");
  TkSetTooltip(TrendPlot,
               "Mausrad: Zeitachse zoomen; Ziehen: verschieben; Doppelklick: alles zeigen; "
               "Klick auf einen Punkt: seine Zeilen im Log");
  TkAddContextMenuItem(TrendPlot, SaveTrendPngMenuItem, "Als PNG speichern...");
  TkAddContextMenuItem(TrendPlot, SaveTrendCsvMenuItem, "Als CSV speichern...");
  TkAddContextMenuSeparator(TrendPlot);
  TkAddContextMenuItem(TrendPlot, ClearTrendMenuItem, "Verlauf löschen");
  ResetTrend();
}
