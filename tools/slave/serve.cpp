// The turn from a request to its answer on the line.
#include "tools/slave/serve.h"

#include <vector>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "tools/slave/answers.h"
#include "tools/slave/faults.h"
#include "tools/slave/framing.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"
#include "tools/slave/pacing.h"

FILE* RequestLog = nullptr;

namespace {

void PrintHex(FILE* to, const char* prefix, const uint8_t* bytes, size_t n, const char* note) {
  std::fputs(prefix, to);
  for (size_t i = 0; i < n; ++i) std::fprintf(to, i ? " %02X" : "%02X", bytes[i]);
  std::fputs(note, to);
  std::fputc('\n', to);
  std::fflush(to);
}

// The request as a two-wire adapter hands it back: at once, as its bytes
// went out on the line, before any answer.
void WriteEcho(const uint8_t* request, size_t n, const FaultRow* fault) {
  const std::vector<uint8_t> echo = EchoWith(fault, request, n);
  WritePaced(echo, std::vector<int64_t>(echo.size(), 0));
  if (Opt.verbose) {
    PrintHex(stderr, "< ", echo.data(), echo.size(), fault ? " (echo, fault)" : " (echo)");
  }
}

// What a UART at another speed makes of the answer: other bytes, whose CRC
// no longer holds.
void Garble(std::vector<uint8_t>& out) {
  for (uint8_t& byte : out) byte = static_cast<uint8_t>(byte ^ 0x5A);
  if (CrcMatches(out.data(), static_cast<int64_t>(out.size()))) out.back() ^= 0x01;
}

// The counters of function 08 after a request: seen on the line, to this
// slave, answered or not.
void CountRequest(bool goodCrc, bool own) {
  ++(goodCrc ? Counters.busMessages : Counters.crcErrors);
  if (own) ++Counters.ownMessages;
}

// A write to slave id 0 is kept by every slave answered here but those in
// listen only mode, and none answers it; a request of any other function to
// id 0 is passed over.
void ServeBroadcast(const std::vector<uint8_t>& broadcast) {
  const TransactionFamily* family = FamilyServing(broadcast[1]);
  const bool write = family != nullptr && family->broadcast;
  if (Opt.verbose) {
    PrintHex(stderr, "> ", broadcast.data(), broadcast.size(),
             write ? " (broadcast, kept, no answer)" : " (broadcast, not a write, ignored)");
  }
  if (!write) return;
  ++Counters.ownMessages;
  ++Counters.noAnswers;
  std::vector<uint8_t> request = broadcast;
  bool kept = false;
  for (int id : Opt.ids) {
    NoteReceived(id, broadcast.data());
    NoteSent(id, {});
    if (LineStateOf(id).listenOnly) continue;
    // With one map for all, one write is every slave's.
    if (kept && !Opt.ownMaps) continue;
    request[0] = uint8_t(id);
    AnswerTo(request.data(), request.size());
    kept = true;
  }
}

// A slave in listen only mode takes nothing but a restart, and answers
// nothing.
void ServeListening(const uint8_t* request, size_t n) {
  NoteReceived(request[0], request);
  ++Counters.noAnswers;
  if (Opt.verbose) PrintHex(stderr, "> ", request, n, " (listen only, unanswered)");
  if (request[1] == 8 && n == 8 && GetU16(request + 2) == 1) {
    AnswerTo(request, n);
    return;
  }
  NoteSent(request[0], {});
}

}  // namespace

// The log and the verbose lines show the request as its RTU frame.
void ServeRequest(const uint8_t* request, size_t length, int64_t firstMicros, int64_t lastMicros) {
  const RequestFraming& framing = LineFraming();
  const std::vector<uint8_t> rtu = framing.toRtu(request, length);
  const uint8_t* req = rtu.data();
  const size_t n = rtu.size();
  if (RequestLog) PrintHex(RequestLog, "", req, n, "");
  const bool goodCrc = n >= 4 && CrcMatches(req, static_cast<int64_t>(n));
  const bool own = goodCrc && Opt.ids.count(req[0]) > 0;
  const LineFit fit = FitOfLine();
  // Heard as sent: at the line's own speed and framing.
  const bool heard = fit == LineFit::Match, ownHeard = own && heard;
  CountRequest(goodCrc, ownHeard);
  const bool broadcast = goodCrc && req[0] == kBroadcastId && heard;
  const bool listening = ownHeard && LineStateOf(req[0]).listenOnly;
  if (broadcast || listening) {
    if (broadcast) {
      ServeBroadcast(rtu);
    } else {
      ServeListening(req, n);
    }
    if (Opt.echo) WriteEcho(req, n, nullptr);
    return;
  }
  if (ownHeard) NoteReceived(req[0], req);
  // A gateway answers for every unit id: for one it has no slave of, that
  // its target failed to answer.
  const char* ignored = !goodCrc                       ? " (bad CRC, ignored)"
                        : !own && !framing.gateway     ? " (other slave, ignored)"
                        : fit == LineFit::OtherFraming ? " (other framing, ignored)"
                                                       : nullptr;
  if (Opt.verbose) PrintHex(stderr, "> ", req, n, ignored ? ignored : "");
  // The echo and the answer's time follow the request as it went on the
  // line, in its framing's characters.
  if (ignored) {
    if (Opt.echo) WriteEcho(request, length, nullptr);
    return;
  }

  std::vector<uint8_t> out = own ? AnswerTo(req, n) : ExceptionAnswer(req, 0x0B);
  // A function that answers nothing (listen only mode begun).
  if (out.empty()) {
    ++Counters.noAnswers;
    if (Opt.echo) WriteEcho(req, n, nullptr);
    if (Opt.verbose) std::fputs("< (no answer)\n", stderr);
    return;
  }
  if (heard && (out[1] & 0x80) != 0) ++Counters.exceptions;
  if (ownHeard) NoteSent(req[0], out);
  framing.frameAnswer(out, request);
  if (fit == LineFit::OtherSpeed) Garble(out);

  const FaultRow* fault = FaultOfNextAnswer();
  if (Opt.echo) WriteEcho(request, length, fault);
  if (fault && fault->spoilAnswer) fault->spoilAnswer(out);
  if (out.empty()) {
    if (heard) ++Counters.noAnswers;
    if (Opt.verbose) std::fputs("< (silent)\n", stderr);
    return;
  }
  WritePaced(out, AnswerDue(out.size(), length, firstMicros, lastMicros, fault));
  if (Opt.verbose) PrintHex(stderr, "< ", out.data(), out.size(), fault ? " (fault)" : "");
}
