// The diagnosis: one probe with the top row's timeout and what its bytes
// tell; for a slave that stays silent a long wait, the other ids and the
// other settings, the last two as runs of the bus search.
#include "commands/diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/activity_log.h"
#include "commands/bus_search.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/value_formats.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transaction_families.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

ProbeHeard HeardOf(const ProbeOutcome& outcome) {
  if (outcome.kind == ProbeKind::kSilent || outcome.kind == ProbeKind::kPortGone) {
    return outcome.lineErrors ? ProbeHeard::kGarbled : ProbeHeard::kNothing;
  }
  // The echo of a read request is never its answer: the byte count differs
  // from the address's high byte, or the CRC does.
  if (RxLength >= kExceptionAnswerLength &&
      std::memcmp(RxFrame, TxFrame, size_t(std::min(RxLength, TxLength))) == 0) {
    return ProbeHeard::kEcho;
  }
  if (outcome.lineErrors) return ProbeHeard::kGarbled;
  switch (outcome.kind) {
    case ProbeKind::kAnswered:
      return ProbeHeard::kAnswer;
    case ProbeKind::kException:
      return ProbeHeard::kException;
    default:
      return outcome.otherId >= 0 ? ProbeHeard::kOtherId : ProbeHeard::kGarbled;
  }
}

namespace {

enum class Stage {
  kFirstProbe,    /* the probe with the top row's timeout */
  kLateAnswer,    /* the long wait, a slice per timer event */
  kIdPass,        /* the quick id pass at the port's settings */
  kSettingsSweep, /* the 24 settings for the id, after silence */
  kGarbledSweep,  /* the 24 settings for the id, after bytes that were no answer */
};

// The running diagnosis. Written only by the procedures below.
struct DiagnosisRecord {
  bool running;
  Stage stage;
  uint8_t id;        /* SlaveIdSpin */
  uint8_t function;  /* of "Typ" */
  uint16_t address;  /* of "Startadresse" */
  int64_t timeoutMs; /* of the top row */
  int64_t sentUs;    /* when the last probe's request had left the line */
  int lateSlices;    /* of the long wait so far */
};
DiagnosisRecord Diagnosis;

// The slices of the long wait, so that the window takes its events.
constexpr int64_t kSliceMs = 50;

// " bei 9600 Baud, 8N1", or "" for a line without settings.
std::string AtPortLine() {
  const std::string line = LineText(SerialLineOf(PortHandle));
  return line.empty() ? "" : " bei " + line;
}

std::string Slave() {
  return "Slave " + std::to_string(Diagnosis.id);
}

void Finish(const std::string& text) {
  Diagnosis.running = false;
  TkStopTimer(DiagnosisTimer);
  TkSetText(SearchButton, "Suchen");
  UpdateStatusLine();
  LogLine("Diagnose beendet: " + text);
  TkMessageBox("Diagnose", text);
}

// The end of a diagnosis without its finding, line its last.
void EndUnfinished(const std::string& line) {
  Diagnosis.running = false;
  TkStopTimer(DiagnosisTimer);
  StopSearch();
  TkSetText(SearchButton, "Suchen");
  UpdateStatusLine();
  LogLine(line);
}

const char* const kStoppedLine = "Diagnose abgebrochen.";
const char* const kPortGoneLine = "Diagnose abgebrochen: Port getrennt.";

// A port gone ends the diagnosis as it fails a read, code: the failure's
// line, the diagnosis's last, then the port closed and the box.
void EndWithPortGone(int code) {
  LogFailure(code);
  EndUnfinished(kPortGoneLine);
  ShowFailure(code);
}

// A port gone during the last probe or before it ends the diagnosis; true
// then.
bool EndIfGone() {
  if (!SerialPortGone(PortHandle)) return false;
  EndWithPortGone(FamilyOf(Diagnosis.function).portGone);
  return true;
}

void Next(Stage stage) {
  Diagnosis.stage = stage;
  TkStartTimer(DiagnosisTimer, 0);
}

// What one probe brought, and how the diagnosis takes it.
struct Heard {
  ProbeHeard kind;
  ProbeOutcome outcome;
};

// The request in the log as it goes, and the time it will have left the
// line.
void NoteRequest(int64_t length) {
  LogRequest(length);
  Diagnosis.sentUs = ElapsedMicroseconds() + SerialWireTimeMicros(PortHandle, length);
}

// One read of one register or bit of function at address from the slave
// diagnosed, awaited for the top row's timeout, its frames in the log.
Heard ProbeOnce(uint8_t function, uint16_t address) {
  const ProbeOutcome outcome =
      ReadProbe(Diagnosis.id, function, address,
                {.deadlineMs = Diagnosis.timeoutMs, .beforeSend = NoteRequest});
  if (RxLength > 0) LogFrame("RX", RxFrame, RxLength);
  return {HeardOf(outcome), outcome};
}

// ---------------------------------------------------------------------------
// The steps

// The device's own bus counters, where it answers FC 08; never 01 (restart)
// or 04 (listen only). False when the port went away meanwhile, which
// ended the diagnosis.
bool LogBusCounters() {
  static const struct {
    uint16_t subFunction;
    const char* name;
  } kCounters[] = {
      {0x0B, "Busnachrichten"},           {0x0C, "CRC-Fehler am Bus"}, {0x0D, "Ausnahmeantworten"},
      {0x0E, "Nachrichten an den Slave"}, {0x0F, "Ohne Antwort"},      {0x10, "Negativquittungen"},
      {0x11, "Besetztmeldungen"},         {0x12, "Überläufe"},
  };
  for (const auto& counter : kCounters) {
    uint16_t value = 0;
    const int result = Diagnostic(counter.subFunction, 0, value, LogRequest);
    if (MeansPortGone(result)) {
      EndWithPortGone(result);
      return false;
    }
    if (result < 0) {
      LogFailure(result);
      LogLine("Diagnose: Keine Buszähler (FC 08).");
      return true;
    }
    LogFrame("RX", RxFrame, RxLength);
    char sub[8];
    std::snprintf(sub, sizeof sub, "%02X", counter.subFunction);
    LogLine("Diagnose: " + std::string(counter.name) + " (FC 08/" + sub +
            "): " + std::to_string(value));
  }
  return true;
}

void GoodAnswer() {
  const int64_t roundTrip = LastRoundTripMicros;
  LogLine("Diagnose: Antwort nach " + MillisecondsText(roundTrip) + " ms.");
  std::string fix = "die Einstellungen stimmen";
  // An answer that takes most of the timeout is lost to the next hiccup.
  if (roundTrip * 10 > Diagnosis.timeoutMs * 1000 * 8) {
    LogLine("Diagnose: Das sind über 80 % des Timeouts von " + std::to_string(Diagnosis.timeoutMs) +
            " ms.");
    fix += ", aber den Timeout erhöhen";
  }
  const int latency = SerialLatencyTimerMs(OpenPortName);
  if (latency > 1) {
    LogLine("Diagnose: Der Latenz-Timer des USB-Adapters steht auf " + std::to_string(latency) +
            " ms; so lange kann jede Antwort im Adapter liegen.");
    fix += "; den Latenz-Timer des Adapters auf 1 ms stellen";
  }
  if (!LogBusCounters()) return;
  Finish(Slave() + " antwortet" + AtPortLine() + " nach " + MillisecondsText(roundTrip) +
         " ms: " + fix + ".");
}

void EchoCame() {
  LogLine("Diagnose: Die Anfrage kam als Echo zurück.");
  Finish(
      "Der Adapter gibt die Anfrage als Echo zurück: im Menü „Echo der Anfrage überspringen“ "
      "einschalten oder den Echo-Schalter des Adapters ausschalten.");
}

// The read function a device that refuses function may answer instead.
uint8_t OtherRead(uint8_t function) {
  switch (function) {
    case 3:
      return 4;
    case 4:
      return 3;
    case 1:
      return 2;
    default:
      return 1;
  }
}

// The entry of ReadTypeCombo that reads with function.
std::string ReadTypeText(uint8_t function) {
  for (int index = 0; index < TkItemCount(ReadTypeCombo); ++index) {
    const std::string text = TkItemText(ReadTypeCombo, index);
    char code[8];
    std::snprintf(code, sizeof code, "FC %02u", unsigned(function));
    if (text.find(code) != std::string::npos) return text;
  }
  return FunctionText(function);
}

void ExceptionCame(uint8_t code) {
  char name[8];
  std::snprintf(name, sizeof name, "%02X", code);
  const std::string exception = "Exception " + std::string(name) + " (" + ExceptionName(code) + ")";
  LogLine("Diagnose: " + Slave() + " antwortet mit " + exception + ".");
  const std::string function = FunctionText(Diagnosis.function);
  if (code == 1) {
    const uint8_t other = OtherRead(Diagnosis.function);
    const Heard heard = ProbeOnce(other, Diagnosis.address);
    if (EndIfGone()) return;
    if (heard.kind == ProbeHeard::kAnswer) {
      LogLine("Diagnose: " + FunctionText(other) + " beantwortet er.");
      Finish(Slave() + " kennt " + function + " nicht, antwortet aber auf " + FunctionText(other) +
             ": „Typ“ auf „" + ReadTypeText(other) + "“ stellen.");
      return;
    }
    Finish(Slave() + " kennt weder " + function + " noch " + FunctionText(other) +
           ": eine Funktion aus dem Handbuch des Geräts wählen.");
    return;
  }
  if (code == 2) {
    for (int delta : {-1, 1}) {
      const int address = Diagnosis.address + delta;
      if (address < 0 || address > kHighestAddress) continue;
      const Heard heard = ProbeOnce(Diagnosis.function, uint16_t(address));
      if (EndIfGone()) return;
      if (heard.kind == ProbeHeard::kAnswer) {
        LogLine("Diagnose: Adresse " + std::to_string(address) + " beantwortet er.");
        Finish(Slave() + " kennt Adresse " + std::to_string(Diagnosis.address) + " nicht, aber " +
               std::to_string(address) +
               ": das Handbuch des Geräts zählt ab 1; „Startadresse“ auf " +
               std::to_string(address) + " stellen.");
        return;
      }
    }
    Finish(Slave() + " kennt Adresse " + std::to_string(Diagnosis.address) +
           " nicht, die Nachbarn auch nicht: eine Adresse aus dem Handbuch des Geräts nehmen.");
    return;
  }
  Finish(Slave() + " ist da und antwortet mit " + exception +
         ": das Handbuch des Geräts sagt, was es so ablehnt.");
}

void OtherIdCame(uint8_t other) {
  LogLine("Diagnose: Eine Antwort kam von Slave " + std::to_string(other) + ".");
  Finish("Die Antwort kam von Slave " + std::to_string(other) + " statt von " + Slave() +
         ": die Slave-ID " + std::to_string(other) +
         " einstellen, oder ein zweiter Master ist am Bus.");
}

void SweepDone(RunEnd end);

// The 24 settings of the search, for the id alone; a line without settings
// of its own has none to try.
void StartSweep(Stage stage) {
  if (!HasSettings(SerialLineOf(PortHandle))) {
    Finish(stage == Stage::kGarbledSweep
               ? "Es kommen gestörte Bytes: den Geräteserver, einen zweiten Master am Bus, die "
                 "Verdrahtung und den Abschlusswiderstand prüfen."
               : "Keine Antwort: Verdrahtung (A/B vertauscht?), Abschlusswiderstand, Versorgung "
                 "des Geräts, die RS-485-Umschaltung und die Einstellungen des Geräteservers "
                 "prüfen.");
    return;
  }
  std::vector<Probe> plan;
  for (int setting = 0; setting < int(AllSearchSettings().size()); ++setting) {
    plan.push_back({setting, Diagnosis.id});
  }
  Diagnosis.stage = stage;
  StartProbeRun(AllSearchSettings(), plan, TkGetState(SearchWaitSpin), SweepDone);
}

// A find of a run in the list, chosen, so that "Übernehmen" takes it.
std::string ChooseFind() {
  TkSetState(SearchResultList, 0);
  return LineText(Search.finds.front().line);
}

// A run of probes that ended before its plan did: by a stop, or by the port
// gone, which the run has reported up to the diagnosis's last line. True
// when the diagnosis is over.
bool RunEndedEarly(RunEnd end) {
  if (!Diagnosis.running) return true;
  if (end == RunEnd::kCompleted) return false;
  EndUnfinished(end == RunEnd::kPortGone ? kPortGoneLine : kStoppedLine);
  return true;
}

void SweepDone(RunEnd end) {
  if (RunEndedEarly(end)) return;
  if (!Search.finds.empty()) {
    const std::string line = ChooseFind();
    LogLine("Diagnose: " + Slave() + " antwortet bei " + line + ".");
    Finish(Slave() + " antwortet bei " + line + ", nicht bei den eingestellten: „Übernehmen“ " +
           "stellt das ein.");
    return;
  }
  LogLine("Diagnose: Bei keiner der 24 Einstellungen antwortet " + Slave() + ".");
  if (Diagnosis.stage == Stage::kGarbledSweep) {
    Finish(
        "Es kommen gestörte Bytes, aber bei keiner Einstellung eine Antwort: einen zweiten "
        "Master am Bus, die Verdrahtung und den Abschlusswiderstand prüfen.");
    return;
  }
  Finish(
      "Keine Antwort bei allen Einstellungen: Verdrahtung (A/B vertauscht?), "
      "Abschlusswiderstand, Versorgung des Geräts und die RS-485-Umschaltung prüfen.");
}

void IdPassDone(RunEnd end) {
  if (RunEndedEarly(end)) return;
  if (!Search.finds.empty()) {
    const uint8_t other = Search.finds.front().id;
    ChooseFind();
    LogLine("Diagnose: Slave " + std::to_string(other) + " antwortet bei diesen Einstellungen.");
    Finish("Bei diesen Einstellungen antwortet Slave " + std::to_string(other) + ", nicht " +
           Slave() + ": die Slave-ID " + std::to_string(other) +
           " einstellen („Übernehmen“), oder das Gerät auf " + std::to_string(Diagnosis.id) +
           " stellen.");
    return;
  }
  LogLine("Diagnose: Keine der IDs 1 bis 10 und 247 antwortet" + AtPortLine() + ".");
  StartSweep(Stage::kSettingsSweep);
}

void StartIdPass() {
  std::vector<uint8_t> ids;
  for (int id = 1; id <= 247; ++id) {
    if (id != Diagnosis.id) ids.push_back(uint8_t(id));
  }
  Diagnosis.stage = Stage::kIdPass;
  StartProbeRun({SerialLineOf(PortHandle)}, QuickPass(1, ids), TkGetState(SearchWaitSpin),
                IdPassDone);
}

// What came, late or not, judged as the first probe's bytes are.
void TakeHeard(const Heard& heard, int64_t tookMicros) {
  switch (heard.kind) {
    case ProbeHeard::kAnswer:
    case ProbeHeard::kException:
      LogLine("Diagnose: Antwort nach " + MillisecondsText(tookMicros) + " ms.");
      Finish(Slave() + " antwortet erst nach " + MillisecondsText(tookMicros) +
             " ms, später als der Timeout von " + std::to_string(Diagnosis.timeoutMs) +
             " ms: den Timeout auf mindestens " +
             std::to_string((tookMicros * 3 / 2 / 1000 / 100 + 1) * 100) + " ms stellen.");
      return;
    case ProbeHeard::kEcho:
      EchoCame();
      return;
    case ProbeHeard::kOtherId:
      OtherIdCame(uint8_t(heard.outcome.otherId));
      return;
    case ProbeHeard::kGarbled:
      LogLine("Diagnose: Es kommen Bytes mit falscher CRC oder Leitungsfehler.");
      StartSweep(Stage::kGarbledSweep);
      return;
    case ProbeHeard::kNothing:
      LogLine("Diagnose: Auch in " + std::to_string(kLateAnswerWaitMs) + " ms keine Antwort.");
      StartIdPass();
      return;
  }
}

void FirstProbe() {
  const std::string line = LineText(SerialLineOf(PortHandle));
  LogLine("Diagnose: " + Slave() + ", " + (line.empty() ? "" : line + ", ") +
          FunctionText(Diagnosis.function) + " ab Adresse " + std::to_string(Diagnosis.address) +
          ", Timeout " + std::to_string(Diagnosis.timeoutMs) + " ms.");
  const Heard heard = ProbeOnce(Diagnosis.function, Diagnosis.address);
  if (EndIfGone()) return;
  if (heard.outcome.code == RequestEchoBad) {
    LogLine("Diagnose: Das Echo der Anfrage kam nicht unverändert.");
    Finish(
        "„Echo der Anfrage überspringen“ ist an, aber die Anfrage kam nicht als Echo zurück: "
        "die Option im Menü ausschalten, wenn der Adapter kein Echo gibt.");
    return;
  }
  switch (heard.kind) {
    case ProbeHeard::kAnswer:
      GoodAnswer();
      return;
    case ProbeHeard::kException:
      ExceptionCame(heard.outcome.exception);
      return;
    case ProbeHeard::kNothing:
      LogLine("Diagnose: Keine Antwort in " + std::to_string(Diagnosis.timeoutMs) + " ms.");
      Next(Stage::kLateAnswer);
      return;
    default:
      TakeHeard(heard, LastRoundTripMicros);
      return;
  }
}

// The long wait for a slave slower than the timeout: the first probe's
// answer awaited until kLateAnswerWaitMs after its request, a slice per
// timer event; the answer read as it comes, ended by its silence.
void LateAnswer() {
  if (Diagnosis.lateSlices++ == 0) {
    LogLine("Diagnose: Warten auf eine späte Antwort, bis zu " + std::to_string(kLateAnswerWaitMs) +
            " ms.");
  }
  int64_t firstByteUs = 0;
  const ProbeOutcome outcome = AwaitLateAnswer(kSliceMs * 1000, firstByteUs);
  if (EndIfGone()) return;
  if (RxLength > 0) {
    LogFrame("RX", RxFrame, RxLength);
    TakeHeard({HeardOf(outcome), outcome}, firstByteUs - Diagnosis.sentUs);
    return;
  }
  if (ElapsedMicroseconds() - Diagnosis.sentUs >= kLateAnswerWaitMs * 1000) {
    TakeHeard({ProbeHeard::kNothing, {}}, 0);
    return;
  }
  TkStartTimer(DiagnosisTimer, 0);
}

}  // namespace

bool DiagnosisRunning() {
  return Diagnosis.running;
}

void StopDiagnosis() {
  if (Diagnosis.running) EndUnfinished(kStoppedLine);
}

void DiagnosisTimerCommand() {
  if (!Diagnosis.running) return;
  if (!PortIsOpen()) {
    StopDiagnosis();
    return;
  }
  switch (Diagnosis.stage) {
    case Stage::kFirstProbe:
      FirstProbe();
      break;
    case Stage::kLateAnswer:
      LateAnswer();
      break;
    default:
      break;
  }
}

void DiagnoseCommand() {
  if (RefuseWithoutPort()) return;
  // Its probes and their judging are those of a line that carries RTU.
  if (LineFraming() != Framing::kRtu) {
    TkMessageBox("Hinweis", "Die Diagnose gilt einer RTU-Leitung, nicht modbus-tcp://.");
    return;
  }
  if (RefuseNumber(TkGetText(ReadAddressField), "Startadresse", 0, kHighestAddress)) return;
  RefreshLinkSettings();
  Diagnosis = DiagnosisRecord{.running = true,
                              .stage = Stage::kFirstProbe,
                              .id = LinkSettings.slaveId,
                              .function = ChosenReadFunction(),
                              .address = ParseU16(TkGetText(ReadAddressField)),
                              .timeoutMs = LinkSettings.receiveTimeout,
                              .sentUs = 0,
                              .lateSlices = 0};
  TkSetText(SearchButton, "Abbrechen");
  // The window shows the button's new caption before the first probe.
  TkStartTimer(DiagnosisTimer, 0);
}
