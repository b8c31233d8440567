// Cyclic reading: the read of ReadButton repeated at the interval of
// IntervalSpin until it is stopped, with its counters. A good read whose
// values equal those of the previous good read is counted, not logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// IntervalSpin's range and start value, in milliseconds.
constexpr int kMinPollInterval = 50;
constexpr int kMaxPollInterval = 60000;
constexpr int kStartPollInterval = 1000;

// The running cyclic read. Written only by the procedures below.
struct CyclicReadRecord {
  bool running;                 /* between its start and its stop */
  uint8_t function;             /* 1 to 4; the request is fixed at the start */
  uint16_t start;               /* first register or bit */
  uint16_t count;               /* registers or bits per read */
  int64_t requests;             /* requests sent since the start */
  int64_t failures;             /* of them failed */
  int64_t unchanged;            /* good answers not logged: values as before */
  bool haveValues;              /* a good read since the start */
  std::vector<uint16_t> values; /* of the last good read; bits as 0 or 1 */
  int64_t roundTripMicros;      /* of the last read; -1 after a failure */
  int64_t statsShownAtMs;       /* when PollStatsLabel last showed them, monotonic */
  bool pointedToCause;          /* the hint to the diagnosis logged since the last good read */
};
extern CyclicReadRecord CyclicRead;

// The record as a new run of function, start and count begins.
void ResetCyclicRead(CyclicReadRecord& record, uint8_t function, uint16_t start, uint16_t count);
// One read taken into the counters: ok with its values and round trip, or a
// failure; dropped, when bytes were dropped before its request. True when it
// is to be logged: the first good read, the first after a failure, a good
// read whose values changed or that had bytes dropped before it, and every
// failure.
bool CountCyclicRead(CyclicReadRecord& record, bool ok, const std::vector<uint16_t>& values,
                     int64_t roundTripMicros, bool dropped = false);
// "Zyklus: N Anfragen, K Fehler, letzte Antwort T ms", T with one decimal
// or "—" after a failure.
std::string PollStatsText(const CyclicReadRecord& record);
// The log line that ends a run.
std::string CyclicSummary(const CyclicReadRecord& record);

// Start a run: the first read at once, ReadButton reads "Stopp".
void StartCyclicRead(uint8_t function, uint16_t start, uint16_t count);
// End a running run with its summary line; nothing when none runs.
void StopCyclicRead();
bool CyclicReadRunning();
// The handler of the poll timer: one read, then the next timer.
void PollTimerCommand();
// The handler of CyclicCheck: cleared, it stops a run.
void CyclicCheckCommand();
