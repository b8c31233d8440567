// The build of the tab "Verlauf": the recording of every read to a file.
#include "app/main_window.h"
#include "commands/control_ids.h"
#include "toolkit/toolkit.h"

void BuildTrendTab() {
  TkAddTab(ModePanel, "&Verlauf");
  TkCheckBox(RecordCheck, 20, 40, 120, 24, "Aufzeichnen...");
  TkSetTooltip(RecordCheck,
               "Jedes Lesen mit Zeit, Adresse und Wert an eine CSV-Datei anhängen, bis der Haken "
               "entfernt wird");
  TkLabelWithId(RecordFileLabel, 145, 42, 525, 20, "");
  TkSetTooltip(RecordFileLabel, "Die Datei, in die gerade aufgezeichnet wird");
  TkSetAccessibleName(RecordFileLabel, "Datei der Aufzeichnung");
}
