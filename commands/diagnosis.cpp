// The diagnosis: one probe with the top row's timeout and what its bytes
// tell; for a slave that stays silent a long wait, the other ids and the
// other settings, the last two as runs of the bus search. The steps are one
// table, each with its probe and what that probe's outcome means, and one
// function takes them.
#include "commands/diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commands/activity_log.h"
#include "commands/bus_search.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/line_commands.h"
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
  kBusCounters,   /* after an answer: the device's own counters */
  kOtherFunction, /* after exception 01: the other read function */
  kAddressBelow,  /* after exception 02: the address below, */
  kAddressAbove,  /* then the one above */
  kLateAnswer,    /* the long wait, a slice per timer event */
  kIdPass,        /* the quick id pass at the port's settings */
  kSettingsSweep, /* the search's settings for the id, after silence */
  kGarbledSweep,  /* the search's settings for the id, after bytes that were no answer */
  kEnd,           /* the cause found, or the diagnosis ended */
};

// The running diagnosis. Written only by the procedures below.
struct DiagnosisRecord {
  bool running;
  Stage stage;
  uint8_t id;          /* SlaveIdSpin */
  uint8_t function;    /* of "Typ" */
  uint16_t address;    /* of "Startadresse" */
  int64_t timeoutMs;   /* of the top row */
  int64_t sentUs;      /* when the last probe's request had left the line */
  int lateSlices;      /* of the long wait so far */
  bool runEnded;       /* the run of the search of this step has come to its end */
  int64_t roundTripUs; /* of the answer to the first probe */
  std::string fix;     /* for a slave that answers: what the operator should change */
};
DiagnosisRecord Diagnosis;

// The slices of the long wait, so that the window takes its events.
constexpr int64_t kSliceMs = 50;

// What the probe of a step brought.
struct Heard {
  bool pending = false; /* the step goes on: the long wait's next slice, or its run */
  int portGone = 0;     /* the code of the request that met the port gone */
  bool asked = true;    /* false where the step had nothing to ask */
  ProbeOutcome outcome{};
  ProbeHeard kind = ProbeHeard::kNothing;
  int64_t tookMicros = 0;           /* the round trip of what came */
  const SearchFind* find = nullptr; /* the first find of the step's run of the search */
};

// One step: what it asks, and what that means, in findings logged, and
// the step after it, or kEnd once the cause is told.
struct DiagnosisStep {
  Stage stage;
  Heard (*probe)();
  Stage (*meaning)(const Heard& heard);
};

// " bei 9600 Baud, 8N1", or "" for a line without settings.
std::string AtPortLine() {
  const std::string line = LineText(SerialLineOf(PortHandle));
  return line.empty() ? "" : " bei " + line;
}

std::string Slave() {
  return "Slave " + std::to_string(Diagnosis.id);
}

// The cause and its fix: the last line and the box.
Stage Finish(const std::string& text) {
  Diagnosis.running = false;
  TkStopTimer(DiagnosisTimer);
  TkSetText(SearchButton, "Suchen");
  UpdateStatusLine();
  LogLine("Diagnose beendet: " + text);
  TkMessageBox("Diagnose", text);
  return Stage::kEnd;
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

// ---------------------------------------------------------------------------
// The probes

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
  if (outcome.kind == ProbeKind::kPortGone) return {.portGone = outcome.code};
  return {.outcome = outcome, .kind = HeardOf(outcome), .tookMicros = LastRoundTripMicros};
}

// The read of the address delta away from the one diagnosed; nothing asked
// past the ends of the addresses.
Heard ProbeNeighbour(int delta) {
  const int address = Diagnosis.address + delta;
  if (address < 0 || address > kHighestAddress) return {.asked = false};
  return ProbeOnce(Diagnosis.function, uint16_t(address));
}

// The step's run of probes by the search: started on its first turn, what
// it found once it has ended (RunEnded takes the step again).
void RunEnded(RunEnd end);
Heard RunOf(const std::vector<SerialLine>& settings, const std::vector<Probe>& plan) {
  if (!Diagnosis.runEnded) {
    StartProbeRun(settings, plan, TkGetState(SearchWaitSpin), RunEnded);
    return {.pending = true};
  }
  return {.find = Search.finds.empty() ? nullptr : &Search.finds.front()};
}

// The settings of the search (24, in ASCII 48 with 7 data bits), for the id
// alone; a line without settings of its own has none to try.
Heard SweepProbe() {
  if (!HasSettings(SerialLineOf(PortHandle))) return {.asked = false};
  std::vector<Probe> plan;
  for (int setting = 0; setting < int(LineSearchSettings().size()); ++setting) {
    plan.push_back({setting, Diagnosis.id});
  }
  return RunOf(LineSearchSettings(), plan);
}

Heard FirstProbe() {
  const std::string line = LineText(SerialLineOf(PortHandle));
  LogLine("Diagnose: " + Slave() + ", " + (line.empty() ? "" : line + ", ") +
          FunctionText(Diagnosis.function) + " ab Adresse " + std::to_string(Diagnosis.address) +
          ", Timeout " + std::to_string(Diagnosis.timeoutMs) + " ms.");
  return ProbeOnce(Diagnosis.function, Diagnosis.address);
}

// The device's own bus counters, where it answers FC 08; never 01 (restart)
// or 04 (listen only).
Heard BusCounters() {
  for (const DiagnosticChoice& counter : kDiagnosticChoices) {
    if (counter.use != DiagnosticUse::kCounter) continue;
    uint16_t value = 0;
    const int result = Diagnostic(counter.subFunction, 0, value, LogRequest);
    if (MeansPortGone(result)) return {.portGone = result};
    if (result < 0) {
      LogFailure(result);
      LogLine("Diagnose: Keine Buszähler (FC 08).");
      return {};
    }
    LogFrame("RX", RxFrame, RxLength);
    char sub[8];
    std::snprintf(sub, sizeof sub, "%02X", counter.subFunction);
    LogLine("Diagnose: " + std::string(counter.name) + " (FC 08/" + sub +
            "): " + std::to_string(value));
  }
  return {};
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

Heard OtherFunctionProbe() {
  return ProbeOnce(OtherRead(Diagnosis.function), Diagnosis.address);
}

Heard AddressBelowProbe() {
  return ProbeNeighbour(-1);
}

Heard AddressAboveProbe() {
  return ProbeNeighbour(1);
}

// The long wait for a slave slower than the timeout: the first probe's
// answer awaited until kLateAnswerWaitMs after its request, a slice per
// timer event; the answer, once it comes, taken as a probe takes it, within
// the timeout.
Heard LateAnswerProbe() {
  if (Diagnosis.lateSlices++ == 0) {
    LogLine("Diagnose: Warten auf eine späte Antwort, bis zu " + std::to_string(kLateAnswerWaitMs) +
            " ms.");
  }
  int64_t arrivedUs = 0;
  const ProbeOutcome outcome = AwaitLateAnswer(kSliceMs * 1000, Diagnosis.timeoutMs, arrivedUs);
  if (outcome.kind == ProbeKind::kPortGone) return {.portGone = outcome.code};
  if (RxLength > 0) {
    LogFrame("RX", RxFrame, RxLength);
    return {
        .outcome = outcome, .kind = HeardOf(outcome), .tookMicros = arrivedUs - Diagnosis.sentUs};
  }
  if (ElapsedMicroseconds() - Diagnosis.sentUs >= kLateAnswerWaitMs * 1000) return {};
  TkStartTimer(DiagnosisTimer, 0);
  return {.pending = true};
}

Heard IdPassProbe() {
  std::vector<uint8_t> ids;
  for (int id = 1; id <= 247; ++id) {
    if (id != Diagnosis.id) ids.push_back(uint8_t(id));
  }
  return RunOf({SerialLineOf(PortHandle)}, QuickPass(1, ids));
}

// ---------------------------------------------------------------------------
// What the outcomes mean

Stage EchoCame() {
  LogLine("Diagnose: Die Anfrage kam als Echo zurück.");
  return Finish(
      "Der Adapter gibt die Anfrage als Echo zurück: im Menü „Echo der Anfrage überspringen“ "
      "einschalten oder den Echo-Schalter des Adapters ausschalten.");
}

Stage OtherIdCame(int other) {
  LogLine("Diagnose: Eine Antwort kam von Slave " + std::to_string(other) + ".");
  return Finish("Die Antwort kam von Slave " + std::to_string(other) + " statt von " + Slave() +
                ": die Slave-ID " + std::to_string(other) +
                " einstellen, oder ein zweiter Master ist am Bus.");
}

// What came, late or not, but for the first probe's answer in time.
Stage TakeHeard(const Heard& heard) {
  switch (heard.kind) {
    case ProbeHeard::kAnswer:
    case ProbeHeard::kException: {
      const int64_t took = heard.tookMicros;
      LogLine("Diagnose: Antwort nach " + MillisecondsText(took) + " ms.");
      return Finish(Slave() + " antwortet erst nach " + MillisecondsText(took) +
                    " ms, später als der Timeout von " + std::to_string(Diagnosis.timeoutMs) +
                    " ms: den Timeout auf mindestens " +
                    std::to_string((took * 3 / 2 / 1000 / 100 + 1) * 100) + " ms stellen.");
    }
    case ProbeHeard::kEcho:
      return EchoCame();
    case ProbeHeard::kOtherId:
      return OtherIdCame(heard.outcome.otherId);
    case ProbeHeard::kGarbled:
      LogLine(LineFraming() == Framing::kAscii
                  ? "Diagnose: Es kommen gestörte Zeichen oder Leitungsfehler."
                  : "Diagnose: Es kommen Bytes mit falscher CRC oder Leitungsfehler.");
      return Stage::kGarbledSweep;
    case ProbeHeard::kNothing:
      LogLine("Diagnose: Auch in " + std::to_string(kLateAnswerWaitMs) + " ms keine Antwort.");
      return Stage::kIdPass;
  }
  return Stage::kEnd;
}

// An answer in time: how long it took against the timeout, and the USB
// adapter's latency timer; the bus counters next.
Stage AnswerInTime(const Heard& heard) {
  Diagnosis.roundTripUs = heard.tookMicros;
  LogLine("Diagnose: Antwort nach " + MillisecondsText(heard.tookMicros) + " ms.");
  Diagnosis.fix = "die Einstellungen stimmen";
  // An answer that takes most of the timeout is lost to the next hiccup.
  if (heard.tookMicros * 10 > Diagnosis.timeoutMs * 1000 * 8) {
    LogLine("Diagnose: Das sind über 80 % des Timeouts von " + std::to_string(Diagnosis.timeoutMs) +
            " ms.");
    Diagnosis.fix += ", aber den Timeout erhöhen";
  }
  const int latency = SerialLatencyTimerMs(OpenPortName);
  if (latency > 1) {
    LogLine("Diagnose: Der Latenz-Timer des USB-Adapters steht auf " + std::to_string(latency) +
            " ms; so lange kann jede Antwort im Adapter liegen.");
    Diagnosis.fix += "; den Latenz-Timer des Adapters auf 1 ms stellen";
  }
  return Stage::kBusCounters;
}

// An exception: 01 and 02 have a step of their own, any other is the cause.
Stage ExceptionCame(uint8_t code) {
  char name[8];
  std::snprintf(name, sizeof name, "%02X", code);
  const std::string exception = "Exception " + std::string(name) + " (" + ExceptionName(code) + ")";
  LogLine("Diagnose: " + Slave() + " antwortet mit " + exception + ".");
  if (code == 1) return Stage::kOtherFunction;
  if (code == 2) return Stage::kAddressBelow;
  return Finish(Slave() + " ist da und antwortet mit " + exception +
                ": das Handbuch des Geräts sagt, was es so ablehnt.");
}

Stage FirstProbeMeans(const Heard& heard) {
  if (heard.outcome.code == RequestEchoBad) {
    LogLine("Diagnose: Das Echo der Anfrage kam nicht unverändert.");
    return Finish(
        "„Echo der Anfrage überspringen“ ist an, aber die Anfrage kam nicht als Echo zurück: "
        "die Option im Menü ausschalten, wenn der Adapter kein Echo gibt.");
  }
  switch (heard.kind) {
    case ProbeHeard::kAnswer:
      return AnswerInTime(heard);
    case ProbeHeard::kException:
      return ExceptionCame(heard.outcome.exception);
    case ProbeHeard::kNothing:
      LogLine("Diagnose: Keine Antwort in " + std::to_string(Diagnosis.timeoutMs) + " ms.");
      return Stage::kLateAnswer;
    default:
      return TakeHeard(heard);
  }
}

Stage BusCountersMean(const Heard&) {
  return Finish(Slave() + " antwortet" + AtPortLine() + " nach " +
                MillisecondsText(Diagnosis.roundTripUs) + " ms: " + Diagnosis.fix + ".");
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

Stage OtherFunctionMeans(const Heard& heard) {
  const std::string function = FunctionText(Diagnosis.function);
  const uint8_t other = OtherRead(Diagnosis.function);
  if (heard.kind == ProbeHeard::kAnswer) {
    LogLine("Diagnose: " + FunctionText(other) + " beantwortet er.");
    return Finish(Slave() + " kennt " + function + " nicht, antwortet aber auf " +
                  FunctionText(other) + ": „Typ“ auf „" + ReadTypeText(other) + "“ stellen.");
  }
  return Finish(Slave() + " kennt weder " + function + " noch " + FunctionText(other) +
                ": eine Funktion aus dem Handbuch des Geräts wählen.");
}

// The neighbour at delta answers: the manual counts from 1.
Stage NeighbourAnswers(int delta) {
  const std::string address = std::to_string(Diagnosis.address + delta);
  LogLine("Diagnose: Adresse " + address + " beantwortet er.");
  return Finish(Slave() + " kennt Adresse " + std::to_string(Diagnosis.address) + " nicht, aber " +
                address + ": das Handbuch des Geräts zählt ab 1; „Startadresse“ auf " + address +
                " stellen.");
}

Stage AddressBelowMeans(const Heard& heard) {
  return heard.kind == ProbeHeard::kAnswer ? NeighbourAnswers(-1) : Stage::kAddressAbove;
}

Stage AddressAboveMeans(const Heard& heard) {
  if (heard.kind == ProbeHeard::kAnswer) return NeighbourAnswers(1);
  return Finish(Slave() + " kennt Adresse " + std::to_string(Diagnosis.address) +
                " nicht, die Nachbarn auch nicht: eine Adresse aus dem Handbuch des Geräts "
                "nehmen.");
}

// A find of a run in the list, chosen, so that "Übernehmen" takes it.
std::string ChooseFind(const SearchFind& find) {
  TkSetState(SearchResultList, 0);
  return LineText(find.line);
}

Stage IdPassMeans(const Heard& heard) {
  if (heard.find) {
    const uint8_t other = heard.find->id;
    ChooseFind(*heard.find);
    LogLine("Diagnose: Slave " + std::to_string(other) + " antwortet bei diesen Einstellungen.");
    return Finish("Bei diesen Einstellungen antwortet Slave " + std::to_string(other) + ", nicht " +
                  Slave() + ": die Slave-ID " + std::to_string(other) +
                  " einstellen („Übernehmen“), oder das Gerät auf " + std::to_string(Diagnosis.id) +
                  " stellen.");
  }
  LogLine("Diagnose: Keine der IDs 1 bis 10 und 247 antwortet" + AtPortLine() + ".");
  return Stage::kSettingsSweep;
}

// A sweep's find is the cause; without one, or without settings to sweep,
// garbled tells what is left to check.
Stage SweepMeans(const Heard& heard, bool garbled) {
  if (!heard.asked) {
    return Finish(garbled
                      ? "Es kommen gestörte Bytes: den Geräteserver, einen zweiten Master am Bus, "
                        "die Verdrahtung und den Abschlusswiderstand prüfen."
                      : "Keine Antwort: Verdrahtung (A/B vertauscht?), Abschlusswiderstand, "
                        "Versorgung des Geräts, die RS-485-Umschaltung und die Einstellungen des "
                        "Geräteservers prüfen.");
  }
  if (heard.find) {
    const std::string line = ChooseFind(*heard.find);
    LogLine("Diagnose: " + Slave() + " antwortet bei " + line + ".");
    return Finish(Slave() + " antwortet bei " + line +
                  ", nicht bei den eingestellten: „Übernehmen“ stellt das ein.");
  }
  LogLine("Diagnose: Bei keiner der " + std::to_string(LineSearchSettings().size()) +
          " Einstellungen antwortet " + Slave() + ".");
  if (garbled) {
    return Finish(
        "Es kommen gestörte Bytes, aber bei keiner Einstellung eine Antwort: einen zweiten "
        "Master am Bus, die Verdrahtung und den Abschlusswiderstand prüfen.");
  }
  return Finish(
      "Keine Antwort bei allen Einstellungen: Verdrahtung (A/B vertauscht?), "
      "Abschlusswiderstand, Versorgung des Geräts und die RS-485-Umschaltung prüfen.");
}

Stage SettingsSweepMeans(const Heard& heard) {
  return SweepMeans(heard, false);
}

Stage GarbledSweepMeans(const Heard& heard) {
  return SweepMeans(heard, true);
}

// ---------------------------------------------------------------------------
// The steps and the one function that takes them

constexpr DiagnosisStep kSteps[] = {
    {Stage::kFirstProbe, FirstProbe, FirstProbeMeans},
    {Stage::kBusCounters, BusCounters, BusCountersMean},
    {Stage::kOtherFunction, OtherFunctionProbe, OtherFunctionMeans},
    {Stage::kAddressBelow, AddressBelowProbe, AddressBelowMeans},
    {Stage::kAddressAbove, AddressAboveProbe, AddressAboveMeans},
    {Stage::kLateAnswer, LateAnswerProbe, TakeHeard},
    {Stage::kIdPass, IdPassProbe, IdPassMeans},
    {Stage::kSettingsSweep, SweepProbe, SettingsSweepMeans},
    {Stage::kGarbledSweep, SweepProbe, GarbledSweepMeans},
};

// The step the diagnosis stands at: its probe, then what its outcome means;
// the next step on the next timer event. A step whose probe goes on (the
// long wait, a run of the search) is taken again when it has more to tell.
void TakeStep() {
  const DiagnosisStep& step =
      *std::find_if(std::begin(kSteps), std::end(kSteps),
                    [](const DiagnosisStep& row) { return row.stage == Diagnosis.stage; });
  const Heard heard = step.probe();
  if (heard.pending) return;
  if (heard.portGone != 0) {
    EndWithPortGone(heard.portGone);
    return;
  }
  const Stage next = step.meaning(heard);
  if (next == Stage::kEnd) return;
  Diagnosis.stage = next;
  Diagnosis.runEnded = false;
  TkStartTimer(DiagnosisTimer, 0);
}

// The end of a step's run of probes: one that ended before its plan did,
// by a stop or by the port gone (which the run has reported up to the
// diagnosis's last line), ends the diagnosis.
void RunEnded(RunEnd end) {
  if (!Diagnosis.running) return;
  if (end != RunEnd::kCompleted) {
    EndUnfinished(end == RunEnd::kPortGone ? kPortGoneLine : kStoppedLine);
    return;
  }
  Diagnosis.runEnded = true;
  TakeStep();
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
  TakeStep();
}

void DiagnoseCommand() {
  if (RefuseWithoutPort()) return;
  // Its probes and their judging are those of a line that carries a bus's
  // own frames, RTU or ASCII.
  if (LineFraming() == Framing::kMbap) {
    const bool udp = SerialLineKind(PortHandle) == LineKind::kModbusUdp;
    TkMessageBox("Hinweis", std::string("Die Diagnose gilt einer RTU- oder ASCII-Leitung, nicht ") +
                                (udp ? "modbus-udp://." : "modbus-tcp://."));
    return;
  }
  if (RefuseNumber(TkGetText(ReadAddressField), "Startadresse", 0, kHighestAddress)) return;
  RefreshLinkSettings();
  if (RefuseBroadcast()) return;
  Diagnosis = DiagnosisRecord{.running = true,
                              .stage = Stage::kFirstProbe,
                              .id = LinkSettings.slaveId,
                              .function = ChosenReadFunction(),
                              .address = ParseU16(TkGetText(ReadAddressField)),
                              .timeoutMs = LinkSettings.receiveTimeout,
                              .sentUs = 0,
                              .lateSlices = 0,
                              .runEnded = false,
                              .roundTripUs = 0,
                              .fix = {}};
  TkSetText(SearchButton, "Abbrechen");
  // The window shows the button's new caption before the first probe.
  TkStartTimer(DiagnosisTimer, 0);
}
