// One request and answer turn on the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "serial/line_types.h"

// The longest Modbus RTU frame: slave id, at most 253 bytes of function and
// data, CRC.
constexpr int64_t kLongestFrame = 256;
// The longest Modbus ASCII frame, the longest of any framing: ":", two hex
// digits for each of those bytes but the CRC and for the LRC in its place,
// CR LF.
constexpr int64_t kLongestAsciiFrame = 1 + 2 * (kLongestFrame - 1) + 2;
// The most bytes one exchange collects, the size of the answer buffer that
// every transaction hands it and of the scratch buffer that drains stale
// input: twice the longest frame, so that an answer with an adapter's echo
// before it or noise after it is kept whole for the log, and one byte more,
// so that bytes that run on past that are still seen to be too many.
constexpr int64_t kExchangeCapacity = 2 * kLongestAsciiFrame + 1;

// A Modbus exception answer: slave id, function code with bit 7 set,
// exception code, CRC. It is shorter than every normal answer, so no
// answer is shorter.
constexpr int64_t kExceptionAnswerLength = 5;

// Results of TimedExchange below 0. The first two: the request did not go
// out whole (SerialLastError tells why).
constexpr int64_t kExchangeNoPort = -1;
constexpr int64_t kExchangeShortWrite = -2;
constexpr int64_t kExchangeBadEcho = -3; /* the request's echo was missing or altered */

// Microseconds from the moment the last exchange's request had left the
// line to the end of its collecting: the round trip of an answer that came
// complete. Written only by TimedExchange; 0 before the first write.
extern int64_t LastRoundTripMicros;
// The bytes of the last exchange's request that went out, and the bytes
// that arrived before it went and were dropped. Written only by
// TimedExchange.
extern int64_t LastSentBytes;
extern std::vector<uint8_t> LastDiscarded;
// On a line of datagrams: those that came after the last exchange's request
// and did not answer it, dropped, in the order they came. Written only by
// TimedExchange.
extern std::vector<std::vector<uint8_t>> LastDroppedDatagrams;

// How the collecting of an answer knows that it is over, beyond the
// deadline and a full buffer, and how quiet the line must be before it.
struct AnswerEnd {
  int64_t expectedLength = 0; /* above 0: complete at that length, or at 5 bytes flagged as an
                                 exception; 0: no fixed length */
  // Where set, the whole length once the bytes so far tell it (a byte count
  // in the header), 0 while they do not yet; an exception ends at 5 bytes.
  int64_t (*lengthOf)(const uint8_t* bytes, int64_t n) = nullptr;
  int64_t firstByteMs = 0;        /* above 0: no first byte by then ends the wait, within the
                                     deadline */
  int64_t silenceMicros = 0;      /* above 0: once bytes came that are no start of the request's
                                     answer (another slave id, another function than the request's or
                                     its exception), a pause this long ends it, on a line with a wire
                                     time */
  bool pauseEndsAnswer = false;   /* the pause of silenceMicros ends the request's answer too: an
                                     answer of no layout known, whose end only the line tells */
  int64_t quietMs = -1;           /* the quiet line asked after an exchange without a whole answer,
                                     beside 4 characters: -1 for half the deadline */
  int64_t characterGapMicros = 0; /* above 0: a pause this long between two bytes ends even an
                                     answer begun, on a line with a wire time (the
                                     inter-character timeout of Modbus ASCII) */
  // Where set, a framing's own rule in place of the length rules above: the fewest
  // bytes still to come after the first total, 0 when the answer is
  // complete, -1 when no length ends it.
  int64_t (*bytesMissing)(const uint8_t* bytes, int64_t total, int64_t expectedLength) = nullptr;
  // On a line of datagrams (SerialCarriesDatagrams), one datagram is the
  // whole answer and no length rule above applies: where set, whether a
  // datagram answers the request, each one that does not being dropped into
  // LastDroppedDatagrams while the wait goes on; unset, the first datagram
  // is the answer.
  bool (*answersRequest)(const uint8_t* datagram, int64_t n) = nullptr;
};

// The line an exchange works on.
struct ExchangeLine {
  SerialHandle port; /* the open port, or kNoPort */
  bool skipsEcho;    /* its adapter hands back every request before the answer */
};

// Drop every byte waiting on port (nothing when it is kNoPort), and forget
// what the exchanges before left on the line: for a port just opened.
void DiscardInput(SerialHandle port);
// An answer that came whole was refused: the next exchange waits for a quiet
// line, as after one that timed out.
void MarkAnswerRefused();
// Called with the request's length once the line is ready for it and
// LastDiscarded holds what was dropped, just before the write.
using BeforeWrite = void (*)(int64_t requestLength);
// After an exchange without a whole answer (or one refused since), wait
// until the line has been quiet for the longer of 4 characters and half of
// deadlineMs, every byte that comes restarting the wait (at most twice that
// time). Drop stale input into LastDiscarded, call beforeWrite, write the
// request, then collect the answer until it is complete, the buffer is full
// or deadlineMs has passed since the request left the line. When expectedLength is above 0 the
// answer is complete at that length, or at 5 bytes when bit 7 of the byte at offset 1 is set (a
// Modbus exception answer); otherwise no length ends the wait. Only answerEnd.silenceMicros lets a
// pause end it, and only after bytes that cannot be the answer: a network line, an adapter or the
// driver of a busy machine may bring an answer in pieces with pauses between them. On a line of
// datagrams the answer is one datagram (AnswerEnd::answersRequest). Every byte waiting when it
// ends is taken, up to capacity, once the answer has begun. When the line's adapter echoes each
// request (line.skipsEcho), exactly the request's own bytes are read back first, within the same
// deadline, and must equal it. Waits on line.port, never spinning; a port that hangs up or fails
// ends it at once (SerialPortGone then tells it). Returns the bytes placed at the start of
// response, or kExchangeNoPort / kExchangeShortWrite / kExchangeBadEcho.
int64_t TimedExchange(const ExchangeLine& line, const uint8_t* request, int64_t requestLength,
                      int64_t expectedLength, uint8_t* response, int64_t capacity,
                      int64_t deadlineMs, BeforeWrite beforeWrite = nullptr);
// The same turn with the end of the answer and the quiet line before it told
// by answerEnd.
int64_t EndedExchange(const ExchangeLine& line, const uint8_t* request, int64_t requestLength,
                      const AnswerEnd& answerEnd, uint8_t* response, int64_t capacity,
                      int64_t deadlineMs, BeforeWrite beforeWrite = nullptr);
// The answer to a request that went out before and was not answered in its
// time, collected on port as an exchange collects it after its write: the
// first byte awaited for firstByteMicros, the rest until deadlineMicros from
// now, by answerEnd's rules (its firstByteMs and quietMs aside). firstAt is
// when the first byte was taken (ElapsedMicroseconds), 0 when none came.
// Returns the bytes placed at the start of response.
int64_t AwaitAnswer(SerialHandle port, const uint8_t* request, const AnswerEnd& answerEnd,
                    uint8_t* response, int64_t capacity, int64_t firstByteMicros,
                    int64_t deadlineMicros, int64_t& firstAt);
