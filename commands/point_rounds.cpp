// The rounds of the data points: the plan, one request per turn of the
// event loop, what each answer gives its rows, the split of a group the
// slave refuses, the log, the counters and the cycle.
#include "commands/point_rounds.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/point_list.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/recording.h"
#include "commands/trend_commands.h"
#include "commands/value_formats.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/read_plan.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "toolkit/toolkit.h"

namespace {

// What a request was, for the log's memory of its last answer.
using RequestKey = std::tuple<uint8_t, uint8_t, uint16_t, uint16_t>;

// The round under way and the run it belongs to. Written only here.
struct RoundRecord {
  bool cyclic = false;             /* rounds follow one another at the interval */
  bool active = false;             /* a round is under way */
  std::vector<int> rows;           /* the row of each point planned */
  std::vector<PlannedRead> plan;   /* its requests; points index rows */
  size_t next = 0;                 /* the next request of plan */
  uint64_t version = 0;            /* PointRowsVersion when planned */
  int64_t startMs = 0;             /* of the round, monotonic */
  int64_t logFrom = 0;             /* NextLogLineNumber at its start */
  int64_t requests = 0;            /* of the round, sent */
  int64_t failed = 0;              /* of them */
  std::vector<int64_t> roundTrips; /* of its good answers, in microseconds */
  // The run: a cycle from its start, or a single round.
  int64_t rounds = 0, runRequests = 0, runFailed = 0;
  bool pointedToCause = false; /* a request without an answer led to the diagnosis in the run */
  // Each request's last good answer, from one run to the next: a round
  // that changes nothing adds no line.
  std::map<RequestKey, std::vector<uint16_t>> answers;
};
RoundRecord Round;

// The gaps worth reading along on the open line: by its rate, or, for a
// device server whose line the operator set in the top row, by that;
// Modbus TCP reads along all a request holds.
ReadAlong AlongOnLine() {
  if (LineFraming() == Framing::kMbap) return ReadAlongUnpaced();
  const SerialLine line = SerialLineOf(PortHandle);
  const bool own = line.baudRate > 0;
  return ReadAlongOnLine(
      own ? line.baudRate : LinkSettings.baudRate,
      CharacterBits(LinkSettings.dataBits, own ? line.parity : LinkSettings.parity,
                    own ? line.stopBits : LinkSettings.stopBits));
}

std::vector<PlannedRead> PlanOf(const std::vector<int>& rows) {
  std::vector<PlanPoint> points;
  for (int row : rows) {
    const PointRow& r = PointRows[size_t(row)];
    points.push_back({r.point.slave, kPointAreas[r.point.area].function, r.point.address,
                      uint16_t(PointWidth(r.point)), r.alone});
  }
  std::vector<PlannedRead> plan = PlanRound(points, AlongOnLine());
  for (PlannedRead& read : plan) {
    for (int& point : read.points) point = rows[size_t(point)];
  }
  return plan;
}

void ShowStats() {
  const std::string text = RoundStatsText(int64_t(Round.rows.size()), Round.requests, Round.failed,
                                          ElapsedMilliseconds() - Round.startMs, Round.roundTrips);
  TkSetText(PointStatsLabel, text);
  TkSetTooltip(PointStatsLabel, text);
}

void BeginRound(std::vector<int> rows) {
  Round.active = true;
  Round.rows = std::move(rows);
  Round.plan = PlanOf(Round.rows);
  Round.next = 0;
  Round.version = PointRowsVersion;
  Round.startMs = ElapsedMilliseconds();
  Round.logFrom = NextLogLineNumber();
  Round.requests = 0;
  Round.failed = 0;
  Round.roundTrips.clear();
}

// A run begins: the counters and splits of the last one gone.
void BeginRun(bool cyclic) {
  Round.cyclic = cyclic;
  Round.rounds = Round.runRequests = Round.runFailed = 0;
  Round.pointedToCause = false;
  for (int i = 0; i < int(PointRows.size()); ++i) {
    PointRow& row = PointRows[size_t(i)];
    row.alone = false;
    if (row.failures == 0) continue;
    row.failures = 0;
    ShowPointRow(i);
  }
}

std::vector<int> AllRows() {
  std::vector<int> rows(PointRows.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = int(i);
  return rows;
}

// The middle one of the round trips: for an even number the mean of the two.
int64_t Median(std::vector<int64_t> micros) {
  if (micros.empty()) return 0;
  std::sort(micros.begin(), micros.end());
  const size_t n = micros.size();
  return n % 2 == 1 ? micros[n / 2] : (micros[n / 2 - 1] + micros[n / 2]) / 2;
}

void EndRound() {
  Round.active = false;
  ++Round.rounds;
  ShowStats();
  TrendPointsRound(WallClockMilliseconds(), Round.logFrom, Median(Round.roundTrips), Round.cyclic,
                   ElapsedMilliseconds() - Round.startMs);
  if (Round.cyclic && PortIsOpen()) TkStartTimer(PointTimer, TkGetState(PointIntervalSpin));
}

// Exception 02 or 03 to a request of more than one point, or of a gap read
// along: each of its rows is read alone from now on, this round too.
bool SplitRefused(const PlannedRead& read, int result) {
  const TransactionFamily& family = FamilyOf(read.function);
  if (!IsExceptionOf(family, result)) return false;
  const int code = family.exceptionBase - result;
  const bool grouped =
      read.points.size() > 1 || read.count > PointWidth(PointRows[size_t(read.points[0])].point);
  if ((code != 2 && code != 3) || !grouped) return false;
  std::vector<int> rows;
  for (int row : read.points) {
    if (PointRows[size_t(row)].alone) continue;
    PointRows[size_t(row)].alone = true;
    rows.push_back(row);
  }
  const std::vector<PlannedRead> alone = PlanOf(rows);
  Round.plan.insert(Round.plan.begin() + long(Round.next), alone.begin(), alone.end());
  LogLine("    Slave " + std::to_string(read.slave) + " weist die Anfrage über " +
          std::to_string(read.count) + (ReadsBits(read.function) ? " Bits" : " Register") + " ab " +
          AddressText(read.start) + " ab: " + std::to_string(rows.size()) +
          (rows.size() == 1 ? " Datenpunkt wird" : " Datenpunkte werden") +
          " von nun an einzeln gelesen.");
  return true;
}

// The answer's values to the rows it serves.
void TakeValues(const PlannedRead& read, const std::vector<uint16_t>& values) {
  const int64_t now = ElapsedMilliseconds();
  for (int i : read.points) {
    PointRow& row = PointRows[size_t(i)];
    const auto from = values.begin() + (row.point.address - read.start);
    row.values.assign(from, from + PointWidth(row.point));
    row.haveValue = true;
    row.readAtMs = now;
    row.failure.clear();
    ShowPointRow(i);
  }
  KeepAgesShown();
}

void TakeFailure(const PlannedRead& read, int result) {
  for (int i : read.points) {
    PointRow& row = PointRows[size_t(i)];
    row.failure = ResultText(result);
    ++row.failures;
    ShowPointRow(i);
  }
}

// One request of the round: sent to its slave, its answer to its rows, its
// lines in the log when it tells something new. Its result code.
int RunRequest(const PlannedRead& read) {
  RefreshExchangeSettings();
  const uint8_t own = LinkSettings.slaveId;
  LinkSettings.slaveId = read.slave;
  std::vector<uint16_t> values;
  const int result = ReadBlock(read.function, read.start, read.count, values);
  LinkSettings.slaveId = own;
  const RequestKey key{read.slave, read.function, read.start, read.count};
  if (TxLength > 0) {
    ++Round.requests;
    ++Round.runRequests;
  }
  if (result >= 0) {
    Round.roundTrips.push_back(LastRoundTripMicros);
    const auto before = Round.answers.find(key);
    if (before == Round.answers.end() || before->second != values || !LastDiscarded.empty()) {
      LogRequestLines(TxLength);
      LogFrame("RX", RxFrame, RxLength);
    }
    Round.answers[key] = values;
    TakeValues(read, values);
    RecordPointRead(WallClockMilliseconds(), read.points, result, LastRoundTripMicros);
    return result;
  }
  ++Round.failed;
  ++Round.runFailed;
  Round.answers.erase(key);
  if (TxLength > 0) LogRequestLines(TxLength);
  // The way to the cause once in a run, as a cyclic read shows it.
  if (LogFailure(result, !Round.pointedToCause)) Round.pointedToCause = true;
  if (!SplitRefused(read, result)) {
    TakeFailure(read, result);
    RecordPointRead(WallClockMilliseconds(), read.points, result, 0);
  }
  return result;
}

// A run's first round; its first request goes out in this turn.
void StartRun(bool cyclic) {
  BeginRun(cyclic);
  BeginRound(AllRows());
  PointTimerCommand();
}

// The command's checks before a run: a port, and rows to read.
bool RefuseRound() {
  if (RefuseWithoutPort()) return true;
  if (!PointRows.empty()) return false;
  TkMessageBox("Hinweis",
               "Die Liste ist leer: erst Datenpunkte hinzufügen oder eine Liste öffnen.");
  return true;
}

}  // namespace

std::string RoundStatsText(int64_t points, int64_t requests, int64_t failed, int64_t ms,
                           std::vector<int64_t> roundTripMicros) {
  std::string text = "Runde: " + std::to_string(points) +
                     (points == 1 ? " Datenpunkt in " : " Datenpunkte in ") +
                     std::to_string(requests) + (requests == 1 ? " Anfrage" : " Anfragen") +
                     (failed > 0 ? " (" + std::to_string(failed) + " fehlgeschlagen)" : "") + ", " +
                     std::to_string(ms) + " ms; Antwortzeit ";
  if (roundTripMicros.empty()) return text + "\u2014";
  std::sort(roundTripMicros.begin(), roundTripMicros.end());
  // The nearest rank: the smallest value at or above the share asked for.
  const size_t n = roundTripMicros.size();
  const auto rank = [&](size_t percent) { return roundTripMicros[(percent * n + 99) / 100 - 1]; };
  return text + "Median " + MillisecondsText(Median(roundTripMicros)) + " ms, 95 % " +
         MillisecondsText(rank(95)) + " ms, max " + MillisecondsText(roundTripMicros.back()) +
         " ms";
}

void ResetPoints() {
  PointRows.clear();
  ++PointRowsVersion;
  Round = RoundRecord{};
}

void ReadPointsCommand() {
  if (Round.active || RefuseRound()) return;
  if (Round.cyclic) {
    // The next round of the cycle at once.
    TkStopTimer(PointTimer);
    BeginRound(AllRows());
    PointTimerCommand();
    return;
  }
  StartRun(false);
}

void PointCyclicCommand() {
  if (TkGetState(PointCyclicCheck) == 0) {
    StopPointRounds();
    return;
  }
  if (RefuseRound()) {
    TkSetState(PointCyclicCheck, 0);
    return;
  }
  if (Round.active) {
    Round.cyclic = true;
    return;
  }
  StartRun(true);
}

void ReadBackPoint(int i) {
  if (Round.cyclic || Round.active) return;
  BeginRound({i});
  // The write went out in this turn; the read goes in the next.
  TkStartTimer(PointTimer, 0);
}

void StopPointRounds() {
  const bool cyclic = Round.cyclic;
  if (!cyclic && !Round.active) return;
  TkStopTimer(PointTimer);
  if (Round.active) {
    Round.active = false;
    ShowStats();
  }
  Round.cyclic = false;
  TkSetState(PointCyclicCheck, 0);
  if (cyclic) {
    LogLine("Datenpunkte: zyklisches Lesen beendet nach " + std::to_string(Round.rounds) +
            (Round.rounds == 1 ? " Runde, " : " Runden, ") + std::to_string(Round.runRequests) +
            " Anfragen, " + std::to_string(Round.runFailed) + " fehlgeschlagen.");
  }
}

bool PointCycleRunning() {
  return Round.cyclic;
}

bool PointRoundRunning() {
  return Round.active;
}

void PointTimerCommand() {
  if (!PortIsOpen()) {
    StopPointRounds();
    return;
  }
  if (!Round.active) {
    if (!Round.cyclic) return;
    BeginRound(AllRows());
  }
  // Rows added, changed or taken away since the plan: the round ends here,
  // the next one plans anew.
  if (Round.version != PointRowsVersion || Round.next >= Round.plan.size()) {
    EndRound();
    return;
  }
  const PlannedRead read = Round.plan[Round.next++];
  const int result = RunRequest(read);
  if (MeansPortGone(result)) {
    StopPointRounds();
    ClosePortCommand();
    return;
  }
  if (Round.next >= Round.plan.size()) {
    EndRound();
    return;
  }
  // The window takes its events before the next request.
  TkStartTimer(PointTimer, 0);
}
