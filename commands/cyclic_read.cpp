// Cyclic reading: the counters, the skip of unchanged answers, and the run
// between reads on the toolkit's timer.
#include "commands/cyclic_read.h"

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/read_outcome.h"
#include "commands/result_list.h"
#include "commands/value_formats.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "toolkit/toolkit.h"

CyclicReadRecord CyclicRead;

namespace {
// While reads succeed the counters are shown once a second: shown at every
// read of 50 ms they would cost a paint each, far more often than anyone
// reads them. A failure, the start and the stop show them at once.
constexpr int64_t kStatsShownEveryMs = 1000;

// The counters in PollStatsLabel. In a label too narrow for them the words
// "letzte Antwort" give way first, so that the figures stay whole.
void ShowPollStats() {
  static const std::string kMiddle = "letzte Antwort";
  const std::string text = PollStatsText(CyclicRead);
  const size_t at = text.find(kMiddle);
  TkSetTextEliding(PollStatsLabel, text.substr(0, at), kMiddle, text.substr(at + kMiddle.size()));
  TkSetTooltip(PollStatsLabel, text);
  CyclicRead.statsShownAtMs = ElapsedMilliseconds();
}

// One read of the run, logged only when it tells something new; its result
// code.
int ReadOnce() {
  RefreshExchangeSettings();
  const uint8_t function = CyclicRead.function;
  std::vector<uint16_t> values;
  const int result = ReadBlock(function, CyclicRead.start, CyclicRead.count, values);
  // The next read counts from the end of this one's transaction, so that
  // showing it takes its time from the interval: no overlap, no backlog.
  if (!MeansPortGone(result) && PortIsOpen()) TkStartTimer(PollTimer, TkGetState(IntervalSpin));
  const ReadOutcome outcome = TakeOutcome(function, CyclicRead.start, CyclicRead.count, result,
                                          values, NextLogLineNumber(), true);
  if (TxLength > 0) ++CyclicRead.requests;
  const bool ok = result >= 0;
  if (CountCyclicRead(CyclicRead, ok, values, ok ? LastRoundTripMicros : -1,
                      !LastDiscarded.empty())) {
    // The request goes into the log once it is known to be worth it.
    if (TxLength > 0) LogRequestLines(TxLength);
    if (ok) {
      LogReadAnswer(function, CyclicRead.start, CyclicRead.count);
    } else if (LogFailure(result, !CyclicRead.pointedToCause)) {
      // Once in a run of failures, not at every read of it.
      CyclicRead.pointedToCause = true;
    }
  }
  if (ok) {
    ShowResults(CyclicRead.start, values, CyclicRead.count, ReadsBits(function), true);
  } else {
    ShowResultsAsOld();
  }
  NoteRead(outcome);
  if (!ok || ElapsedMilliseconds() - CyclicRead.statsShownAtMs >= kStatsShownEveryMs) {
    ShowPollStats();
  }
  return result;
}
}  // namespace

void ResetCyclicRead(CyclicReadRecord& record, uint8_t function, uint16_t start, uint16_t count) {
  record = {true, function, start, count, 0, 0, 0, false, {}, -1, 0, false};
}

bool CountCyclicRead(CyclicReadRecord& record, bool ok, const std::vector<uint16_t>& values,
                     int64_t roundTripMicros, bool dropped) {
  if (!ok) {
    ++record.failures;
    record.roundTripMicros = -1;
    return true;
  }
  // A good read after a failure shows in the log that reading goes on.
  const bool afterFailure = record.roundTripMicros < 0;
  record.pointedToCause = false;
  record.roundTripMicros = roundTripMicros;
  if (record.haveValues && !afterFailure && !dropped && values == record.values) {
    ++record.unchanged;
    return false;
  }
  record.haveValues = true;
  record.values = values;
  return true;
}

std::string PollStatsText(const CyclicReadRecord& record) {
  return "Zyklus: " + std::to_string(record.requests) + " Anfragen, " +
         std::to_string(record.failures) + " Fehler, letzte Antwort " +
         (record.roundTripMicros < 0 ? "\u2014" : MillisecondsText(record.roundTripMicros)) + " ms";
}

std::string CyclicSummary(const CyclicReadRecord& record) {
  return "Zyklisches Lesen beendet: " + std::to_string(record.requests) + " Anfragen, " +
         std::to_string(record.failures) + " Fehler, " + std::to_string(record.unchanged) +
         " unveränderte Antworten nicht protokolliert.";
}

void StartCyclicRead(uint8_t function, uint16_t start, uint16_t count) {
  ResetCyclicRead(CyclicRead, function, start, count);
  TkSetText(ReadButton, "Stopp");
  ShowPollStats();
  PollTimerCommand();
}

void StopCyclicRead() {
  if (!CyclicRead.running) return;
  CyclicRead.running = false;
  TkStopTimer(PollTimer);
  TkSetText(ReadButton, "Lesen");
  ShowPollStats();
  LogLine(CyclicSummary(CyclicRead));
}

bool CyclicReadRunning() {
  return CyclicRead.running;
}

void PollTimerCommand() {
  if (!CyclicRead.running) return;
  const int result = ReadOnce();
  // A vanished adapter ends the run, and its port is let go as after every
  // failure of the port.
  if (MeansPortGone(result)) {
    StopCyclicRead();
    ClosePortCommand();
    return;
  }
  if (!PortIsOpen()) StopCyclicRead();
}

void CyclicCheckCommand() {
  if (TkGetState(CyclicCheck) == 0) StopCyclicRead();
}
