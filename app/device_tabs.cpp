// The build of the tabs "Gerät" (the serial line's own functions, FC 08's
// sub-functions and a request of the operator's own) and "Dateien" (the
// file records and the FIFO queue): frames on the grid of the writing tabs,
// labels at 35 and 285, fields at 140 and 365, each frame's button at 520.
#include "app/main_window.h"
#include "commands/control_ids.h"
#include "commands/line_commands.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kButtonX = 520, kButtonWidth = 120;

// A frame from top, its first row 26 below it and its second 34 further.
constexpr int FirstRow(int top) {
  return top + 26;
}
constexpr int SecondRow(int top) {
  return top + 60;
}

// The frame's button; Enter in each field given presses it.
void FrameButton(int id, int y, const char* caption, const char* tip,
                 std::initializer_list<int> fields) {
  TkButton(id, kButtonX, y, kButtonWidth, 24, caption);
  TkSetTooltip(id, tip);
  for (int field : fields) TkSetEnterButton(field, id);
}

// A frame of one function without fields: what it tells, and its button.
void AskFrame(int top, const char* title, const char* what, int button, const char* tip) {
  TkFrame(20, top, 650, 60, title);
  TkLabel(35, FirstRow(top) + 4, 470, 20, what);
  FrameButton(button, FirstRow(top), "Lesen", tip, {});
}

}  // namespace

void BuildDeviceTab() {
  TkAddTab(ModePanel, "&Gerät", true);
  AskFrame(10, "Ausnahmestatus (FC 07)", "Die acht Bits, mit denen das Gerät seinen Zustand meldet",
           ExceptionStatusButton, "Den Ausnahmestatus lesen (FC 07)");
  AskFrame(80, "Ereigniszähler (FC 11)",
           "Statuswort und Zahl der ohne Fehler bearbeiteten Nachrichten", EventCounterButton,
           "Den Ereigniszähler lesen (FC 11)");
  AskFrame(150, "Ereignisprotokoll (FC 12)", "Status, Zähler und die letzten bis zu 64 Ereignisse",
           EventLogButton, "Das Ereignisprotokoll lesen (FC 12)");

  constexpr int kDiagnostic = 220;
  TkFrame(20, kDiagnostic, 650, 94, "Diagnose (FC 08)");
  TkLabel(35, FirstRow(kDiagnostic) + 4, 100, 20, "Unterfunktion:");
  TkComboBox(DiagnosticSubCombo, 140, FirstRow(kDiagnostic), 340, 24, false);
  for (const DiagnosticChoice& choice : kDiagnosticChoices) {
    TkAddItem(DiagnosticSubCombo, choice.caption);
  }
  TkSetState(DiagnosticSubCombo, 0);
  TkSetTooltip(DiagnosticSubCombo,
               "Was die Diagnose tun soll: Daten zurückgeben, neu starten, das Diagnoseregister "
               "lesen, den Nur-Hören-Modus erzwingen, die Zähler löschen oder einen lesen");
  Field(DiagnosticDataField, 35, 100, "Daten:", 140, SecondRow(kDiagnostic), 120, "$0000",
        "Das Datenwort, das \u201E00 Daten zurückgeben\u201C sendet und zurückbekommt");
  // After the fields, so that Tab reaches it after them.
  FrameButton(DiagnosticButton, FirstRow(kDiagnostic), "Senden",
              "Die Unterfunktion senden (FC 08); der Nur-Hören-Modus erst nach einer Rückfrage",
              {DiagnosticDataField});

  constexpr int kOwn = 330;
  TkFrame(20, kOwn, 650, 94, "Eigene Anfrage");
  Field(OwnPduField, 35, 100, "PDU (hex):", 140, FirstRow(kOwn), 340, "08 00 00 12 34",
        "Funktionscode und Daten als Hex-Bytes, z. B. 41 00 01 (1 bis 253 Bytes, Funktionscode "
        "1 bis 127)");
  TkLabel(35, SecondRow(kOwn) + 4, 605, 20,
          "Slave-ID und CRC (oder MBAP-Kopf) kommen dazu; die Antwort endet mit der Pause der "
          "Leitung");
  FrameButton(OwnRequestButton, FirstRow(kOwn), "Senden",
              "Die PDU an den Slave oben senden und die Antwort ganz zeigen", {OwnPduField});
}

namespace {

// A file frame from top: its title, "Datei:" and "Datensatz:" in the first
// row, "Länge:" in the second.
void FileFrame(int top, const char* title, int fileId, int recordId, int lengthId,
               const char* length, const char* lengthTip) {
  TkFrame(20, top, 650, 94, title);
  Field(fileId, 35, 100, "Datei:", 140, FirstRow(top), 120, "1",
        "Die Nummer der Datei, 1 bis 65535; mehrere durch Komma getrennt");
  Field(recordId, 285, 80, "Datensatz:", 365, FirstRow(top), 100, "0",
        "Der erste Datensatz, 0 bis 9999; mehrere durch Komma getrennt, je einer Teilanfrage");
  Field(lengthId, 35, 100, "Länge:", 140, SecondRow(top), 120, length, lengthTip);
}

}  // namespace

void BuildFilesTab() {
  TkAddTab(ModePanel, "Dat&eien", true);
  constexpr int kRead = 10;
  FileFrame(kRead, "Datei lesen (FC 20)", ReadFileNumberField, ReadFileRecordField,
            ReadFileLengthField, "1",
            "Wie viele Register je Datensatz gelesen werden; mehrere durch Komma getrennt");
  FrameButton(ReadFileButton, FirstRow(kRead), "Lesen",
              "Die Datensätze lesen (FC 20), alle in einer Anfrage",
              {ReadFileNumberField, ReadFileRecordField, ReadFileLengthField});

  constexpr int kWrite = 114;
  FileFrame(kWrite, "Datei schreiben (FC 21)", WriteFileNumberField, WriteFileRecordField,
            WriteFileLengthField, "",
            "Wie viele der Werte in jeden Datensatz gehen; leer: alle gleich verteilt");
  Field(WriteFileValuesField, 285, 80, "Werte (CSV):", 365, SecondRow(kWrite), 130, "1,2,3",
        "Die Werte aller Datensätze nacheinander, durch Kommas, Semikolons oder Leerzeichen "
        "getrennt");
  FrameButton(
      WriteFileButton, FirstRow(kWrite), "Schreiben",
      "Die Datensätze schreiben (FC 21), alle in einer Anfrage",
      {WriteFileNumberField, WriteFileRecordField, WriteFileLengthField, WriteFileValuesField});

  constexpr int kFifo = 218;
  TkFrame(20, kFifo, 650, 60, "FIFO lesen (FC 24)");
  Field(FifoAddressField, 35, 100, "FIFO-Adresse:", 140, FirstRow(kFifo), 120, "0",
        "Die Adresse des FIFO-Zeigers, 0 bis 65535");
  FrameButton(ReadFifoButton, FirstRow(kFifo), "Lesen",
              "Die Warteschlange lesen (FC 24): ihre Anzahl und bis zu 31 Werte",
              {FifoAddressField});
}
