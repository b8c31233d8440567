// The timed exchange against a scripted slave on a real pseudo-terminal. The
// answer bytes need no valid CRC: the exchange does not look at them.
#include "serial/exchange.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <termios.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "tests/driver_double.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read two holding registers from address 0 of slave 1.
const std::vector<uint8_t> kRequest = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
const std::vector<uint8_t> kAnswer9 = {0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x00, 0x7B, 0xE1};
const std::vector<uint8_t> kException = {0x01, 0x83, 0x02, 0xC0, 0xF1};
constexpr int64_t kRxCapacity = kExchangeCapacity;

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

int64_t ThreadCpuMicroseconds() {
  timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

class TimedExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkSettings();
    ASSERT_TRUE(slave_->Ok());
    OpenOn(*slave_);
  }
  // The deadline counts from the end of the write, which tookUs_ includes.
  void ExpectWaitedOut(int64_t deadlineMs) const { EXPECT_GE(tookUs_, deadlineMs * 1000); }

  void WaitForInput() const {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    while (SerialBytesWaiting(PortHandle) == 0 && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(SerialBytesWaiting(PortHandle), 0);
  }

  void TearDown() override {
    SerialClose(PortHandle);
    PortHandle = kNoPort;
  }

  // Opened as OpenPort opens a port: a fresh line.
  void OpenOn(const PtySlave& slave) {
    PortHandle = SerialOpen(slave.Path(), 9600, 0, 8, 1.0f, 0, 4096, 4096);
    ASSERT_NE(PortHandle, kNoPort);
    SerialSetTimeouts(PortHandle, 30, 800, 10, 200, 10);
    DiscardInput(PortHandle);
  }

  // Just before the write: the quiet line that an exchange may wait for
  // first is not part of its time.
  static void NoteWrite(int64_t) { writeStart = Clock::now(); }
  static inline Clock::time_point writeStart;

  // TimedExchange of kRequest into response_; the time from the write to
  // its end in tookUs_ and tookMs_, the bytes it placed in received_.
  int64_t Exchange(int64_t expectedLength, int64_t deadlineMs,
                   const std::vector<uint8_t>& request = kRequest) {
    const int64_t result =
        TimedExchange(OpenPortLine(), request.data(), static_cast<int64_t>(request.size()),
                      expectedLength, response_.data(), kRxCapacity, deadlineMs, NoteWrite);
    tookUs_ =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - writeStart).count();
    tookMs_ = tookUs_ / 1000;
    received_.assign(response_.begin(), response_.begin() + std::max<int64_t>(result, 0));
    return result;
  }

  std::unique_ptr<PtySlave> slave_ = std::make_unique<PtySlave>();
  std::vector<uint8_t> response_ = std::vector<uint8_t>(kRxCapacity);
  std::vector<uint8_t> received_;
  int64_t tookUs_ = 0;
  int64_t tookMs_ = 0;
};

// ---------------------------------------------------------------------------
// Results without an answer

TEST_F(TimedExchangeTest, NoPortGivesMinusOneWithoutWriting) {
  const SerialHandle open = PortHandle;
  PortHandle = kNoPort;
  EXPECT_EQ(Exchange(9, 300), kExchangeNoPort);
  EXPECT_LT(tookMs_, 100);
  PortHandle = open;
  EXPECT_FALSE(slave_->WaitForRequests(1, 100));
}

// A slave that takes nothing: the write runs into its timeout.
TEST_F(TimedExchangeTest, WriteThatRunsOutOfTimeGivesMinusTwo) {
  slave_->StopReading();
  SerialSetTimeouts(PortHandle, 30, 800, 10, 50, 0);
  const std::vector<uint8_t> flood(1 << 20, 0x00);
  EXPECT_EQ(Exchange(8, 300, flood), kExchangeShortWrite);
  EXPECT_LT(tookMs_, 50 + 300);
}

TEST_F(TimedExchangeTest, DeadlineOfZeroOrLessReturnsRightAfterTheWrite) {
  for (int64_t deadline : {0, -1, -800}) {
    SCOPED_TRACE(deadline);
    const size_t before = slave_->Requests().size();
    slave_->QueueReply({kAnswer9});
    EXPECT_EQ(Exchange(9, deadline), 0);
    EXPECT_LT(tookMs_, 100);
    ASSERT_TRUE(slave_->WaitForRequests(before + 1, 1000));
    EXPECT_EQ(slave_->Requests().back(), kRequest);
  }
}

// ---------------------------------------------------------------------------
// Length and deadline

// The wait ends when the answer is complete, not at the deadline, also for a
// long answer and one that arrives in two pieces.
TEST_F(TimedExchangeTest, AnswerOfExpectedLengthEndsTheWaitAtOnce) {
  struct Case {
    const char* what;
    Reply reply;
  };
  const std::vector<uint8_t> long255 = Counting(255);
  const Case cases[] = {
      {"9 bytes after 20 ms", {kAnswer9, 20}},
      {"255 bytes at once", {long255}},
      {"9 bytes in two pieces 30 ms apart", {kAnswer9, 0, 4, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave_->QueueReply(c.reply);
    const int64_t expected = static_cast<int64_t>(c.reply.bytes.size());
    EXPECT_EQ(Exchange(expected, 3000), expected);
    EXPECT_EQ(received_, c.reply.bytes);
    EXPECT_LT(tookMs_, c.reply.delayMs + c.reply.pauseMs + 100);
  }
  EXPECT_EQ(slave_->Requests().size(), 3u);
}

// An exception answer is complete at 5 bytes, whatever length was expected,
// once offset 1 shows bit 7; any other short answer waits out the deadline.
TEST_F(TimedExchangeTest, ExceptionAnswerEndsTheWaitAtFiveBytes) {
  struct Case {
    const char* what;
    Reply reply;
    int64_t expected;
  };
  const Case cases[] = {
      {"at once, 9 expected", {kException}, 9},
      {"at once, 255 expected", {kException}, 255},
      {"its first byte alone, then the rest 30 ms later", {kException, 0, 1, 30}, 9},
      {"two bytes, then the rest 30 ms later", {kException, 0, 2, 30}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave_->QueueReply(c.reply);
    EXPECT_EQ(Exchange(c.expected, 3000), 5);
    EXPECT_EQ(received_, kException);
    EXPECT_LT(tookMs_, c.reply.pauseMs + 100);
  }
}

TEST_F(TimedExchangeTest, ShortAnswerWithoutTheExceptionFlagWaitsOutTheDeadline) {
  const std::vector<uint8_t> five = {0x01, 0x03, 0x02, 0x00, 0x2A};
  slave_->QueueReply({five});
  EXPECT_EQ(Exchange(9, 250), 5);
  EXPECT_EQ(received_, five);
  ExpectWaitedOut(250);
  EXPECT_LT(tookMs_, 250 + 200);
}

// With no length to end it, the flag at offset 1 does not end the wait either.
TEST_F(TimedExchangeTest, ExceptionAnswerWithoutExpectedLengthWaitsOutTheDeadline) {
  slave_->QueueReply({kException});
  EXPECT_EQ(Exchange(0, 200), 5);
  ExpectWaitedOut(200);
}

// Bytes that come after the deadline are left on the line, also when the
// answer was still short of its length.
TEST_F(TimedExchangeTest, ByteAfterTheDeadlineIsNotTaken) {
  for (size_t sentFirst : {3, 8}) {
    SCOPED_TRACE(sentFirst);
    slave_->QueueReply({kAnswer9, 0, sentFirst, 250});
    EXPECT_EQ(Exchange(9, 100), static_cast<int64_t>(sentFirst));
    EXPECT_EQ(received_, std::vector<uint8_t>(kAnswer9.begin(), kAnswer9.begin() + sentFirst));
    ExpectWaitedOut(100);
    EXPECT_LT(tookMs_, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SerialBytesWaiting(PortHandle), static_cast<int64_t>(9 - sentFirst));
  }
}

// The exchange may sleep through the wire time of what it still expects,
// but a rest that comes sooner than its wire time (a pseudo-terminal has no
// line rate) and before the deadline is still taken before the deadline.
TEST_F(TimedExchangeTest, RestFasterThanItsWireTimeIsTakenBeforeTheDeadline) {
  // 252 bytes at 9600 baud take 263 ms on a real line.
  const std::vector<uint8_t> long255 = Counting(255);
  slave_->QueueReply({long255, 0, 3, 40});
  EXPECT_EQ(Exchange(255, 150), 255);
  EXPECT_EQ(received_, long255);
  EXPECT_LT(tookMs_, 150);
}

TEST_F(TimedExchangeTest, SilentSlaveGivesZeroAtTheDeadline) {
  slave_->QueueSilence();
  EXPECT_EQ(Exchange(9, 150), 0);
  ExpectWaitedOut(150);
  EXPECT_LT(tookMs_, 150 + 200);
}

TEST_F(TimedExchangeTest, BytesBeyondTheExpectedLengthInTheSameReadAreTaken) {
  const std::vector<uint8_t> ten = Counting(10);
  slave_->QueueReply({ten});
  EXPECT_EQ(Exchange(8, 3000), 10);
  EXPECT_EQ(received_, ten);
}

TEST_F(TimedExchangeTest, NoExpectedLengthRunsToTheDeadline) {
  for (int64_t expected : {0, -1}) {
    SCOPED_TRACE(expected);
    slave_->QueueReply({kAnswer9});
    EXPECT_EQ(Exchange(expected, 200), 9);
    EXPECT_EQ(received_, kAnswer9);
    ExpectWaitedOut(200);
  }
}

TEST_F(TimedExchangeTest, FullBufferEndsTheWait) {
  const std::vector<uint8_t> flood = Counting(size_t(kRxCapacity) + 87);
  for (int64_t expected : {int64_t{0}, int64_t(flood.size())}) {
    SCOPED_TRACE(expected);
    slave_->QueueReply({flood});
    EXPECT_EQ(Exchange(expected, 3000), kRxCapacity);
    EXPECT_EQ(received_, std::vector<uint8_t>(flood.begin(), flood.begin() + kRxCapacity));
    EXPECT_LT(tookMs_, 1500);
  }
}

// More bytes waiting than room left must not be read past the capacity.
TEST_F(TimedExchangeTest, ReadPastCapacityOverrunsTheBuffer) {
  constexpr int64_t kCapacity = 16;
  std::vector<uint8_t> buffer(kCapacity + 16, 0xEE);
  slave_->QueueReply({Counting(24)});
  EXPECT_EQ(TimedExchange(OpenPortLine(), kRequest.data(), 8, 0, buffer.data(), kCapacity, 3000),
            kCapacity);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + kCapacity), Counting(16));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kCapacity, buffer.end()),
            std::vector<uint8_t>(16, 0xEE));
}

// No silence ends a frame: the pause between the pieces is far longer than a
// character time.
TEST_F(TimedExchangeTest, AnswerSplitByAPauseIsCollectedWhole) {
  slave_->QueueReply({kAnswer9, 0, 3, 80});
  EXPECT_EQ(Exchange(9, 1000), 9);
  EXPECT_EQ(received_, kAnswer9);
}

// While it lives, the calling thread stalls once, afterMs from now, for forMs:
// its signal handler sleeps as long, as a process that a busy machine leaves
// waiting for a processor would.
class ReaderStall {
 public:
  ReaderStall(int64_t afterMs, int64_t forMs) : reader_(pthread_self()) {
    stallMs = forMs;
    struct sigaction action {};
    action.sa_handler = Stall;
    sigaction(SIGUSR2, &action, &saved_);
    stopper_ = std::thread([this, afterMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      pthread_kill(reader_, SIGUSR2);
    });
  }
  ~ReaderStall() {
    stopper_.join();
    sigaction(SIGUSR2, &saved_, nullptr);
  }
  ReaderStall(const ReaderStall&) = delete;
  ReaderStall& operator=(const ReaderStall&) = delete;

 private:
  static void Stall(int) {
    const timespec stall{static_cast<time_t>(stallMs / 1000), (stallMs % 1000) * 1000000L};
    nanosleep(&stall, nullptr);
  }
  static inline volatile sig_atomic_t stallMs = 0;
  pthread_t reader_;
  struct sigaction saved_ {};
  std::thread stopper_;
};

// A reader stalled while it sleeps through the answer's wire time comes back
// after its deadline: the rest of an answer begun in time came meanwhile and
// is taken, not left on the line as if it had never come. 60 bytes at 9600
// baud: after the first two the exchange sleeps through 57 characters
// (59 ms); the rest comes 10 ms after them, and the reader is stalled at
// 20 ms for 150 ms, past its deadline of 100 ms.
TEST_F(TimedExchangeTest, AReaderStalledPastItsDeadlineTakesTheAnswerThatCameInTime) {
  const std::vector<uint8_t> answer = Counting(60);
  slave_->QueueReply({answer, 0, 2, 10});
  ReaderStall stall(20, 150);
  EXPECT_EQ(Exchange(60, 100), 60);
  EXPECT_EQ(received_, answer);
}

// ---------------------------------------------------------------------------
// An adapter that echoes the request

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With the echo option the request's own bytes are taken first, exactly so
// many, and the answer is collected after them within the same deadline,
// which counts from the end of the write. An echo that differs ends the
// wait at once; one that is cut short or missing, at the deadline.
TEST_F(TimedExchangeTest, EchoOfTheRequestIsTakenFirstThenTheAnswerWithinTheSameDeadline) {
  constexpr int64_t kDeadlineMs = 300;
  std::vector<uint8_t> altered = kRequest;
  altered[3] ^= 0x10;
  const std::vector<uint8_t> cut(kRequest.begin(), kRequest.end() - 1);
  struct Case {
    const char* what;
    std::optional<Reply> reply; /* nullopt: silence */
    int64_t result;
    std::vector<uint8_t> received;
    bool waitsOut; /* to the deadline, else well before it */
  } cases[] = {
      {"echo and answer in one piece", Reply{Joined(kRequest, kAnswer9)}, 9, kAnswer9, false},
      {"echo, a pause, the answer", Reply{Joined(kRequest, kAnswer9), 0, 8, 80}, 9, kAnswer9,
       false},
      {"echo, then the answer past the deadline",
       Reply{Joined(kRequest, kAnswer9), 0, 8, 500},
       0,
       {},
       true},
      {"echo altered", Reply{Joined(altered, kAnswer9)}, kExchangeBadEcho, {}, false},
      {"the answer without an echo", Reply{kAnswer9}, kExchangeBadEcho, {}, false},
      {"echo cut short", Reply{cut}, kExchangeBadEcho, {}, true},
      {"silence", std::nullopt, kExchangeBadEcho, {}, true},
  };
  OpenPortSkipsEcho = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reply) {
      slave_->QueueReply(*c.reply);
    } else {
      slave_->QueueSilence();
    }
    EXPECT_EQ(Exchange(9, kDeadlineMs), c.result);
    EXPECT_EQ(received_, c.received);
    if (c.waitsOut) {
      ExpectWaitedOut(kDeadlineMs);
    } else {
      EXPECT_LT(tookMs_, kDeadlineMs / 2);
    }
    // What came late is stale input to the next exchange.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.waitsOut ? 300 : 0));
  }
}

// ---------------------------------------------------------------------------
// Stale input

TEST_F(TimedExchangeTest, LineNoiseBeforeTheRequestIsDiscarded) {
  slave_->SendNow({0xAA, 0x55, 0x00, 0xFF});
  slave_->QueueReply({kAnswer9});
  EXPECT_EQ(Exchange(9, 1000), 9);
  EXPECT_EQ(received_, kAnswer9);
}

TEST_F(TimedExchangeTest, LateAnswerToTheLastRequestIsDiscarded) {
  const std::vector<uint8_t> late = Counting(9);
  slave_->QueueReply({late, 150});
  EXPECT_EQ(Exchange(9, 50), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(SerialBytesWaiting(PortHandle), 9);

  slave_->QueueReply({kAnswer9});
  EXPECT_EQ(Exchange(9, 1000), 9);
  EXPECT_EQ(received_, kAnswer9);
}

// After a transaction without a whole answer the next request waits until
// the line has been quiet for half the timeout, so that a late answer is
// dropped before it, never taken for its own; what was dropped is kept.
TEST_F(TimedExchangeTest, AfterAFailureTheRequestWaitsForAQuietLineAndKeepsWhatItDropped) {
  const std::vector<uint8_t> late = Counting(9);
  const Clock::time_point start = Clock::now();
  slave_->QueueReply({late, 260});
  EXPECT_EQ(Exchange(9, 200), 0);
  slave_->QueueReply({kAnswer9});
  // The late bytes come 260 ms after the request, some 60 ms after the
  // failure, within the 150 ms of quiet it asks; then 150 ms of quiet again.
  // A loaded machine only makes it later.
  EXPECT_EQ(Exchange(9, 300), 9);
  EXPECT_EQ(received_, kAnswer9);
  EXPECT_EQ(LastDiscarded, late);
  EXPECT_GE(writeStart - start, std::chrono::milliseconds(400));
}

// After a whole answer the next request goes at once; bytes that followed
// the answer are dropped before it and kept.
TEST_F(TimedExchangeTest, AfterAWholeAnswerTheRequestGoesAtOnceAndKeepsWhatFollowedIt) {
  slave_->QueueReply({kAnswer9});
  EXPECT_EQ(Exchange(9, 1000), 9);
  const std::vector<uint8_t> trailing = {0xAA, 0xBB};
  slave_->SendNow(trailing);
  slave_->QueueReply({kAnswer9});
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Exchange(9, 1000), 9);
  EXPECT_EQ(received_, kAnswer9);
  EXPECT_EQ(LastDiscarded, trailing);
  EXPECT_LT(writeStart - start, std::chrono::milliseconds(20));
}

// A device that sends without pause would keep a drain that reads until
// nothing waits going for ever. A pty's reader outpaces any writer, so here
// the port hands out one line per read (canonical mode) and the device sends
// nothing but line ends: each read takes one byte, the queue never empties,
// and only the drain's bound in time ends it. The stream stops by itself
// after 3 s, so that a drain without a bound fails here instead of hanging.
TEST_F(TimedExchangeTest, DiscardInputReturnsOnALineThatNeverFallsSilent) {
  termios raw;
  ASSERT_EQ(tcgetattr(PortHandle, &raw), 0);
  termios lineByLine = raw;
  lineByLine.c_lflag |= ICANON;
  ASSERT_EQ(tcsetattr(PortHandle, TCSANOW, &lineByLine), 0);
  slave_->StartStreaming('\n');
  std::atomic<bool> drained = false;
  std::thread stopper([&] {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    while (!drained && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slave_->StopStreaming();
  });
  WaitForInput();
  const Clock::time_point start = Clock::now();
  DiscardInput(PortHandle);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  drained = true;
  stopper.join();
  EXPECT_LT(tookMs, 1000);
  ASSERT_EQ(tcsetattr(PortHandle, TCSANOW, &raw), 0);

  // The exchange on such a line ends by the full buffer.
  slave_->StartStreaming(0x55);
  WaitForInput();
  EXPECT_EQ(Exchange(0, 300), kRxCapacity);
  EXPECT_LT(tookMs_, 300 + 200);
  slave_->StopStreaming();
}

// ---------------------------------------------------------------------------
// A device that vanishes mid-exchange

// The hang-up ends the wait at once, with no wake-ups until the deadline on
// a descriptor that reports it on every poll; the next exchange finds the
// port gone before it waits at all.
TEST_F(TimedExchangeTest, VanishedDeviceEndsTheExchangeAtTheHangUpAndAnotherOpens) {
  constexpr int64_t kDeadlineMs = 2000;
  constexpr int64_t kHangUpMs = 60;
  for (size_t sentFirst : {0, 3}) {
    SCOPED_TRACE(sentFirst);
    if (sentFirst > 0) {
      slave_->QueueReply({std::vector<uint8_t>(kAnswer9.begin(), kAnswer9.begin() + sentFirst)});
    } else {
      slave_->QueueSilence();
    }
    slave_->CloseFarEndAfter(kHangUpMs);
    const int64_t cpuBefore = ThreadCpuMicroseconds();
    EXPECT_EQ(Exchange(9, kDeadlineMs), static_cast<int64_t>(sentFirst));
    const int64_t cpuUs = ThreadCpuMicroseconds() - cpuBefore;
    EXPECT_EQ(received_, std::vector<uint8_t>(kAnswer9.begin(), kAnswer9.begin() + sentFirst));
    EXPECT_TRUE(SerialPortGone(PortHandle));
    EXPECT_GE(tookMs_, kHangUpMs - 5);
    EXPECT_LT(tookMs_, kHangUpMs + 200);
    EXPECT_LT(cpuUs, kDeadlineMs * 1000 / 1000);  // a tenth of 1 % of the deadline
    EXPECT_EQ(Exchange(9, kDeadlineMs), kExchangeShortWrite);
    EXPECT_LT(tookMs_, 100);

    SerialClose(PortHandle);
    PortHandle = kNoPort;
    slave_ = std::make_unique<PtySlave>();
    ASSERT_TRUE(slave_->Ok());
    OpenOn(*slave_);
    EXPECT_FALSE(SerialPortGone(PortHandle));
    slave_->QueueReply({kAnswer9});
    EXPECT_EQ(Exchange(9, 1000), 9);
    EXPECT_EQ(received_, kAnswer9);
  }
}

// ---------------------------------------------------------------------------
// The request's own wire time

// On a device with a serial driver the answer's time starts when the
// request's last bit has left the line, not when the driver took it. A
// pseudo-terminal has no line rate, so here the driver double makes the
// device one with a driver, and the slave answers 100 ms after the moment
// the request's last byte would have reached it: a write of 123 registers
// (255 bytes) takes 2.1 s at 1200 baud, far beyond the 800 ms timeout.
TEST(RequestWireTime, AnswerAfterTheLastBitIsTakenAtEveryRate) {
  std::vector<uint16_t> values(123);
  std::vector<uint8_t> request(kTxFrameSize);
  request.resize(size_t(BuildWriteMultipleRequest(request.data(), 1, 0, values.data(), 123)));
  ASSERT_EQ(request.size(), 255u);
  const std::vector<uint8_t> answer = WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x7B});
  constexpr int64_t kTurnaroundMs = 100;
  constexpr int64_t kTimeoutMs = 800;
  for (const LineOption& rate : kBaudOptions) {
    SCOPED_TRACE(rate.code);
    DriverDouble driver;
    PtySlave slave;
    ASSERT_TRUE(slave.Ok());
    ResetLinkSettings();
    PortHandle = SerialOpen(slave.Path(), rate.code, 0, 8, 1.0f, 0, 4096, 4096);
    ASSERT_NE(PortHandle, kNoPort);
    DiscardInput(PortHandle);
    const int64_t wireMs = WireTimeMicros(255, rate.code, 8, 0, 1.0f) / 1000;
    slave.QueueReply({answer, wireMs + kTurnaroundMs});
    std::vector<uint8_t> response(kRxCapacity);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(TimedExchange(OpenPortLine(), request.data(), 255, 8, response.data(), kRxCapacity,
                            kTimeoutMs),
              8);
    // The write itself lasted the wire time; the round trip shown counts
    // from its end. A busy machine may wake the writer late, which leaves
    // the round trip short by as much: a round trip counted from the write's
    // start would be a wire time too long, one counted from a second wire
    // time after it a wire time too short.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(wireMs + kTurnaroundMs));
    EXPECT_GE(LastRoundTripMicros, kTurnaroundMs / 2 * 1000);
    EXPECT_LT(LastRoundTripMicros, (kTurnaroundMs + 150) * 1000);
    SerialClose(PortHandle);
    PortHandle = kNoPort;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Answers whose end their shape tells

class EndedExchangeTest : public TimedExchangeTest {
 protected:
  int64_t Ended(const AnswerEnd& shape, int64_t deadlineMs) {
    const Clock::time_point start = Clock::now();
    const int64_t result =
        EndedExchange(OpenPortLine(), kRequest.data(), static_cast<int64_t>(kRequest.size()), shape,
                      response_.data(), kRxCapacity, deadlineMs);
    tookMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    received_.assign(response_.begin(), response_.begin() + std::max<int64_t>(result, 0));
    return result;
  }
};

// A byte count at offset 2 gives the length: 5 + count.
int64_t CountAtOffset2(const uint8_t* bytes, int64_t n) {
  return n < 3 ? 0 : 5 + bytes[2];
}

TEST_F(EndedExchangeTest, LengthFromTheHeaderEndsTheWaitAtOnce) {
  const std::vector<uint8_t> answer = {0x01, 0x11, 0x03, 0x2A, 0xFF, 0x41, 0x00, 0x00};
  slave_->QueueReply(Reply{answer, 0, 2, 20});
  EXPECT_EQ(Ended(AnswerEnd{.lengthOf = CountAtOffset2}, 3000), 8);
  EXPECT_EQ(received_, answer);
  EXPECT_LT(tookMs_, 500);
  // An exception ends at 5 bytes, whatever its header would say.
  slave_->QueueReply(Reply{kException});
  EXPECT_EQ(Ended(AnswerEnd{.lengthOf = CountAtOffset2}, 3000), 5);
  EXPECT_LT(tookMs_, 500);
}

TEST_F(EndedExchangeTest, NoFirstByteByItsWaitEndsTheTurnBeforeTheDeadline) {
  slave_->QueueSilence();
  EXPECT_EQ(Ended(AnswerEnd{.expectedLength = 9, .firstByteMs = 50}, 3000), 0);
  EXPECT_GE(tookMs_, 50);
  EXPECT_LT(tookMs_, 1000);
  // A first byte in time has the rest until the deadline.
  slave_->QueueReply(Reply{kAnswer9, 20, 3, 150});
  EXPECT_EQ(Ended(AnswerEnd{.expectedLength = 9, .firstByteMs = 50}, 3000), 9);
}

TEST_F(EndedExchangeTest, SilenceAfterTheFirstBytesEndsTheTurn) {
  const std::vector<uint8_t> garbage = {0x5B, 0x59, 0x5E};
  slave_->QueueReply(Reply{garbage});
  EXPECT_EQ(Ended(AnswerEnd{.expectedLength = 9, .silenceMicros = 20000}, 3000), 3);
  EXPECT_EQ(received_, garbage);
  EXPECT_LT(tookMs_, 1000);
  // A pause shorter than the silence keeps the answer whole.
  slave_->QueueReply(Reply{kAnswer9, 0, 4, 5});
  EXPECT_EQ(Ended(AnswerEnd{.expectedLength = 9, .silenceMicros = 100000}, 3000), 9);
}

// A pause ends only bytes that cannot begin the request's answer: another
// slave's, another function's. The answer itself, or its exception, is
// taken whole however long the pauses between its pieces, as a USB adapter,
// or a busy machine's driver, may hand it over in pieces.
TEST_F(EndedExchangeTest, APauseEndsOtherBytesButNeverCutsTheRequestsAnswer) {
  const std::vector<uint8_t> otherSlave = {0x05, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x00, 0x7B, 0xE1};
  const std::vector<uint8_t> otherFunction = {0x01, 0x04, 0x04, 0x00, 0x2A, 0x01, 0x00, 0x7A, 0x56};
  constexpr int64_t kPauseMs = 100;
  const struct {
    const char* what;
    Reply reply;
    size_t taken;
  } cases[] = {
      {"the answer, its id first", {kAnswer9, 0, 1, kPauseMs}, 9},
      {"the answer, its id and function first", {kAnswer9, 0, 2, kPauseMs}, 9},
      {"the answer, all but its last byte first", {kAnswer9, 0, 8, kPauseMs}, 9},
      {"the exception, its id first", {kException, 0, 1, kPauseMs}, 5},
      {"another slave's answer", {otherSlave, 0, 1, kPauseMs}, 1},
      {"another function's answer", {otherFunction, 0, 2, kPauseMs}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slave_->QueueReply(c.reply);
    EXPECT_EQ(Ended(AnswerEnd{.expectedLength = 9, .silenceMicros = 2000, .quietMs = 0}, 3000),
              static_cast<int64_t>(c.taken));
    EXPECT_EQ(received_, std::vector<uint8_t>(c.reply.bytes.begin(),
                                              c.reply.bytes.begin() + static_cast<long>(c.taken)));
    if (c.taken < c.reply.bytes.size()) {
      EXPECT_LT(tookMs_, kPauseMs);
      // The rest is no part of the next case.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * kPauseMs));
      DiscardInput(PortHandle);
    }
  }
}
