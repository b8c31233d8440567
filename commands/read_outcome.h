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
  bool cyclic;                  /* one of the reads of a cyclic read */
};
