// One request and answer turn: a quiet line, stale input dropped and kept,
// the write, the answer collected by length and deadline.
#include "serial/exchange.h"

#include <algorithm>
#include <vector>

#include "serial/serial_port.h"

namespace {

// A line that never falls silent would keep the drain going for ever; even a
// full kernel buffer drains in well under 1 ms, so 100 ms only cuts off a
// stream, whose bytes would spoil the answer anyway.
constexpr int64_t kDiscardLimitMs = 100;
// The quiet line asked before a request that follows a transaction without
// a whole good answer is the longer of 4 characters (the 3.5 that end a
// frame, rounded up) and half the answer's timeout: a slave that answers
// late answers a little after the timeout it was given, not many times
// later, and the operator sets the timeout to the slave's usual answer, so
// half of it again catches the late answers of slow slaves while a silent
// one costs half a timeout per failure. A line that is never quiet for so
// long is given twice the time, then the request goes all the same.
constexpr int64_t kQuietCharacters = 4;
constexpr int64_t kQuietTimeoutShare = 2;
// The sleep through the wire time of the rest of an answer ends this early:
// the wake that started it came late by some tens of microseconds, and the
// sleep itself overshoots by as much.
constexpr int64_t kWakeEarlyMicros = 200;

// The fewest bytes still to come before the answer is complete: 0 when it is
// (its length, or an exception answer), -1 when no length ends it.
// Until offset 1 has arrived the answer may yet turn out an exception.
int64_t BytesMissing(const uint8_t* response, int64_t total, const AnswerEnd& answerEnd) {
  if (answerEnd.bytesMissing) {
    return answerEnd.bytesMissing(response, total, answerEnd.expectedLength);
  }
  if (answerEnd.lengthOf && total >= 2 && (response[1] & 0x80) == 0) {
    const int64_t length = answerEnd.lengthOf(response, total);
    return length > 0 ? std::max<int64_t>(length - total, 0) : -1;
  }
  const int64_t expectedLength =
      answerEnd.lengthOf ? kExceptionAnswerLength : answerEnd.expectedLength;
  if (expectedLength <= 0) return -1;
  if (total >= expectedLength) return 0;
  if (total >= 2 && (response[1] & 0x80) == 0) return expectedLength - total;
  return std::max<int64_t>(std::min(expectedLength, kExceptionAnswerLength) - total, 0);
}

// Whether the total bytes so far may still be the start of the RTU answer
// to request: its slave id, then its function or that function's exception.
bool MayBeTheAnswer(const uint8_t* request, const uint8_t* response, int64_t total) {
  return response[0] == request[0] && (total < 2 || (response[1] & 0x7F) == request[1]);
}

// A two-wire RS-485 adapter whose receiver hears its own transmitter hands
// back every request before the answer. Takes exactly the request's length,
// so that no byte of the answer is taken with it; false when the echo is
// cut short by the deadline or differs from the request, which ends the
// wait at once.
bool TakeEcho(SerialHandle port, const uint8_t* request, int64_t requestLength, int64_t end) {
  std::vector<uint8_t> echo(static_cast<size_t>(requestLength));
  int64_t total = 0;
  while (total < requestLength) {
    // What came while the reader was held up after its last look is taken.
    int64_t waiting = SerialBytesWaiting(port);
    if (waiting <= 0) {
      const int64_t left = end - ElapsedMicroseconds();
      if (left <= 0 || !SerialWaitInput(port, left)) return false;
      waiting = SerialBytesWaiting(port);
    }
    const int64_t got =
        SerialRead(port, echo.data() + total, std::min(waiting, requestLength - total));
    if (!std::equal(echo.begin() + total, echo.begin() + total + got, request + total)) {
      return false;
    }
    total += got;
  }
  return true;
}

// Drop every byte waiting on the port into kept, for at most
// kDiscardLimitMs; true when there were any.
bool DrainInto(SerialHandle port, std::vector<uint8_t>& kept) {
  uint8_t scratch[kExchangeCapacity];
  const size_t before = kept.size();
  const int64_t start = ElapsedMilliseconds();
  while (ElapsedMilliseconds() - start < kDiscardLimitMs) {
    const int64_t waiting = SerialBytesWaiting(port);
    if (waiting <= 0) break;
    const int64_t got = SerialRead(port, scratch, std::min(waiting, kExchangeCapacity));
    kept.insert(kept.end(), scratch, scratch + got);
  }
  return kept.size() > before;
}

// Whether the line must fall quiet before the next request, and since when
// it has been (microseconds, the end of the last exchange).
bool lineUnsettled = false;
int64_t lastExchangeEnd = 0;

// Before a request: after a transaction without a whole good answer, wait
// until no byte has come for the quiet time (an answer that goes on or comes
// late), then drop what waits. Every byte is kept in LastDiscarded.
void PrepareLine(SerialHandle port, int64_t quietMs) {
  LastDiscarded.clear();
  if (lineUnsettled) {
    const int64_t quiet = std::max(SerialWireTimeMicros(port, kQuietCharacters), quietMs * 1000);
    const int64_t giveUp = ElapsedMicroseconds() + 2 * quiet;
    int64_t quietSince = lastExchangeEnd;
    while (!SerialPortGone(port)) {
      // Bytes found waiting may have come just now.
      if (DrainInto(port, LastDiscarded)) quietSince = ElapsedMicroseconds();
      const int64_t now = ElapsedMicroseconds();
      const int64_t left = std::min(quietSince + quiet, giveUp) - now;
      if (left <= 0) break;
      SerialWaitInput(port, left);
    }
  }
  DrainInto(port, LastDiscarded);
  lineUnsettled = false;
}

// The end of an exchange: the time it ended, and whether it left the line
// unsettled. Returns result.
int64_t EndExchange(int64_t result, bool whole) {
  lastExchangeEnd = ElapsedMicroseconds();
  lineUnsettled = !whole;
  return result;
}

// What the collecting of an answer brought: the bytes at the start of the
// response, whether they are complete by the answer's end, and when the
// first of them was taken (0 for none).
struct Collected {
  int64_t total;
  bool whole;
  int64_t firstAt;
};

// Collect the answer to request, which left the line at written, into
// response: the first byte until firstEnd, the rest until end (on the clock
// of ElapsedMicroseconds), by answerEnd's rules.
Collected Collect(SerialHandle port, const uint8_t* request, const AnswerEnd& answerEnd,
                  uint8_t* response, int64_t capacity, int64_t written, int64_t firstEnd,
                  int64_t end) {
  // A line without a wire time, over the network, brings an answer in
  // pieces with pauses of their own: a silence ends nothing there.
  const bool wireTimed = SerialWireTimeMicros(port, 1) > 0;
  const int64_t silence = wireTimed ? answerEnd.silenceMicros : 0;
  const int64_t gap = wireTimed ? answerEnd.characterGapMicros : 0;
  const bool datagrams = SerialCarriesDatagrams(port);
  int64_t total = 0;
  int64_t firstAt = 0;
  int64_t lookedAt = written; /* when nothing was left unread */
  while (total < capacity) {
    // Before the first byte the wait may be shorter than the deadline, and
    // after it a pause may end bytes that are no answer to the request before
    // the deadline. The answer itself ends by its length or the deadline: an
    // adapter, or the driver of a busy machine, may hand it over in pieces
    // with pauses between them that were never on the line.
    int64_t until = total == 0 ? firstEnd : end;
    if (total > 0 && silence > 0 &&
        (answerEnd.pauseEndsAnswer || !MayBeTheAnswer(request, response, total))) {
      until = std::min(until, lookedAt + silence);
    }
    if (total > 0 && gap > 0) until = std::min(until, lookedAt + gap);
    const int64_t left = until - ElapsedMicroseconds();
    if (left <= 0 && total == 0) break;
    // The bytes' last came when the wait for them ended, or, when they were
    // waiting already, not before their wire time after the last look.
    // The read takes what has come without asking how much again after the
    // wait: a call less per wake. A reader held up past the end of its wait
    // (a sleep, a busy machine) finds waiting what came meanwhile: an answer
    // begun in time is taken as far as it has come, and a pause is one only
    // where nothing waits.
    const bool wereWaiting = SerialBytesWaiting(port) > 0;
    if (!wereWaiting && (left <= 0 || !SerialWaitInput(port, left))) break;
    const int64_t got = SerialRead(port, response + total, capacity - total);
    // Past its end only bytes keep it going (a network line's read may bring
    // none where only its protocol's own bytes waited).
    if (got <= 0 && left <= 0) break;
    if (datagrams) {
      // A datagram that answers something else (an earlier request, late)
      // never ends the wait for this one's.
      if (got == 0) continue;
      if (answerEnd.answersRequest && !answerEnd.answersRequest(response, got)) {
        LastDroppedDatagrams.emplace_back(response, response + got);
        continue;
      }
      return {got, true, ElapsedMicroseconds()};
    }
    total += got;
    const int64_t now = ElapsedMicroseconds();
    if (firstAt == 0) firstAt = now;
    const int64_t arrived =
        wereWaiting ? std::min(now, lookedAt + SerialWireTimeMicros(port, got)) : now;
    lookedAt = now;
    const int64_t missing = BytesMissing(response, total, answerEnd);
    if (missing == 0) return {total, true, firstAt};
    // The rest cannot come sooner than its wire time after the bytes so far:
    // sleeping through most of it spares a wake per byte, and the wait for
    // input then takes the last bytes as they come. The sleep leaves out one
    // character, and a rest that cannot come before the deadline gets none,
    // so that every byte that arrives before it is taken.
    // Nor does it sleep past a character gap that would end the answer.
    if (missing > 1 && silence == 0) {
      int64_t wake = arrived + SerialWireTimeMicros(port, missing - 1) - kWakeEarlyMicros;
      if (gap > 0) wake = std::min(wake, now + gap);
      if (wake > now && wake < end) SleepMicroseconds(wake - now);
    }
  }
  return {total, false, firstAt};
}

}  // namespace

int64_t LastRoundTripMicros = 0;
int64_t LastSentBytes = 0;
std::vector<uint8_t> LastDiscarded;
std::vector<std::vector<uint8_t>> LastDroppedDatagrams;

void DiscardInput(SerialHandle port) {
  lineUnsettled = false;
  if (port == kNoPort) return;
  std::vector<uint8_t> dropped;
  DrainInto(port, dropped);
}

void MarkAnswerRefused() {
  lineUnsettled = true;
}

int64_t TimedExchange(const ExchangeLine& line, const uint8_t* request, int64_t requestLength,
                      int64_t expectedLength, uint8_t* response, int64_t capacity,
                      int64_t deadlineMs, BeforeWrite beforeWrite) {
  return EndedExchange(line, request, requestLength, AnswerEnd{.expectedLength = expectedLength},
                       response, capacity, deadlineMs, beforeWrite);
}

int64_t EndedExchange(const ExchangeLine& line, const uint8_t* request, int64_t requestLength,
                      const AnswerEnd& answerEnd, uint8_t* response, int64_t capacity,
                      int64_t deadlineMs, BeforeWrite beforeWrite) {
  const SerialHandle port = line.port;
  LastSentBytes = 0;
  LastDiscarded.clear();
  LastDroppedDatagrams.clear();
  if (port != kNoPort) {
    PrepareLine(port, answerEnd.quietMs >= 0 ? answerEnd.quietMs : deadlineMs / kQuietTimeoutShare);
  }
  if (beforeWrite) beforeWrite(requestLength);
  // Without a port the write fails too, and SerialLastError says so.
  LastSentBytes = SerialWrite(port, request, requestLength);
  if (port == kNoPort) return kExchangeNoPort;
  if (LastSentBytes != requestLength) return EndExchange(kExchangeShortWrite, false);
  // SerialWrite returns once the request's last bit has left the line, so
  // the deadline and the round trip count from there: a long frame at a
  // slow rate does not eat into the slave's time to answer.
  const int64_t written = ElapsedMicroseconds();
  const int64_t end = written + deadlineMs * 1000;
  if (line.skipsEcho && !TakeEcho(port, request, requestLength, end)) {
    return EndExchange(kExchangeBadEcho, false);
  }
  const int64_t firstEnd =
      answerEnd.firstByteMs > 0 ? std::min(end, written + answerEnd.firstByteMs * 1000) : end;
  const Collected answer =
      Collect(port, request, answerEnd, response, capacity, written, firstEnd, end);
  LastRoundTripMicros = ElapsedMicroseconds() - written;
  return EndExchange(answer.total, answer.whole);
}

int64_t AwaitAnswer(SerialHandle port, const uint8_t* request, const AnswerEnd& answerEnd,
                    uint8_t* response, int64_t capacity, int64_t firstByteMicros,
                    int64_t deadlineMicros, int64_t& firstAt) {
  LastDroppedDatagrams.clear();
  const int64_t now = ElapsedMicroseconds();
  const Collected answer = Collect(port, request, answerEnd, response, capacity, now,
                                   now + firstByteMicros, now + deadlineMicros);
  firstAt = answer.firstAt;
  return EndExchange(answer.total, answer.whole);
}
