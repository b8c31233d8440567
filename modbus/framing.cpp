// RTU and MBAP framing of the requests and answers, one row of the table
// of framings each.
#include "modbus/framing.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/link_settings.h"

Framing TxFraming = Framing::kRtu;
uint16_t MbapTransactionId = 0;
LateAnswerHook OnLateAnswer = nullptr;

namespace {

// ---------------------------------------------------------------------------
// RTU: slave id, PDU, CRC

int64_t RtuRequest(int64_t rtuLength) {
  return rtuLength;
}

int64_t RtuLateAnswersDropped(int64_t n) {
  return n;
}

int RtuFault(int64_t n, int crcError) {
  return CrcMatches(RxFrame, n) ? 0 : crcError;
}

bool RtuAnswers(const uint8_t* datagram, int64_t n) {
  return n >= 2 && datagram[0] == TxFrame[0] && (datagram[1] & 0x7F) == TxFrame[1];
}

// ---------------------------------------------------------------------------
// MBAP: transaction id, protocol id 0, length, unit id, PDU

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

int64_t MbapRequest(int64_t rtuLength) {
  const int64_t pdu = rtuLength - kCrcLength;
  std::memmove(TxFrame + kMbapHeaderLength, TxFrame, size_t(pdu));
  ++MbapTransactionId;
  PutU16(TxFrame, MbapTransactionId);
  PutU16(TxFrame + 2, 0);
  PutU16(TxFrame + 4, uint16_t(pdu));
  return pdu + kMbapHeaderLength;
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

int64_t MbapLateAnswersDropped(int64_t n) {
  int64_t at = 0;
  while (n - at >= kMbapHeaderLength && FramesAnswer(RxFrame + at) && !OfRequest(RxFrame + at)) {
    const int64_t frame = kMbapHeaderLength + GetU16(RxFrame + at + 4);
    if (n - at < frame) break;
    if (OnLateAnswer) OnLateAnswer(RxFrame + at, frame);
    at += frame;
  }
  std::memmove(RxFrame, RxFrame + at, size_t(n - at));
  return n - at;
}

bool MbapAnswers(const uint8_t* datagram, int64_t n) {
  return n >= 2 && OfRequest(datagram);
}

int MbapFault(int64_t n, int) {
  if (!OfRequest(RxFrame)) return MbapOtherTransaction;
  if (GetU16(RxFrame + 2) != 0) return MbapBadProtocol;
  if (GetU16(RxFrame + 4) != n - kMbapHeaderLength) return MbapBadLength;
  return 0;
}

// ---------------------------------------------------------------------------
// The table

// A framing: what stands around a frame's unit id and PDU, how a request
// is put in it, how the exchange finds the end of its answer, and what of
// an answer it checks itself. To add one: a Framing, its row here, and
// the line that carries it in LineFraming.
struct FramingRow {
  Framing framing;
  int64_t head; /* bytes before the unit id */
  int64_t tail; /* bytes after the PDU */
  // The RTU request of rtuLength bytes in TxFrame, turned into this
  // framing's in place; its length.
  int64_t (*request)(int64_t rtuLength);
  BytesMissingRule answerEnd;
  // The answers to earlier requests at the start of the n bytes of
  // RxFrame taken out; the bytes left.
  int64_t (*lateAnswersDropped)(int64_t n);
  // The first fault of the n-byte answer in RxFrame, crcError for a CRC's;
  // 0 when none.
  int (*fault)(int64_t n, int crcError);
  // Whether a datagram of n bytes answers the request in TxFrame.
  bool (*answers)(const uint8_t* datagram, int64_t n);
};

constexpr FramingRow kFramings[] = {
    {.framing = Framing::kRtu,
     .head = 0,
     .tail = kCrcLength,
     .request = RtuRequest,
     .answerEnd = nullptr,
     .lateAnswersDropped = RtuLateAnswersDropped,
     .fault = RtuFault,
     .answers = RtuAnswers},
    {.framing = Framing::kMbap,
     .head = kMbapHeaderLength,
     .tail = 0,
     .request = MbapRequest,
     .answerEnd = MbapAnswerEnd,
     .lateAnswersDropped = MbapLateAnswersDropped,
     .fault = MbapFault,
     .answers = MbapAnswers},
};

const FramingRow& RowOf(Framing framing) {
  return *std::find_if(std::begin(kFramings), std::end(kFramings),
                       [framing](const FramingRow& row) { return row.framing == framing; });
}

}  // namespace

Framing LineFraming() {
  const LineKind kind = SerialLineKind(PortHandle);
  return kind == LineKind::kModbusTcp || kind == LineKind::kModbusUdp ? Framing::kMbap
                                                                      : Framing::kRtu;
}

int64_t FrameHead(Framing framing) {
  return RowOf(framing).head;
}

int64_t FramedLength(Framing framing, int64_t rtuLength) {
  return rtuLength - kCrcLength + RowOf(framing).head + RowOf(framing).tail;
}

int64_t FrameRequest(Framing framing, int64_t rtuLength) {
  TxFraming = framing;
  return RowOf(framing).request(rtuLength);
}

int64_t FrameTail(Framing framing) {
  return RowOf(framing).tail;
}

BytesMissingRule AnswerEndOf(Framing framing) {
  return RowOf(framing).answerEnd;
}

bool AnswersRequest(const uint8_t* datagram, int64_t n) {
  return RowOf(TxFraming).answers(datagram, n);
}

void TellDroppedDatagrams() {
  if (OnLateAnswer == nullptr) return;
  for (const std::vector<uint8_t>& datagram : LastDroppedDatagrams) {
    OnLateAnswer(datagram.data(), int64_t(datagram.size()));
  }
}

int64_t DropLateAnswers(int64_t n) {
  return RowOf(TxFraming).lateAnswersDropped(n);
}

int FramingFault(int64_t n, int crcError) {
  return RowOf(TxFraming).fault(n, crcError);
}
