// RTU and MBAP framing of the requests and answers.
#include "modbus/framing.h"

#include <algorithm>
#include <cstring>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/link_settings.h"

Framing TxFraming = Framing::kRtu;
uint16_t MbapTransactionId = 0;
LateAnswerHook OnLateAnswer = nullptr;

namespace {

// The most an MBAP length counts: unit id and a PDU of up to 253 bytes.
constexpr int64_t kMbapMostLength = 254;

// An MBAP header that frames an answer: protocol id 0 and a length that
// holds at least the unit id and the function code.
bool FramesAnswer(const uint8_t* header) {
  const int64_t length = GetU16(header + 4);
  return GetU16(header + 2) == 0 && length >= 2 && length <= kMbapMostLength;
}

bool OfRequest(const uint8_t* header) {
  return GetU16(header) == GetU16(TxFrame);
}

int64_t MbapAnswerEnd(const uint8_t* response, int64_t total, int64_t expectedLength) {
  for (int64_t at = 0;;) {
    const int64_t have = total - at;
    if (have < kMbapHeaderLength) return kMbapHeaderLength - have;
    const uint8_t* header = response + at;
    // A header out of step with the stream: the answer ends by the length
    // expected, if any, and its judging tells what is wrong.
    if (!FramesAnswer(header)) {
      return expectedLength > 0 ? std::max<int64_t>(expectedLength - have, 0) : -1;
    }
    const int64_t frame = kMbapHeaderLength + GetU16(header + 4);
    if (have < frame) return frame - have;
    if (OfRequest(header)) return 0;
    at += frame;
  }
}

}  // namespace

Framing LineFraming() {
  return SerialLineKind(PortHandle) == LineKind::kModbusTcp ? Framing::kMbap : Framing::kRtu;
}

int64_t FrameHead(Framing framing) {
  return framing == Framing::kMbap ? kMbapHeaderLength : 0;
}

int64_t FramedLength(Framing framing, int64_t rtuLength) {
  return framing == Framing::kMbap ? rtuLength - kCrcLength + kMbapHeaderLength : rtuLength;
}

int64_t FrameRequest(Framing framing, int64_t rtuLength) {
  TxFraming = framing;
  if (framing == Framing::kRtu) return rtuLength;
  const int64_t pdu = rtuLength - kCrcLength;
  std::memmove(TxFrame + kMbapHeaderLength, TxFrame, size_t(pdu));
  ++MbapTransactionId;
  PutU16(TxFrame, MbapTransactionId);
  PutU16(TxFrame + 2, 0);
  PutU16(TxFrame + 4, uint16_t(pdu));
  return pdu + kMbapHeaderLength;
}

int64_t FrameTail(Framing framing) {
  return framing == Framing::kMbap ? 0 : kCrcLength;
}

BytesMissingRule AnswerEndOf(Framing framing) {
  return framing == Framing::kMbap ? MbapAnswerEnd : nullptr;
}

int64_t DropLateAnswers(int64_t n) {
  if (TxFraming != Framing::kMbap) return n;
  int64_t at = 0;
  while (n - at >= kMbapHeaderLength && FramesAnswer(RxFrame + at) && !OfRequest(RxFrame + at)) {
    const int64_t frame = kMbapHeaderLength + GetU16(RxFrame + at + 4);
    if (n - at < frame) break;
    if (OnLateAnswer) OnLateAnswer(GetU16(RxFrame + at));
    at += frame;
  }
  std::memmove(RxFrame, RxFrame + at, size_t(n - at));
  return n - at;
}

int FramingFault(int64_t n, int crcError) {
  if (TxFraming == Framing::kRtu) return CrcMatches(RxFrame, n) ? 0 : crcError;
  if (!OfRequest(RxFrame)) return MbapOtherTransaction;
  if (GetU16(RxFrame + 2) != 0) return MbapBadProtocol;
  if (GetU16(RxFrame + 4) != n - kMbapHeaderLength) return MbapBadLength;
  return 0;
}
