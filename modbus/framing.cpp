// RTU, MBAP and ASCII framing of the requests and answers, one row of the
// table of framings each.
#include "modbus/framing.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"

Framing TxFraming = Framing::kRtu;
uint16_t MbapTransactionId = 0;
LateAnswerHook OnLateAnswer = nullptr;

namespace {

// ---------------------------------------------------------------------------
// RTU: slave id, PDU, CRC

int64_t RtuRequest(int64_t rtuLength) {
  return rtuLength;
}

// An RTU or ASCII answer carries no id of its request to drop it by.
int64_t NoneDropped(int64_t n) {
  return n;
}

// The bytes as they came are the frame.
int64_t TakenAsTheyCame(int64_t n, int*) {
  return n;
}

int RtuFault(int64_t n, const TransactionFamily& family) {
  return CrcMatches(RxFrame, n) ? 0 : family.crcError;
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

int MbapFault(int64_t n, const TransactionFamily&) {
  if (!OfRequest(RxFrame)) return MbapOtherTransaction;
  if (GetU16(RxFrame + 2) != 0) return MbapBadProtocol;
  if (GetU16(RxFrame + 4) != n - kMbapHeaderLength) return MbapBadLength;
  return 0;
}

// ---------------------------------------------------------------------------
// ASCII: ":", slave id, PDU and LRC as pairs of hex digits, CR LF

// The inter-character timeout of Modbus ASCII.
constexpr int64_t kAsciiCharacterTimeoutMs = 1000;

// The bytes that the request's and the answer's hex digits stand for: slave
// id, PDU, LRC. The answer's may be half the characters received.
uint8_t AsciiRequestBytes[kLongestFrame - 1];
uint8_t AsciiAnswerBytes[kExchangeCapacity / 2];

int64_t AsciiRequest(int64_t rtuLength) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int64_t n = rtuLength - kCrcLength;
  std::memcpy(AsciiRequestBytes, TxFrame, size_t(n));
  AsciiRequestBytes[n] = Lrc(TxFrame, n);
  uint8_t* at = TxFrame;
  *at++ = ':';
  for (int64_t i = 0; i <= n; ++i) {
    *at++ = uint8_t(kDigits[AsciiRequestBytes[i] >> 4]);
    *at++ = uint8_t(kDigits[AsciiRequestBytes[i] & 0x0F]);
  }
  *at++ = '\r';
  *at++ = '\n';
  return at - TxFrame;
}

// Where the frame stands in n characters: from the last ":" (*start) before
// the first CR LF (*end, at the CR) that follows a ":"; -1 for none.
void FindAsciiFrame(const uint8_t* chars, int64_t n, int64_t* start, int64_t* end) {
  *start = *end = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (chars[i] == ':') {
      *start = i;
    } else if (*start >= 0 && chars[i] == '\r' && i + 1 < n && chars[i + 1] == '\n') {
      *end = i;
      return;
    }
  }
}

// The bytes of an ASCII exception answer: slave id, function, code, LRC.
constexpr int64_t kAsciiExceptionBytes = 4;

// The answer ends at its CR LF, by no length. Before it, where the answer's
// length in bytes is known, the fewest characters still to come: from the
// last ":" the digits of that many bytes (an exception's once its function
// tells one) and CR LF, which the exchange sleeps through; -1 where none is
// known or the characters ran past it.
int64_t AsciiAnswerEnd(const uint8_t* chars, int64_t total, int64_t expectedLength) {
  int64_t start, end;
  FindAsciiFrame(chars, total, &start, &end);
  if (end >= 0) return 0;
  if (expectedLength <= 0 || start < 0) return -1;
  int64_t bytes = std::min(expectedLength, kAsciiExceptionBytes);
  if (total - start >= 5) {
    const int function = HexByte(chars + start + 3);
    if (function < 0) return -1;
    if ((function & 0x80) == 0) bytes = expectedLength;
  }
  const int64_t missing = start + 1 + 2 * bytes + 2 - total;
  return missing > 0 ? missing : -1;
}

// Where the slave id's digits of the last answer taken stand in RxFrame.
int64_t asciiIdAt = 1;

int64_t AsciiTake(int64_t n, int* fault) {
  int64_t start, end;
  FindAsciiFrame(RxFrame, n, &start, &end);
  asciiIdAt = start + 1;
  *fault = start < 0 ? kAsciiNoStart : end < 0 ? kAsciiNoEnd : 0;
  if (*fault != 0) return 0;
  const uint8_t* digits = RxFrame + start + 1;
  const int64_t count = end - start - 1;
  if (std::any_of(digits, digits + count, [](uint8_t c) { return HexValue(c) < 0; })) {
    *fault = kAsciiNotHex;
    return 0;
  }
  if (count % 2 != 0) {
    *fault = kAsciiOddDigits;
    return 0;
  }
  for (int64_t i = 0; i < count / 2; ++i) AsciiAnswerBytes[i] = uint8_t(HexByte(digits + 2 * i));
  return count / 2;
}

int AsciiFault(int64_t n, const TransactionFamily& family) {
  return n >= 1 && Lrc(AsciiAnswerBytes, n - 1) == AsciiAnswerBytes[n - 1]
             ? 0
             : family.asciiFault - kAsciiLrc;
}

bool AsciiAnswers(const uint8_t* datagram, int64_t n) {
  if (n < 5 || datagram[0] != ':') return false;
  const int function = HexByte(datagram + 3);
  return HexByte(datagram + 1) == AsciiRequestBytes[0] && function >= 0 &&
         (function & 0x7F) == AsciiRequestBytes[1];
}

void AsciiWait(AnswerEnd& wait, int64_t* deadlineMs) {
  wait.characterGapMicros = std::min(kAsciiCharacterTimeoutMs, *deadlineMs) * 1000;
  if (wait.firstByteMs == 0) wait.firstByteMs = *deadlineMs;
  if (wait.quietMs < 0) wait.quietMs = *deadlineMs / 2;
  *deadlineMs += (SerialWireTimeMicros(PortHandle, kLongestAsciiFrame) + 999) / 1000;
}

// ---------------------------------------------------------------------------
// The table

// A framing: what stands around a frame's unit id and PDU, how a request
// is put in it, how the exchange finds the end of its answer, where the
// judges read the frames' bytes, and what of an answer it checks itself.
// To add one: a Framing, its row here, and the line that carries it in
// LineFraming.
struct FramingRow {
  Framing framing;
  int64_t head; /* bytes before the unit id */
  int64_t tail; /* bytes after the PDU */
  // The RTU request of rtuLength bytes in TxFrame, turned into this
  // framing's in place; its length.
  int64_t (*request)(int64_t rtuLength);
  BytesMissingRule answerEnd;
  void (*shapeWait)(AnswerEnd& wait, int64_t* deadlineMs); /* nullptr: as it is */
  // The answers to earlier requests at the start of the n bytes of
  // RxFrame taken out; the bytes left.
  int64_t (*lateAnswersDropped)(int64_t n);
  // The request's and the answer's bytes as the judges read them, and the
  // answer's taken from the n in RxFrame (TakeAnswer).
  const uint8_t* requestBytes;
  const uint8_t* answerBytes;
  int64_t (*take)(int64_t n, int* fault);
  // The first fault of the n-byte answer, as family's code; 0 when none.
  int (*fault)(int64_t n, const TransactionFamily& family);
  // Whether a datagram of n bytes answers the request in TxFrame.
  bool (*answers)(const uint8_t* datagram, int64_t n);
};

constexpr FramingRow kFramings[] = {
    {.framing = Framing::kRtu,
     .head = 0,
     .tail = kCrcLength,
     .request = RtuRequest,
     .answerEnd = nullptr,
     .shapeWait = nullptr,
     .lateAnswersDropped = NoneDropped,
     .requestBytes = TxFrame,
     .answerBytes = RxFrame,
     .take = TakenAsTheyCame,
     .fault = RtuFault,
     .answers = RtuAnswers},
    {.framing = Framing::kMbap,
     .head = kMbapHeaderLength,
     .tail = 0,
     .request = MbapRequest,
     .answerEnd = MbapAnswerEnd,
     .shapeWait = nullptr,
     .lateAnswersDropped = MbapLateAnswersDropped,
     .requestBytes = TxFrame,
     .answerBytes = RxFrame,
     .take = TakenAsTheyCame,
     .fault = MbapFault,
     .answers = MbapAnswers},
    {.framing = Framing::kAscii,
     .head = 0,
     .tail = 1,
     .request = AsciiRequest,
     .answerEnd = AsciiAnswerEnd,
     .shapeWait = AsciiWait,
     .lateAnswersDropped = NoneDropped,
     .requestBytes = AsciiRequestBytes,
     .answerBytes = AsciiAnswerBytes,
     .take = AsciiTake,
     .fault = AsciiFault,
     .answers = AsciiAnswers},
};

const FramingRow& RowOf(Framing framing) {
  return *std::find_if(std::begin(kFramings), std::end(kFramings),
                       [framing](const FramingRow& row) { return row.framing == framing; });
}

}  // namespace

Framing LineFraming() {
  const LineKind kind = SerialLineKind(PortHandle);
  if (kind == LineKind::kModbusTcp || kind == LineKind::kModbusUdp) return Framing::kMbap;
  return OpenPortAscii ? Framing::kAscii : Framing::kRtu;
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

void ShapeWait(Framing framing, AnswerEnd& wait, int64_t* deadlineMs) {
  if (RowOf(framing).shapeWait) RowOf(framing).shapeWait(wait, deadlineMs);
}

int64_t AnswerIdAt() {
  return TxFraming == Framing::kAscii ? asciiIdAt : FrameHead(TxFraming);
}

const uint8_t* RequestBytes() {
  return RowOf(TxFraming).requestBytes;
}

const uint8_t* AnswerBytes() {
  return RowOf(TxFraming).answerBytes;
}

int64_t TakeAnswer(int64_t n, int* fault) {
  *fault = 0;
  return RowOf(TxFraming).take(n, fault);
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

int FramingFault(int64_t n, const TransactionFamily& family) {
  return RowOf(TxFraming).fault(n, family);
}
