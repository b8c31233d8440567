// The frames of a bus heard from outside, cut by their content.
#include "modbus/frame_cutter.h"

#include <algorithm>
#include <cstddef>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/exchange.h"

namespace {

constexpr uint8_t kHighestSlave = 247;
// The shortest frame: a request of function 17, slave id, function and CRC.
constexpr int64_t kShortestFrame = 4;

// A shape that the bytes at some offset may have: its whole length, or 0
// while the bytes so far do not tell it.
struct Shape {
  int64_t length;
  HeardKind kind;
};

struct Shapes {
  int count = 0;
  Shape shape[2];
};

void Add(Shapes& shapes, int64_t length, HeardKind kind) {
  if (length != 0 && (length < kShortestFrame || length > kLongestFrame)) return;
  shapes.shape[shapes.count++] = {length, kind};
}

// The shapes of a frame that begins with bytes[0,n-1]: a request, an
// answer or an exception of a known function; none for a slave id no slave
// has, an answer from the broadcast id, or a function of no row.
Shapes ShapesAt(const uint8_t* bytes, int64_t n) {
  Shapes shapes;
  if (n < 1 || bytes[0] > kHighestSlave) return shapes;
  if (n < 2) {
    Add(shapes, 0, HeardKind::kRequest);
    return shapes;
  }
  const bool broadcast = bytes[0] == 0;
  if ((bytes[1] & 0x80) != 0) {
    if (!broadcast) Add(shapes, kExceptionAnswerLength, HeardKind::kException);
    return shapes;
  }
  const TransactionFamily* family = FamilyServing(bytes[1]);
  if (family == nullptr) return shapes;
  Add(shapes, RequestLengthOf(*family, bytes, n), HeardKind::kRequest);
  if (!broadcast) Add(shapes, AnswerLengthOf(*family, bytes, n), HeardKind::kAnswer);
  return shapes;
}

bool Whole(const Shape& shape, const uint8_t* bytes, int64_t n) {
  return shape.length > 0 && shape.length <= n && CrcMatches(bytes, shape.length);
}

// What the bytes at the start of the uncut ones are.
enum class Verdict { kFrame, kWait, kNoFrame };
struct Decision {
  Verdict verdict;
  Shape shape; /* kFrame: the frame's */
};

// The shape of the kind preferred is tried first, and waited for while it
// can still end; then any other that is whole, the shortest first. A frame
// that fits a request and an answer alike (an echo) is the preferred one.
Decision Decide(const uint8_t* bytes, int64_t n, bool preferAnswer) {
  Shapes shapes = ShapesAt(bytes, n);
  const HeardKind preferred = preferAnswer ? HeardKind::kAnswer : HeardKind::kRequest;
  if (shapes.count == 2 &&
      (shapes.shape[1].kind == preferred ||
       (shapes.shape[0].kind != preferred && shapes.shape[1].length < shapes.shape[0].length))) {
    std::swap(shapes.shape[0], shapes.shape[1]);
  }
  bool open = false;
  for (int i = 0; i < shapes.count; ++i) {
    const Shape& shape = shapes.shape[i];
    if (Whole(shape, bytes, n)) return {Verdict::kFrame, shape};
    const bool canEnd = shape.length == 0 || shape.length > n;
    if (canEnd && shape.kind == preferred) return {Verdict::kWait, {}};
    open = open || canEnd;
  }
  return {open ? Verdict::kWait : Verdict::kNoFrame, {}};
}

// ---------------------------------------------------------------------------
// Timing

// The read that brought the byte at absolute offset at, searched from read r on.
size_t ReadOf(const FrameCutter& cutter, int64_t at, size_t r = 0) {
  while (r + 1 < cutter.reads.size() && cutter.reads[r].end <= at) ++r;
  return r;
}

// The estimated end of the byte at absolute offset at, which read r
// brought: its read's bytes came back to back just before the read
// returned, but none before the read before it returned.
int64_t EndOf(const FrameCutter& cutter, int64_t at, size_t r) {
  const FrameCutter::Read& read = cutter.reads[r];
  const int64_t before = r > 0 ? cutter.reads[r - 1].micros : cutter.readBeforeMicros;
  int64_t end = read.micros - cutter.charMicros * (read.end - 1 - at);
  if (before >= 0) end = std::max(end, before + cutter.charMicros * (at - read.begin + 1));
  return std::min(end, read.micros);
}
int64_t EndOf(const FrameCutter& cutter, int64_t at) {
  return EndOf(cutter, at, ReadOf(cutter, at));
}

// True when read r (not the first) began after the line was quiet for 3.5
// characters.
bool PauseBefore(const FrameCutter& cutter, size_t r) {
  const int64_t at = cutter.reads[r].begin;
  return EndOf(cutter, at, r) - cutter.charMicros - EndOf(cutter, at - 1, r - 1) >=
         cutter.silenceMicros;
}

// True when a read ended at absolute offset end.
bool ReadEndsAt(const FrameCutter& cutter, int64_t end) {
  const auto read =
      std::lower_bound(cutter.reads.begin(), cutter.reads.end(), end,
                       [](const FrameCutter::Read& r, int64_t offset) { return r.end < offset; });
  return read != cutter.reads.end() && read->end == end;
}

// ---------------------------------------------------------------------------
// Cutting

void Emit(FrameCutter& cutter, int64_t length, HeardKind kind, std::vector<HeardFrame>& out) {
  HeardFrame frame{kind, std::vector<uint8_t>(cutter.bytes.begin(), cutter.bytes.begin() + length),
                   0, 0, -1};
  frame.startMicros = EndOf(cutter, cutter.base) - cutter.charMicros;
  frame.endMicros = EndOf(cutter, cutter.base + length - 1);
  if (cutter.lastEndMicros >= 0) {
    frame.startMicros = std::max(frame.startMicros, cutter.lastEndMicros);
    frame.silenceMicros = frame.startMicros - cutter.lastEndMicros;
  }
  frame.endMicros = std::max(frame.endMicros, frame.startMicros);
  cutter.lastEndMicros = frame.endMicros;
  cutter.awaiting = kind == HeardKind::kRequest && frame.bytes[0] != 0;
  cutter.awaitSlave = frame.bytes[0];
  cutter.awaitFunction = frame.bytes.size() > 1 ? frame.bytes[1] : 0;

  cutter.bytes.erase(cutter.bytes.begin(), cutter.bytes.begin() + length);
  cutter.base += length;
  size_t done = 0;
  while (done < cutter.reads.size() && cutter.reads[done].end <= cutter.base) ++done;
  if (done > 0) cutter.readBeforeMicros = cutter.reads[done - 1].micros;
  cutter.reads.erase(cutter.reads.begin(), cutter.reads.begin() + std::ptrdiff_t(done));
  out.push_back(std::move(frame));
}

// True when a whole frame begins at offset at of the uncut bytes and ends
// where a read ended: bytes that did not form a frame end there.
bool FrameResumesAt(const FrameCutter& cutter, int64_t at) {
  const uint8_t* bytes = cutter.bytes.data() + at;
  const int64_t n = UncutBytes(cutter) - at;
  const Shapes shapes = ShapesAt(bytes, n);
  for (int i = 0; i < shapes.count; ++i) {
    const Shape& shape = shapes.shape[i];
    if (shape.length == 0 || shape.length > n) continue;
    if (ReadEndsAt(cutter, cutter.base + at + shape.length) && CrcMatches(bytes, shape.length)) {
      return true;
    }
  }
  return false;
}

// Where bytes that form no frame end: at the first pause in them, at a
// frame that begins inside them and ends with a read, or, once the line
// has been quiet for 3.5 characters, with the last of them; at the longest
// frame at the latest. 0 while none of these has come.
int64_t NoFrameEnd(const FrameCutter& cutter, int64_t quietMicros) {
  const int64_t n = std::min(UncutBytes(cutter), kLongestFrame);
  size_t r = 0;
  for (int64_t at = 1; at < n; ++at) {
    r = ReadOf(cutter, cutter.base + at, r);
    if (r > 0 && cutter.reads[r].begin == cutter.base + at && PauseBefore(cutter, r)) return at;
    if (FrameResumesAt(cutter, at)) return at;
  }
  if (quietMicros >= cutter.silenceMicros || n == kLongestFrame) return n;
  return 0;
}

// A length that the start's function gives a request or an answer: the
// CRC is what is wrong.
bool KnownLength(const uint8_t* bytes, int64_t n, int64_t length) {
  const Shapes shapes = ShapesAt(bytes, n);
  for (int i = 0; i < shapes.count; ++i) {
    if (shapes.shape[i].length == length) return true;
  }
  return false;
}

// Cut what can be cut; quietMicros: how long the line has been quiet since
// the last read, 0 when a read has just returned.
void CutUncut(FrameCutter& cutter, int64_t quietMicros, std::vector<HeardFrame>& out) {
  while (!cutter.bytes.empty()) {
    const uint8_t* bytes = cutter.bytes.data();
    const int64_t n = UncutBytes(cutter);
    const bool preferAnswer =
        cutter.awaiting && n >= 2 && bytes[0] == cutter.awaitSlave &&
        (bytes[1] & 0x7F) == cutter.awaitFunction &&
        EndOf(cutter, cutter.base) - cutter.charMicros - cutter.lastEndMicros <=
            cutter.answerWindowMicros;
    const Decision decision = Decide(bytes, n, preferAnswer);
    if (decision.verdict == Verdict::kFrame) {
      Emit(cutter, decision.shape.length, decision.shape.kind, out);
      continue;
    }
    if (decision.verdict == Verdict::kWait && quietMicros < cutter.stallMicros) return;
    const int64_t end = NoFrameEnd(cutter, quietMicros);
    if (end == 0) return;
    Emit(cutter, end, KnownLength(bytes, n, end) ? HeardKind::kCrcError : HeardKind::kUnknown, out);
  }
}

}  // namespace

void StartCutter(FrameCutter& cutter, int64_t charMicros, int64_t silenceMicros,
                 int64_t answerWindowMicros, int64_t stallMicros) {
  cutter = FrameCutter{};
  cutter.charMicros = charMicros;
  cutter.silenceMicros = silenceMicros;
  cutter.answerWindowMicros = answerWindowMicros;
  cutter.stallMicros = std::max(stallMicros, silenceMicros);
  cutter.readBeforeMicros = -1;
  cutter.lastEndMicros = -1;
}

void CutBytes(FrameCutter& cutter, const uint8_t* bytes, int64_t n, int64_t readMicros,
              std::vector<HeardFrame>& out) {
  if (n <= 0) return;
  const int64_t begin = cutter.base + UncutBytes(cutter);
  cutter.bytes.insert(cutter.bytes.end(), bytes, bytes + n);
  cutter.reads.push_back({begin, begin + n, readMicros});
  CutUncut(cutter, 0, out);
}

void CutAtQuiet(FrameCutter& cutter, int64_t nowMicros, std::vector<HeardFrame>& out) {
  if (cutter.reads.empty()) return;
  CutUncut(cutter, nowMicros - cutter.reads.back().micros, out);
}
