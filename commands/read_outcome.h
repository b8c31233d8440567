// A read as it ended, manual or cyclic, good or failed: what the recording
// and the trend take of every read.
#pragma once

#include <cstdint>
#include <vector>

struct ReadOutcome {
  uint8_t function;             /* 1 to 4 */
  uint16_t start;               /* first register or bit */
  uint16_t count;               /* registers or bits asked for */
  int result;                   /* the transaction's result code; below 0 a failure */
  std::vector<uint16_t> values; /* of a good read, count of them; bits as 0 or 1 */
  int64_t roundTripMicros;      /* of a good read */
  int64_t timeMs;               /* wall clock, ms since 1970, when the answer was complete
                                   or the failure decided */
  int64_t logFrom;              /* NextLogLineNumber before the read's first line */
};

// The outcome of the transaction that has just returned result, timed now;
// its lines in the log begin at logFrom.
ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values, int64_t logFrom);
// Every read's outcome, once it is logged, goes to the recording and the
// trend plot.
void NoteRead(const ReadOutcome& outcome);
