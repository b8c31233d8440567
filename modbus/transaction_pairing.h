// Pairs the frames heard on a bus into transactions: each request with the
// next answer of the same slave and function, if it begins within the
// receive timeout after the request; a request to the broadcast id expects
// none. The time of an answer runs from the request's last byte to the
// answer's first, as the cutter estimated them.
#pragma once

#include <cstdint>
#include <vector>

#include "modbus/frame_cutter.h"

enum class HeardStatus {
  kAnswered,    /* a request and its normal answer */
  kException,   /* a request and its exception answer */
  kNoAnswer,    /* a request that no answer followed within the timeout, or before the next */
  kBroadcast,   /* a request to id 0, which no slave answers */
  kListenOnly,  /* FC 08 / 04, which its slave takes without an answer */
  kAnswerAlone, /* an answer that no request of its slave and function came before */
  kCrcError,    /* a frame whose CRC is wrong */
  kUnknown,     /* bytes of no known shape */
};

// A request with its answer, or one frame alone.
struct HeardTransaction {
  HeardStatus status;
  std::vector<HeardFrame> frames; /* in the order heard: the request first */
  int64_t answerMicros;           /* from the request's end to the answer's start; -1 none */
};

// The request that waits for its answer, and the frames of no pair heard
// meanwhile. Written only by the procedures below.
struct TransactionPairing {
  int64_t timeoutMicros;
  bool waiting;
  HeardFrame request;
  std::vector<HeardFrame> held; /* told after the request, in the order heard */
};

void StartPairing(TransactionPairing& pairing, int64_t timeoutMicros);
// The next frame heard; the transactions it ends are appended to out, in
// the order their first frames were heard.
void PairFrame(TransactionPairing& pairing, HeardFrame frame, std::vector<HeardTransaction>& out);
// The clock of the reads says nowMicros: a request waiting longer than the
// timeout ends without an answer.
void PairAtTime(TransactionPairing& pairing, int64_t nowMicros, std::vector<HeardTransaction>& out);
