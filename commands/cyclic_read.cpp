// Cyclic reading: the counters, the skip of unchanged answers, and the run
// between reads on the toolkit's timer.
#include "commands/cyclic_read.h"

#include <cstdio>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "commands/register_commands.h"
#include "commands/result_list.h"
#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "toolkit/toolkit.h"

CyclicReadRecord CyclicRead;

namespace {
// The length of the request the last transaction sent; 0 when it sent none.
int64_t sentLength;

void NoteRequest(int64_t length) {
  sentLength = length;
}

std::string Milliseconds(int64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(micros) / 1000.0);
  std::string result = text;
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

// One read of the run, logged only when it tells something new.
void ReadOnce() {
  RefreshLinkSettings();
  sentLength = 0;
  std::vector<uint16_t> values;
  const int result =
      ReadRegisters(CyclicRead.function, CyclicRead.start, CyclicRead.count, values, NoteRequest);
  if (sentLength > 0) ++CyclicRead.requests;
  const bool ok = result >= 0;
  if (CountCyclicRead(CyclicRead, ok, values, ok ? LastRoundTripMicros : -1)) {
    // The request goes into the log once it is known to be worth it.
    if (sentLength > 0) LogFrame("TX", TxFrame, sentLength);
    if (ok) {
      LogReadAnswer(CyclicRead.function, CyclicRead.start, values, CyclicRead.count);
    } else {
      LogFailure(result);
    }
  }
  if (ok) ShowResults(CyclicRead.start, values, CyclicRead.count, true);
  TkSetText(PollStatsLabel, PollStatsText(CyclicRead));
}
}  // namespace

void ResetCyclicRead(CyclicReadRecord& record, uint8_t function, uint16_t start, uint16_t count) {
  record = {true, function, start, count, 0, 0, 0, false, {}, -1};
}

bool CountCyclicRead(CyclicReadRecord& record, bool ok, const std::vector<uint16_t>& values,
                     int64_t roundTripMicros) {
  if (!ok) {
    ++record.failures;
    record.roundTripMicros = -1;
    return true;
  }
  record.roundTripMicros = roundTripMicros;
  if (record.haveValues && values == record.values) {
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
         (record.roundTripMicros < 0 ? "\u2014" : Milliseconds(record.roundTripMicros)) + " ms";
}

std::string CyclicSummary(const CyclicReadRecord& record) {
  return "Zyklisches Lesen beendet: " + std::to_string(record.requests) + " Anfragen, " +
         std::to_string(record.failures) + " Fehler, " + std::to_string(record.unchanged) +
         " unveränderte Antworten nicht protokolliert.";
}

void StartCyclicRead(uint8_t function, uint16_t start, uint16_t count) {
  ResetCyclicRead(CyclicRead, function, start, count);
  TkSetText(ReadButton, "Stopp");
  TkSetText(PollStatsLabel, PollStatsText(CyclicRead));
  PollTimerCommand();
}

void StopCyclicRead() {
  if (!CyclicRead.running) return;
  CyclicRead.running = false;
  TkStopTimer(PollTimer);
  TkSetText(ReadButton, "Lesen");
  LogLine(CyclicSummary(CyclicRead));
}

bool CyclicReadRunning() {
  return CyclicRead.running;
}

void PollTimerCommand() {
  if (!CyclicRead.running) return;
  ReadOnce();
  // A port that failed and was closed under the read ends the run.
  if (!PortIsOpen()) {
    StopCyclicRead();
    return;
  }
  // The next read counts from the end of this one: no overlap, no backlog.
  TkStartTimer(PollTimer, TkGetState(IntervalSpin));
}

void CyclicCheckCommand() {
  if (TkGetState(CyclicCheck) == 0) StopCyclicRead();
}
