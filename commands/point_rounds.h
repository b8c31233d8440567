// The rounds of the tab "Datenpunkte": every row read in as few requests
// as the line allows (PlanRound), one request per turn of the event loop,
// once or cyclically at the interval of PointIntervalSpin, with the
// counters of the last round under the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PointIntervalSpin's range and start value, in milliseconds.
constexpr int kMinPointInterval = 50;
constexpr int kMaxPointInterval = 3600000;
constexpr int kStartPointInterval = 1000;

// "Runde: 64 Datenpunkte in 16 Anfragen, 212 ms; Antwortzeit Median 11,9
// ms, 95 % 13,2 ms, max 25,0 ms": the points and requests of a round, how
// many of them failed, how long it took, and the round trips of its good
// answers.
std::string RoundStatsText(int64_t points, int64_t requests, int64_t failed, int64_t ms,
                           std::vector<int64_t> roundTripMicros);

// No rows, no round: the start of the tab, as the window is built.
void ResetPoints();
// The handler of ReadPointsButton: one round over every row.
void ReadPointsCommand();
// The handler of PointCyclicCheck: ticked, rounds at the interval until it
// is cleared.
void PointCyclicCommand();
// A round over row i alone, at once: the read-back of a write while no
// cycle runs. While one runs, its next round reads the row.
void ReadBackPoint(int i);
// End the cycle and a round under way, with the cycle's summary line;
// nothing when neither runs.
void StopPointRounds();
bool PointCycleRunning();
// A round is under way: its requests go out turn by turn.
bool PointRoundRunning();
// The handler of the points' timer: the next request of the round, or the
// next round.
void PointTimerCommand();
