// Requests and answers heard on a bus, paired and timed.
#include "modbus/transaction_pairing.h"

#include <utility>

namespace {

void EndWaiting(TransactionPairing& pairing, std::vector<HeardTransaction>& out) {
  if (pairing.waiting) {
    out.push_back({HeardStatus::kNoAnswer, {std::move(pairing.request)}, -1});
    pairing.waiting = false;
  }
  for (HeardFrame& frame : pairing.held) {
    const HeardStatus status =
        frame.kind == HeardKind::kCrcError ? HeardStatus::kCrcError : HeardStatus::kUnknown;
    out.push_back({status, {std::move(frame)}, -1});
  }
  pairing.held.clear();
}

// FC 08 with sub-function 04 puts its slave in listen only mode, and the
// slave takes it without an answer: no answer is awaited for it.
bool ForcesListenOnly(const HeardFrame& request) {
  const std::vector<uint8_t>& b = request.bytes;
  return b.size() >= 4 && b[1] == 8 && b[2] == 0 && b[3] == 4;
}

bool Answers(const HeardFrame& request, const HeardFrame& answer, int64_t timeoutMicros) {
  return answer.bytes[0] == request.bytes[0] && (answer.bytes[1] & 0x7F) == request.bytes[1] &&
         answer.startMicros - request.endMicros <= timeoutMicros;
}

}  // namespace

void StartPairing(TransactionPairing& pairing, int64_t timeoutMicros) {
  pairing = TransactionPairing{};
  pairing.timeoutMicros = timeoutMicros;
}

void PairFrame(TransactionPairing& pairing, HeardFrame frame, std::vector<HeardTransaction>& out) {
  switch (frame.kind) {
    case HeardKind::kRequest:
      EndWaiting(pairing, out);
      if (frame.bytes[0] == 0) {
        out.push_back({HeardStatus::kBroadcast, {std::move(frame)}, -1});
      } else if (ForcesListenOnly(frame)) {
        out.push_back({HeardStatus::kListenOnly, {std::move(frame)}, -1});
      } else {
        pairing.request = std::move(frame);
        pairing.waiting = true;
      }
      return;
    case HeardKind::kAnswer:
    case HeardKind::kException:
      if (pairing.waiting && Answers(pairing.request, frame, pairing.timeoutMicros)) {
        const int64_t micros = frame.startMicros - pairing.request.endMicros;
        const HeardStatus status =
            frame.kind == HeardKind::kAnswer ? HeardStatus::kAnswered : HeardStatus::kException;
        out.push_back({status, {std::move(pairing.request), std::move(frame)}, micros});
        pairing.waiting = false;
        EndWaiting(pairing, out);
        return;
      }
      EndWaiting(pairing, out);
      out.push_back({HeardStatus::kAnswerAlone, {std::move(frame)}, -1});
      return;
    case HeardKind::kCrcError:
    case HeardKind::kUnknown:
      pairing.held.push_back(std::move(frame));
      if (!pairing.waiting) EndWaiting(pairing, out);
      return;
  }
}

void PairAtTime(TransactionPairing& pairing, int64_t nowMicros,
                std::vector<HeardTransaction>& out) {
  if (pairing.waiting && nowMicros - pairing.request.endMicros > pairing.timeoutMicros) {
    EndWaiting(pairing, out);
  }
}
