// Faults on the line, each through the real exchange against a slave on a
// pseudo-terminal: every transaction gives the result its answer rules give
// for the bytes that arrive, returns within the deadline plus the write
// timeout, and the next transaction on the line works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The register the healthy slave holds at an address.
uint16_t Register(uint16_t address) {
  return uint16_t(0x1000 + address);
}

// A healthy slave: answers every well-formed request as the protocol says,
// and ignores anything else. Writes leave its registers as they are.
std::optional<Reply> Healthy(const Bytes& request) {
  return RegisterAnswer(request, Register);
}

// The transactions as the faults meet them: a read of registers 0 and 1, a
// write of 3 to register 1, a write of 10 and 258 from register 1, a masked
// write of register 1, a write of 5 to register 1 with a read of 0 and 1.
enum class Kind { Read, WriteSingle, WriteMulti, MaskWrite, ReadWrite };
const Bytes kReadAnswer = WithCrc({0x01, 0x03, 0x04, 0x10, 0x00, 0x10, 0x01});
const Bytes kSingleAnswer = WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x03});
const Bytes kMultiAnswer = WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02});
const std::vector<uint16_t> kOldValues = {7, 7};

// The exchange's deadline, unless a fault asks for another.
constexpr int64_t kDeadlineMs = 300;

// Length of the request of each, for its write timeout.
int64_t RequestLength(Kind kind) {
  switch (kind) {
    case Kind::WriteMulti:
      return 13;
    case Kind::MaskWrite:
      return 10;
    case Kind::ReadWrite:
      return 15;
    default:
      return 8;
  }
}

class LineFaults : public ::testing::Test {
 protected:
  void SetUp() override { StartSlave(); }
  void TearDown() override { CloseToolPort(); }

  // A new healthy slave on a new line, the tool's end open as OpenPort
  // leaves it, at kDeadlineMs and the default write timeout.
  void StartSlave() {
    CloseToolPort();
    slave_ = std::make_unique<PtySlave>();
    ASSERT_TRUE(slave_->Ok());
    slave_->SetResponder(Healthy);
    ASSERT_TRUE(OpenToolPort(slave_->Path(), kDeadlineMs));
  }

  // Give the port the timeouts in LinkSettings, as the tool does when they
  // change; a write timeout given stands in for theirs.
  static void ApplyTimeouts(int64_t writeConstant = LinkSettings.writeTotalConstant,
                            int64_t writeMultiplier = LinkSettings.writeTotalMultiplier) {
    SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                      LinkSettings.readTotalMultiplier, writeConstant, writeMultiplier);
  }

  // Run one transaction, timing it; values as the read left them.
  int Run(Kind kind) {
    values_ = kOldValues;
    const Clock::time_point start = Clock::now();
    int result = 0;
    switch (kind) {
      case Kind::Read:
        result = ReadRegisters(3, 0, 2, values_);
        break;
      case Kind::WriteSingle:
        result = WriteSingleRegister(1, 3);
        break;
      case Kind::WriteMulti:
        result = WriteMultipleRegisters(1, {10, 258}, 2);
        break;
      case Kind::MaskWrite:
        result = MaskWriteRegister(1, 0x00F2, 0x0025);
        break;
      case Kind::ReadWrite:
        result = ReadWriteRegisters(0, 2, 1, {5}, 1, values_);
        break;
    }
    tookMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return result;
  }

  // The deadline plus the write timeout of the request, and room for a
  // loaded machine.
  int64_t BoundMs(Kind kind) const {
    return LinkSettings.receiveTimeout + LinkSettings.writeTotalConstant +
           LinkSettings.writeTotalMultiplier * RequestLength(kind) + kSlackMs;
  }

  // A healthy read right after: the line is clean again.
  void ExpectNextReadWorks() {
    EXPECT_EQ(Run(Kind::Read), 2);
    EXPECT_EQ(values_, (std::vector<uint16_t>{Register(0), Register(1)}));
  }

  // Fill the line towards a slave that no longer reads, so that the next
  // write runs into its timeout.
  void FillLine() {
    slave_->StopReading();
    const Bytes flood(1 << 16, 0x55);
    ApplyTimeouts(0, 0);
    bool full = false;
    for (int round = 0; round < 100 && !full; ++round) {
      full = SerialWrite(PortHandle, flood.data(), int64_t(flood.size())) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(full ? 20 : 2));
      full = full && SerialWrite(PortHandle, flood.data(), 1) == 0;
    }
    ASSERT_TRUE(full);
    ApplyTimeouts();
  }

  // Take bytes off the line until it has been quiet for 50 ms: what a
  // stream left in the pty's buffers trickles in for a while after it stops.
  void WaitForQuietLine() {
    uint8_t scratch[512];
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    Clock::time_point lastByte = Clock::now();
    while (Clock::now() - lastByte < std::chrono::milliseconds(50) && Clock::now() < limit) {
      if (SerialRead(PortHandle, scratch, sizeof scratch) > 0) {
        lastByte = Clock::now();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // Let the slave read again and wait until it has swallowed the flood,
  // which ends as one unanswered piece after its quiet gap.
  void DrainLine() {
    const size_t before = slave_->Requests().size();
    slave_->ResumeReading();
    ASSERT_TRUE(slave_->WaitForRequests(before + 1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  static constexpr int64_t kSlackMs = 400;

  std::unique_ptr<PtySlave> slave_;
  std::vector<uint16_t> values_;
  int64_t tookMs_ = 0;
};

struct Fault {
  const char* what;
  Kind kind;
  std::function<void(PtySlave&)> inject; /* before the transaction */
  std::vector<int> results;              /* more than one where the pty's chunking decides */
  int64_t deadlineMs = kDeadlineMs;
  std::function<void()> end = nullptr; /* the fault over, before the next transaction */
};

// The fault of a slave that gives this reply to the transaction.
std::function<void(PtySlave&)> Replying(Reply reply) {
  return [reply](PtySlave& s) { s.QueueReply(reply); };
}

TEST_F(LineFaults, EachGivesItsResultInTimeAndTheNextTransactionWorks) {
  const Bytes noise = {0xFF, 0x00, 0x55};
  Bytes flood(600);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = uint8_t(i * 37 + 11);
  const Fault faults[] = {
      // Noise.
      {"noise before the request is dropped",
       Kind::Read,
       [&](PtySlave& s) { s.SendNow(noise); },
       {2}},
      {"noise glued before the echo",
       Kind::WriteSingle,
       Replying({Joined(noise, kSingleAnswer)}),
       {WriteSingleCrcError}},
      {"noise glued before the answer",
       Kind::WriteMulti,
       Replying({Joined(noise, kMultiAnswer)}),
       {WriteMultiCrcError}},
      // Floods of more than the 513 bytes RxFrame holds.
      {"600 bytes for an echo", Kind::WriteSingle, Replying({flood}), {WriteSingleCrcError}},
      {"600 bytes for a read", Kind::Read, Replying({flood}), {ReadBadLength, ReadCrcError}},
      {"a stream that never stops",
       Kind::WriteMulti,
       [&](PtySlave& s) {
         s.QueueSilence();
         s.StartStreaming(0x55);
       },
       {WriteMultiCrcError},
       kDeadlineMs,
       [&] {
         slave_->StopStreaming();
         WaitForQuietLine();
       }},
      // Slow and late answers.
      {"one byte every 30 ms, in time", Kind::Read, Replying({kReadAnswer, 0, 0, 0, 30}), {2}, 800},
      {"one byte every 30 ms, cut by the deadline",
       Kind::Read,
       Replying({kReadAnswer, 0, 0, 0, 30}),
       {ReadBadLength},
       200},
      {"an answer after the deadline",
       Kind::WriteSingle,
       Replying({kSingleAnswer, 400}),
       {WriteSingleTooShort}},
      // Answers to someone else.
      {"an answer from slave 2",
       Kind::Read,
       Replying({WithCrc({0x02, 0x03, 0x04, 0x10, 0x00, 0x10, 0x01})}),
       {ReadOtherSlave}},
      {"an echo from slave 2",
       Kind::WriteSingle,
       Replying({WithCrc({0x02, 0x06, 0x00, 0x01, 0x00, 0x03})}),
       {WriteSingleOtherSlave}},
      {"a read answered as function 04",
       Kind::Read,
       Replying({WithCrc({0x01, 0x04, 0x04, 0x10, 0x00, 0x10, 0x01})}),
       {ReadOtherFunction}},
      {"a multiple write answered as function 06",
       Kind::WriteMulti,
       Replying({WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x02})}),
       {WriteMultiOtherFunction}},
      // Exception answers.
      {"exception 02 to a read",
       Kind::Read,
       Replying({WithCrc({0x01, 0x83, 0x02})}),
       {ReadExceptionBase - 2}},
      {"exception 04 to a single write",
       Kind::WriteSingle,
       Replying({WithCrc({0x01, 0x86, 0x04})}),
       {WriteSingleExceptionBase - 4}},
      {"exception 03 to a multiple write",
       Kind::WriteMulti,
       Replying({WithCrc({0x01, 0x90, 0x03})}),
       {WriteMultiExceptionBase - 3}},
      // A slave that stops reading: the write runs into its timeout.
      {"a slave that never reads",
       Kind::WriteMulti,
       [&](PtySlave&) { FillLine(); },
       {RequestNotSent},
       kDeadlineMs,
       [&] { DrainLine(); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    LinkSettings.receiveTimeout = fault.deadlineMs;
    ApplyTimeouts();
    fault.inject(*slave_);
    if (HasFatalFailure()) return;
    const int result = Run(fault.kind);
    EXPECT_NE(std::find(fault.results.begin(), fault.results.end(), result), fault.results.end())
        << "result " << result;
    EXPECT_LE(tookMs_, BoundMs(fault.kind));
    if (result < 0) {
      EXPECT_EQ(values_, kOldValues);
    }

    if (fault.end) fault.end();
    // Late bytes still on their way are waited out, then dropped by the next request.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    LinkSettings.receiveTimeout = kDeadlineMs;
    ExpectNextReadWorks();
  }
}

// A write the line does not take within its timeout fails as not sent, with
// the reason in German and the part that did go out.
TEST_F(LineFaults, AWriteThatIsNotTakenIsARequestNotSent) {
  FillLine();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Run(Kind::WriteMulti), RequestNotSent);
  EXPECT_LT(LastSentBytes, TxLength);
  EXPECT_EQ(ResultText(RequestNotSent),
            "Anfrage nicht gesendet: Zeitüberschreitung, das Gerät nimmt keine Daten an "
            "(ETIMEDOUT).");
  DrainLine();
  ExpectNextReadWorks();
}

TEST_F(LineFaults, AnAnswerAfterTheDeadlineIsDroppedByTheNextRequest) {
  // A late answer with values of its own, waiting when the next read goes out.
  const Bytes late = WithCrc({0x01, 0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF});
  slave_->QueueReply({late, kDeadlineMs + 50});
  EXPECT_EQ(Run(Kind::Read), ReadTooShort);
  EXPECT_EQ(values_, kOldValues);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  while (SerialBytesWaiting(PortHandle) < int64_t(late.size()) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(SerialBytesWaiting(PortHandle), int64_t(late.size()));
  ExpectNextReadWorks();
}

TEST_F(LineFaults, ASlaveThatVanishesMidAnswer) {
  // Three bytes of the answer, then the device is gone: the transaction
  // fails with its family's code for it at the hang-up, not at the deadline.
  slave_->QueueReply({kReadAnswer, 0, 3, 1000});
  slave_->CloseFarEndAfter(60);
  EXPECT_EQ(Run(Kind::Read), ReadPortGone);
  EXPECT_LT(tookMs_, 60 + kSlackMs);
  EXPECT_EQ(values_, kOldValues);
  EXPECT_EQ(RxLength, 3);  // what came before it went
  // The port left open on a dead line: every transaction fails so at once.
  const std::pair<Kind, int> next[] = {{Kind::Read, ReadPortGone},
                                       {Kind::WriteSingle, WriteSinglePortGone},
                                       {Kind::WriteMulti, WriteMultiPortGone},
                                       {Kind::MaskWrite, MaskWritePortGone},
                                       {Kind::ReadWrite, ReadWritePortGone}};
  for (const auto& [kind, code] : next) {
    EXPECT_EQ(Run(kind), code);
    EXPECT_LT(tookMs_, kSlackMs);
    EXPECT_TRUE(MeansPortGone(code));
  }
  // The device back (a new one): the next transaction works.
  StartSlave();
  ExpectNextReadWorks();
}

}  // namespace
