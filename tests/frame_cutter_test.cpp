// The frames of a bus heard from outside: every function's request, answer
// and exception cut by their content, however the reads divide them; bytes
// of no shape ended by a pause; the timing of each frame from the reads.
#include "modbus/frame_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/frame.h"
#include "serial/wire_time.h"
#include "tests/frame_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 19200 Baud, 8E1: eleven bits to a character.
constexpr int64_t kChar = WireTimeMicros(1, 19200, 8, 2, 1.0f);
constexpr int64_t kSilence = FrameSilenceMicros(19200, 8, 2, 1.0f);
constexpr int64_t kTimeout = 1000000;

Bytes Built(int (*build)(uint8_t*)) {
  uint8_t frame[300];
  const int n = build(frame);
  return Bytes(frame, frame + n);
}

struct Exchange {
  const char* name;
  Bytes request;
  Bytes answer;
};

// A request of each function the tool knows and a normal answer to it,
// the answers' data from the protocol's worked examples where it has one.
std::vector<Exchange> Exchanges() {
  return {
      {"FC01", Built([](uint8_t* f) { return BuildReadRequest(f, 1, 1, 0x13, 0x25); }),
       WithCrc({0x01, 0x01, 0x05, 0xCD, 0x6B, 0xB2, 0x0E, 0x1B})},
      {"FC02", Built([](uint8_t* f) { return BuildReadRequest(f, 1, 2, 0xC4, 0x16); }),
       WithCrc({0x01, 0x02, 0x03, 0xAC, 0xDB, 0x35})},
      {"FC03", Built([](uint8_t* f) { return BuildReadRequest(f, 17, 3, 0x6B, 3); }),
       WithCrc({0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64})},
      {"FC04", Built([](uint8_t* f) { return BuildReadRequest(f, 1, 4, 0x08, 1); }),
       WithCrc({0x01, 0x04, 0x02, 0x00, 0x0A})},
      {"FC05", Built([](uint8_t* f) { return BuildWriteSingleCoilRequest(f, 1, 0xAC, true); }),
       Built([](uint8_t* f) { return BuildWriteSingleCoilRequest(f, 1, 0xAC, true); })},
      {"FC06", Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 1, 1, 3); }),
       Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 1, 1, 3); })},
      {"FC08", Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 0, 0xA537); }),
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 0, 0xA537); })},
      {"FC15", Built([](uint8_t* f) {
         const uint8_t bits[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
         return BuildWriteMultipleCoilsRequest(f, 1, 0x13, bits, 10);
       }),
       WithCrc({0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A})},
      {"FC16", Built([](uint8_t* f) {
         const uint16_t values[2] = {0x000A, 0x0102};
         return BuildWriteMultipleRequest(f, 1, 1, values, 2);
       }),
       WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02})},
      {"FC17", Built([](uint8_t* f) { return BuildReportServerIdRequest(f, 1); }),
       WithCrc({0x01, 0x11, 0x03, 0x2A, 0xFF, 0x01})},
      {"FC22", Built([](uint8_t* f) { return BuildMaskWriteRequest(f, 1, 4, 0xF2, 0x25); }),
       Built([](uint8_t* f) { return BuildMaskWriteRequest(f, 1, 4, 0xF2, 0x25); })},
      {"FC23", Built([](uint8_t* f) {
         const uint16_t values[3] = {0x00FF, 0x00FF, 0x00FF};
         return BuildReadWriteRequest(f, 1, 3, 6, 0x0E, values, 3);
       }),
       WithCrc({0x01, 0x17, 0x0C, 0x00, 0xFE, 0x0A, 0xCD, 0x00, 0x01, 0x00, 0x03, 0x00, 0x0D, 0x00,
                0xFF})},
      {"FC43/14", Built([](uint8_t* f) { return BuildDeviceIdRequest(f, 1, 1, 0); }),
       WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x03, 'V', 'a', 'r', 0x01,
                0x02, 'X', 'Y'})},
      {"FC07", Built([](uint8_t* f) { return BuildBareRequest(f, 1, 7); }),
       WithCrc({0x01, 0x07, 0x6D})},
      {"FC08 restart", Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 1, 0xFF00); }),
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 1, 0xFF00); })},
      {"FC08 diagnostic register",
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 2, 0); }),
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 2, 0x0C31); })},
      {"FC08 clear counters", Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 10, 0); }),
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 10, 0); })},
      {"FC08 bus message count",
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 11, 0); }),
       Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 11, 0x01F4); })},
      {"FC11", Built([](uint8_t* f) { return BuildBareRequest(f, 1, 11); }),
       WithCrc({0x01, 0x0B, 0xFF, 0xFF, 0x01, 0x08})},
      {"FC12", Built([](uint8_t* f) { return BuildBareRequest(f, 1, 12); }),
       WithCrc({0x01, 0x0C, 0x08, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00})},
      {"FC20", Built([](uint8_t* f) {
         const FileRecordRef refs[2] = {{4, 1, 2}, {3, 9, 2}};
         return BuildReadFileRequest(f, 1, refs, 2);
       }),
       WithCrc({0x01, 0x14, 0x0C, 0x05, 0x06, 0x0D, 0xFE, 0x00, 0x20, 0x05, 0x06, 0x33, 0xCD, 0x00,
                0x40})},
      {"FC21", Built([](uint8_t* f) {
         const FileRecordRef refs[1] = {{4, 7, 3}};
         const uint16_t values[3] = {0x06AF, 0x04BE, 0x100D};
         return BuildWriteFileRequest(f, 1, refs, 1, values);
       }),
       Built([](uint8_t* f) {
         const FileRecordRef refs[1] = {{4, 7, 3}};
         const uint16_t values[3] = {0x06AF, 0x04BE, 0x100D};
         return BuildWriteFileRequest(f, 1, refs, 1, values);
       })},
      {"FC24", Built([](uint8_t* f) { return BuildReadFifoRequest(f, 1, 0x04DE); }),
       WithCrc({0x01, 0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84})},
      {"FC24 exception", Built([](uint8_t* f) { return BuildReadFifoRequest(f, 1, 0x04DE); }),
       WithCrc({0x01, 0x98, 0x03})},
      {"FC03 exception", Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0xFFFF, 2); }),
       WithCrc({0x01, 0x83, 0x02})},
      {"FC16 exception", Built([](uint8_t* f) {
         const uint16_t values[1] = {7};
         return BuildWriteMultipleRequest(f, 247, 0, values, 1);
       }),
       WithCrc({0xF7, 0x90, 0x04})},
      {"FC43 exception", Built([](uint8_t* f) { return BuildDeviceIdRequest(f, 1, 4, 0x80); }),
       WithCrc({0x01, 0xAB, 0x02})},
  };
}

HeardKind AnswerKind(const Bytes& answer) {
  return (answer[1] & 0x80) != 0 ? HeardKind::kException : HeardKind::kAnswer;
}

Bytes Joined(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// One read: its bytes and when it returned.
struct Read {
  Bytes bytes;
  int64_t micros;
};

// The frames that the reads give, with the quiet line after the last.
std::vector<HeardFrame> Heard(const std::vector<Read>& reads) {
  FrameCutter cutter;
  StartCutter(cutter, kChar, kSilence, kTimeout, kTimeout);
  std::vector<HeardFrame> frames;
  for (const Read& read : reads) {
    CutBytes(cutter, read.bytes.data(), int64_t(read.bytes.size()), read.micros, frames);
  }
  CutAtQuiet(cutter, reads.back().micros + 2 * kTimeout, frames);
  EXPECT_EQ(UncutBytes(cutter), 0);
  return frames;
}

std::string Described(const std::vector<HeardFrame>& frames) {
  std::string text;
  for (const HeardFrame& frame : frames) {
    text += std::to_string(int(frame.kind)) + ":" + std::to_string(frame.bytes.size()) + " ";
  }
  return text;
}

// The request and its answer as two frames of their kinds.
void ExpectExchange(const std::vector<HeardFrame>& frames, const Exchange& exchange) {
  ASSERT_EQ(frames.size(), 2u) << Described(frames);
  EXPECT_EQ(frames[0].kind, HeardKind::kRequest);
  EXPECT_EQ(frames[0].bytes, exchange.request);
  EXPECT_EQ(frames[1].kind, AnswerKind(exchange.answer));
  EXPECT_EQ(frames[1].bytes, exchange.answer);
}

TEST(FrameCutter, EveryFunctionsRequestAndAnswerCutAtEveryByteIntoTwoReads) {
  for (const Exchange& exchange : Exchanges()) {
    const Bytes wire = Joined(exchange.request, exchange.answer);
    for (size_t cut = 1; cut < wire.size(); ++cut) {
      SCOPED_TRACE(std::string(exchange.name) + ", cut after byte " + std::to_string(cut));
      // The second read comes long after the first: a pause far above 3.5
      // characters inside a frame that cannot end yet does not end it.
      ExpectExchange(Heard({{Bytes(wire.begin(), wire.begin() + ptrdiff_t(cut)), 100000},
                            {Bytes(wire.begin() + ptrdiff_t(cut), wire.end()), 200000}}),
                     exchange);
    }
  }
}

TEST(FrameCutter, EveryFunctionsRequestAndAnswerInOneRead) {
  for (const Exchange& exchange : Exchanges()) {
    SCOPED_TRACE(exchange.name);
    ExpectExchange(Heard({{Joined(exchange.request, exchange.answer), 100000}}), exchange);
  }
}

TEST(FrameCutter, EachFrameWholeWithTheNextOneInTheSameRead) {
  // Request, then its answer together with the next request, then the last answer.
  for (const Exchange& exchange : Exchanges()) {
    SCOPED_TRACE(exchange.name);
    const std::vector<HeardFrame> frames =
        Heard({{exchange.request, 100000},
               {Joined(exchange.answer, exchange.request), 150000},
               {exchange.answer, 200000}});
    ASSERT_EQ(frames.size(), 4u) << Described(frames);
    for (size_t i = 0; i < 4; i += 2) {
      EXPECT_EQ(frames[i].kind, HeardKind::kRequest);
      EXPECT_EQ(frames[i].bytes, exchange.request);
      EXPECT_EQ(frames[i + 1].kind, AnswerKind(exchange.answer));
      EXPECT_EQ(frames[i + 1].bytes, exchange.answer);
    }
  }
}

TEST(FrameCutter, BroadcastIsARequestAndNoAnswerIsAwaited) {
  const Bytes broadcast = Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 0, 1, 3); });
  // The same bytes twice: without a request that awaits an answer, each is a request.
  const std::vector<HeardFrame> frames = Heard({{Joined(broadcast, broadcast), 100000}});
  ASSERT_EQ(frames.size(), 2u) << Described(frames);
  EXPECT_EQ(frames[0].kind, HeardKind::kRequest);
  EXPECT_EQ(frames[1].kind, HeardKind::kRequest);
}

TEST(FrameCutter, ForceListenOnlyWhichNoSlaveAnswersIsARequestAloneBeforeTheNext) {
  const Bytes listenOnly = Built([](uint8_t* f) { return BuildDiagnosticRequest(f, 1, 4, 0); });
  const Bytes read = Built([](uint8_t* f) { return BuildReadRequest(f, 2, 3, 0, 1); });
  const std::vector<HeardFrame> frames = Heard({{Joined(listenOnly, read), 100000}});
  ASSERT_EQ(frames.size(), 2u) << Described(frames);
  EXPECT_EQ(frames[0].kind, HeardKind::kRequest);
  EXPECT_EQ(frames[0].bytes, listenOnly);
  EXPECT_EQ(frames[1].kind, HeardKind::kRequest);
  EXPECT_EQ(frames[1].bytes, read);
}

// A read of 125 registers answered in 255 bytes, which an adapter with a
// latency timer of 16 ms hands on in pieces 16 ms apart.
TEST(FrameCutter, LongAnswerInPiecesSixteenMillisecondsApartStaysWhole) {
  const Bytes request = Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 125); });
  Bytes data = {0x01, 0x03, 250};
  for (int i = 0; i < 250; ++i) data.push_back(uint8_t(i));
  const Bytes answer = WithCrc(data);
  ASSERT_EQ(answer.size(), 255u);
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{16}, size_t{29}, size_t{128}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    std::vector<Read> reads = {{request, 100000}};
    int64_t at = 120000;
    for (size_t from = 0; from < answer.size(); from += piece, at += 16000) {
      const size_t to = std::min(answer.size(), from + piece);
      reads.push_back(
          {Bytes(answer.begin() + ptrdiff_t(from), answer.begin() + ptrdiff_t(to)), at});
    }
    const std::vector<HeardFrame> frames = Heard(reads);
    ASSERT_EQ(frames.size(), 2u) << Described(frames);
    EXPECT_EQ(frames[1].kind, HeardKind::kAnswer);
    EXPECT_EQ(frames[1].bytes, answer);
  }
}

TEST(FrameCutter, BytesOfNoShapeEndAtAPause) {
  const Bytes request = Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 10); });
  const Bytes noise = {0x01, 0x41, 0x02, 0x03, 0x04};  // function 65 has no row
  struct Case {
    const char* name;
    std::vector<Read> reads;
    std::vector<HeardKind> kinds;
  };
  const Case cases[] = {
      {"alone, ended by the quiet line", {{noise, 100000}}, {HeardKind::kUnknown}},
      {"in two reads without a pause between them",
       {{Bytes(noise.begin(), noise.begin() + 2), 100000},
        {Bytes(noise.begin() + 2, noise.end()), 100000 + 3 * kChar}},
       {HeardKind::kUnknown}},
      {"a pause, then a request",
       {{noise, 100000}, {request, 100000 + kSilence + 9 * kChar}},
       {HeardKind::kUnknown, HeardKind::kRequest}},
      {"a request in the same read after them",
       {{Joined(noise, request), 100000}},
       {HeardKind::kUnknown, HeardKind::kRequest}},
      {"a slave id that no slave has, before a request",
       {{Joined({0xFF}, request), 100000}},
       {HeardKind::kUnknown, HeardKind::kRequest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeardFrame> frames = Heard(c.reads);
    ASSERT_EQ(frames.size(), c.kinds.size()) << Described(frames);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].kind, c.kinds[i]);
    if (c.kinds.size() == 2) {
      EXPECT_EQ(frames[1].bytes, request);
    }
  }
}

TEST(FrameCutter, WrongCrcIsACrcErrorAndTheNextFrameIsFoundAfterThePause) {
  const Bytes request = Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 10); });
  Bytes spoilt = request;
  spoilt[4] ^= 0x10;
  const std::vector<HeardFrame> frames =
      Heard({{spoilt, 100000}, {request, 100000 + kSilence + 9 * kChar}});
  ASSERT_EQ(frames.size(), 2u) << Described(frames);
  EXPECT_EQ(frames[0].kind, HeardKind::kCrcError);
  EXPECT_EQ(frames[0].bytes, spoilt);
  EXPECT_EQ(frames[1].kind, HeardKind::kRequest);
}

TEST(FrameCutter, FrameThatNeverGrowsWholeEndsOnceTheLineStaysQuiet) {
  FrameCutter cutter;
  StartCutter(cutter, kChar, kSilence, kTimeout, 50000);
  const Bytes part = {0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04};  // a write of 4 bytes, cut short
  std::vector<HeardFrame> frames;
  CutBytes(cutter, part.data(), int64_t(part.size()), 100000, frames);
  CutAtQuiet(cutter, 140000, frames);
  EXPECT_TRUE(frames.empty()) << "a pause inside a frame that can still end does not end it";
  CutAtQuiet(cutter, 150000, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, HeardKind::kUnknown);
  EXPECT_EQ(frames[0].bytes, part);
}

// Each frame's start and end from the time its reads returned and the wire
// time of the bytes they held.
TEST(FrameCutter, TimesFromTheReadsAndTheWireTimeOfTheirBytes) {
  const Bytes request = Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 10); });
  const Bytes answer = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
  struct Case {
    const char* name;
    std::vector<Read> reads;
    int64_t requestStart, requestEnd, answerStart, answerEnd;
  };
  const int64_t r = 1000000;  // the request's read returned
  const Case cases[] = {
      {"each frame in a read of its own",
       {{request, r}, {answer, r + 20000}},
       r - 8 * kChar,
       r,
       r + 20000 - 9 * kChar,
       r + 20000},
      {"both in one read: back to back before it returned",
       {{Joined(request, answer), r}},
       r - 17 * kChar,
       r - 9 * kChar,
       r - 9 * kChar,
       r},
      {"the answer in reads close together: none of its bytes before the read before",
       {{request, r},
        {Bytes(answer.begin(), answer.begin() + 4), r + 100},
        {Bytes(answer.begin() + 4, answer.end()), r + 200}},
       r - 8 * kChar,
       r,
       r,
       r + 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeardFrame> frames = Heard(c.reads);
    ASSERT_EQ(frames.size(), 2u) << Described(frames);
    EXPECT_EQ(frames[0].startMicros, c.requestStart);
    EXPECT_EQ(frames[0].endMicros, c.requestEnd);
    EXPECT_EQ(frames[0].silenceMicros, -1);
    EXPECT_EQ(frames[1].startMicros, c.answerStart);
    EXPECT_EQ(frames[1].endMicros, c.answerEnd);
    EXPECT_EQ(frames[1].silenceMicros, c.answerStart - c.requestEnd);
  }
}

}  // namespace
