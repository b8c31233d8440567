// Requests and answers heard on a bus, paired: answered, excepted,
// unanswered, broadcast, listen only forced, an answer alone, and frames of
// no pair in between.
#include "modbus/transaction_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kTimeout = 500000;

// A frame of kind from slave with function, heard from start to end (ms).
HeardFrame Frame(HeardKind kind, uint8_t slave, uint8_t function, int64_t startMs, int64_t endMs) {
  return {kind, {slave, function, 0, 0}, startMs * 1000, endMs * 1000, -1};
}

HeardFrame Request(uint8_t slave, uint8_t function, int64_t startMs) {
  return Frame(HeardKind::kRequest, slave, function, startMs, startMs + 4);
}
HeardFrame Answer(uint8_t slave, uint8_t function, int64_t startMs) {
  return Frame(HeardKind::kAnswer, slave, function, startMs, startMs + 10);
}
// FC 08 / sub-function to slave 1.
HeardFrame Diagnostic(uint8_t sub, int64_t startMs) {
  return {HeardKind::kRequest, {1, 8, 0, sub, 0, 0}, startMs * 1000, (startMs + 4) * 1000, -1};
}

// A transaction as status, the start of each frame in ms, and the answer's
// time in ms.
struct Told {
  HeardStatus status;
  std::vector<int64_t> startsMs;
  int64_t answerMs;
};

struct Case {
  const char* name;
  std::vector<HeardFrame> frames;
  int64_t nowMs; /* the clock at the end, 0 for none */
  std::vector<Told> told;
};

TEST(TransactionPairing, FramesHeardBecomeTransactions) {
  const Case cases[] = {
      {"request and its answer",
       {Request(1, 3, 0), Answer(1, 3, 12)},
       0,
       {{HeardStatus::kAnswered, {0, 12}, 8}}},
      {"request and an exception",
       {Request(1, 3, 0), Frame(HeardKind::kException, 1, 0x83, 7, 12)},
       0,
       {{HeardStatus::kException, {0, 7}, 3}}},
      {"the next request before an answer",
       {Request(1, 3, 0), Request(2, 3, 100), Answer(2, 3, 110)},
       0,
       {{HeardStatus::kNoAnswer, {0}, -1}, {HeardStatus::kAnswered, {100, 110}, 6}}},
      {"no answer within the timeout",
       {Request(1, 3, 0)},
       505,
       {{HeardStatus::kNoAnswer, {0}, -1}}},
      {"still within the timeout", {Request(1, 3, 0)}, 504, {}},
      {"an answer after the timeout is one alone",
       {Request(1, 3, 0), Answer(1, 3, 505)},
       0,
       {{HeardStatus::kNoAnswer, {0}, -1}, {HeardStatus::kAnswerAlone, {505}, -1}}},
      {"an answer of another slave",
       {Request(1, 3, 0), Answer(2, 3, 12)},
       0,
       {{HeardStatus::kNoAnswer, {0}, -1}, {HeardStatus::kAnswerAlone, {12}, -1}}},
      {"an answer of another function",
       {Request(1, 3, 0), Answer(1, 4, 12)},
       0,
       {{HeardStatus::kNoAnswer, {0}, -1}, {HeardStatus::kAnswerAlone, {12}, -1}}},
      {"a broadcast expects no answer",
       {Request(0, 6, 0), Request(1, 3, 50), Answer(1, 3, 60)},
       0,
       {{HeardStatus::kBroadcast, {0}, -1}, {HeardStatus::kAnswered, {50, 60}, 6}}},
      {"listen only mode forced expects no answer",
       {Diagnostic(4, 0), Request(1, 3, 50), Answer(1, 3, 60)},
       0,
       {{HeardStatus::kListenOnly, {0}, -1}, {HeardStatus::kAnswered, {50, 60}, 6}}},
      {"another sub-function of 08 awaits its answer",
       {Diagnostic(0, 0)},
       600,
       {{HeardStatus::kNoAnswer, {0}, -1}}},
      {"an answer with no request before it",
       {Answer(1, 3, 0)},
       0,
       {{HeardStatus::kAnswerAlone, {0}, -1}}},
      {"a spoilt frame while the request waits is told after it",
       {Request(1, 3, 0), Frame(HeardKind::kCrcError, 1, 3, 10, 20), Answer(1, 3, 30)},
       0,
       {{HeardStatus::kAnswered, {0, 30}, 26}, {HeardStatus::kCrcError, {10}, -1}}},
      {"bytes of no shape, then an unanswered request",
       {Frame(HeardKind::kUnknown, 9, 0x41, 0, 5), Request(1, 3, 20)},
       600,
       {{HeardStatus::kUnknown, {0}, -1}, {HeardStatus::kNoAnswer, {20}, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransactionPairing pairing;
    StartPairing(pairing, kTimeout);
    std::vector<HeardTransaction> out;
    for (const HeardFrame& frame : c.frames) PairFrame(pairing, frame, out);
    if (c.nowMs > 0) PairAtTime(pairing, c.nowMs * 1000, out);
    ASSERT_EQ(out.size(), c.told.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].status, c.told[i].status) << "transaction " << i;
      std::vector<int64_t> starts;
      for (const HeardFrame& frame : out[i].frames) starts.push_back(frame.startMicros / 1000);
      EXPECT_EQ(starts, c.told[i].startsMs) << "transaction " << i;
      EXPECT_EQ(out[i].answerMicros, c.told[i].answerMs < 0 ? -1 : c.told[i].answerMs * 1000);
    }
  }
}

}  // namespace
