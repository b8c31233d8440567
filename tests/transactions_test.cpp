// The three transactions against a scripted slave on a pseudo-terminal: each
// result code reached by the answer that should reach it.
#include "modbus/transactions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "modbus/frame.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/pty_slave.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithCrc(Bytes frame) {
  uint16_t crc = Crc16(frame.data(), static_cast<int64_t>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

Bytes BadCrc(Bytes frame) {
  frame.back() ^= 0x01;
  return frame;
}

// The values the caller holds before a transaction; kept on every failure.
const std::vector<uint16_t> kOldValues = {7, 7, 7, 7, 7};

class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(slave_.Ok());
    ResetLinkSettings();
    // Answers shorter than expected, other than exceptions, wait this out.
    LinkSettings.receiveTimeout = 150;
    PortHandle = SerialOpen(slave_.Path(), 9600, 0, 8, 1.0f, 0, 4096, 4096);
    ASSERT_NE(PortHandle, kNoPort) << slave_.Path();
    SerialSetTimeouts(PortHandle, 30, LinkSettings.receiveTimeout, 10, 200, 10);
  }

  void TearDown() override {
    if (PortHandle != kNoPort) SerialClose(PortHandle);
    PortHandle = kNoPort;
  }

  // Answer the next request with bytes, all at once.
  void Answer(const Bytes& bytes) { slave_.QueueReply(Reply{bytes}); }

  PtySlave slave_;
};

struct AnswerCase {
  const char* what;
  Bytes answer;
  int code;
};

// ---------------------------------------------------------------------------
// ReadRegisters

TEST_F(Transactions, ReadAnswers) {
  // A read of 2 registers from slave 1; normal answers are 9 bytes.
  const AnswerCase cases[] = {
      // Success.
      {"normal answer", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}), 2},
      {"other slave id and function code", WithCrc({0x09, 0x04, 0x04, 0x12, 0x34, 0xAB, 0xCD}), 2},
      {"exception flag on a 9-byte answer is not looked at",
       WithCrc({0x01, 0x83, 0x04, 0x12, 0x34, 0xAB, 0xCD}), 2},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x03, 0x04, 0x12}, -20},
      // Exception answers.
      {"exception 02", {0x01, 0x83, 0x02, 0xC0, 0xF1}, -258},
      {"exception 00", WithCrc({0x01, 0x83, 0x00}), -256},
      {"exception FF", WithCrc({0x01, 0x83, 0xFF}), -511},
      {"exception with a bad CRC", {0x01, 0x83, 0x02, 0xC0, 0xF2}, -21},
      // Wrong length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x03, 0x02}), -22},
      {"one register short", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34}), -22},
      {"an extra byte after the answer",
       [] {
         Bytes b = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
         b.push_back(0x00);
         return b;
       }(),
       -22},
      // Bad CRC.
      {"last byte flipped", BadCrc(WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD})), -21},
      {"value byte flipped",
       [] {
         Bytes b = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
         b[4] ^= 0x40;
         return b;
       }(),
       -21},
      // Byte count.
      {"byte count 3", WithCrc({0x01, 0x03, 0x03, 0x12, 0x34, 0xAB, 0xCD}), -23},
      {"byte count 0", WithCrc({0x01, 0x03, 0x00, 0x12, 0x34, 0xAB, 0xCD}), -23},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    std::vector<uint16_t> values = kOldValues;
    EXPECT_EQ(ReadRegisters(3, 0, 2, values), c.code) << c.what;
    if (c.code > 0) {
      EXPECT_EQ(values, (std::vector<uint16_t>{0x1234, 0xABCD})) << c.what;
    } else {
      EXPECT_EQ(values, kOldValues) << c.what;
    }
  }
}

TEST_F(Transactions, ReadSendsTheRequestWithTheCurrentSlaveId) {
  LinkSettings.slaveId = 17;
  Answer(WithCrc({0x11, 0x04, 0x06, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF}));
  std::vector<uint16_t> values = kOldValues;
  ASSERT_EQ(ReadRegisters(4, 0x1234, 3, values), 3);
  EXPECT_EQ(values, (std::vector<uint16_t>{1, 2, 0xFFFF}));
  const Bytes request = WithCrc({0x11, 0x04, 0x12, 0x34, 0x00, 0x03});
  ASSERT_EQ(slave_.Requests().size(), 1u);
  EXPECT_EQ(slave_.Requests()[0], request);
  EXPECT_EQ(Bytes(TxFrame, TxFrame + 8), request);
}

TEST_F(Transactions, ReadOf125RegistersExpects255Bytes) {
  Bytes answer = {0x01, 0x03, 250};
  for (int i = 0; i < 125; ++i) {
    answer.push_back(static_cast<uint8_t>(i));
    answer.push_back(static_cast<uint8_t>(0xFF - i));
  }
  Answer(WithCrc(answer));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 65535, 125, values), 125);
  ASSERT_EQ(values.size(), 125u);
  EXPECT_EQ(values[0], 0x00FF);
  EXPECT_EQ(values[124], 0x7C83);
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x01, 0x03, 0xFF, 0xFF, 0x00, 0x7D}));
}

TEST_F(Transactions, ReadCountOutOfRangeSendsNothing) {
  for (uint16_t count : {0, 126, 65535}) {
    std::vector<uint16_t> values = kOldValues;
    EXPECT_EQ(ReadRegisters(3, 0, count, values), -10) << count;
    EXPECT_EQ(values, kOldValues);
  }
  // The next request is the first the slave sees.
  Answer(WithCrc({0x01, 0x03, 0x02, 0x00, 0x05}));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 9, 1, values), 1);
  ASSERT_EQ(slave_.Requests().size(), 1u);
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x01, 0x03, 0x00, 0x09, 0x00, 0x01}));
}

// ---------------------------------------------------------------------------
// WriteSingleRegister

TEST_F(Transactions, WriteSingleAnswers) {
  // A write of 0x0003 to register 1 at slave 1; the normal answer echoes it.
  const AnswerCase cases[] = {
      // Success: the echo is not compared.
      {"echo", {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}, 1},
      {"echo of another address, value and slave id", WithCrc({0x05, 0x06, 0x12, 0x34, 0x56, 0x78}),
       1},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x06, 0x00, 0x01}, -30},
      // Exception answers, at any length of 5 or more.
      {"exception 02", {0x01, 0x86, 0x02, 0xC3, 0xA1}, -514},
      {"8-byte answer with the exception flag", WithCrc({0x01, 0x86, 0x04, 0x00, 0x01, 0x00}),
       -516},
      {"exception FF", WithCrc({0x01, 0x86, 0xFF}), -767},
      // The CRC comes before the exception flag.
      {"exception with a bad CRC", {0x01, 0x86, 0x02, 0xC3, 0xA2}, -31},
      {"echo with a bad CRC", {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0C}, -31},
      // Valid frames of another length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x06, 0x00}), -32},
      {"7 bytes", WithCrc({0x01, 0x06, 0x00, 0x01, 0x00}), -32},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    EXPECT_EQ(WriteSingleRegister(1, 3), c.code) << c.what;
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0], (Bytes{0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}));
}

// ---------------------------------------------------------------------------
// WriteMultipleRegisters

TEST_F(Transactions, WriteMultipleAnswers) {
  // A write of 10 and 258 from register 1 at slave 1; the answer repeats
  // address and count.
  const AnswerCase cases[] = {
      // Success: address and count are not compared.
      {"normal answer", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02}), 2},
      {"another address and count", WithCrc({0x01, 0x10, 0x99, 0x99, 0x00, 0x7B}), 2},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x10, 0x00, 0x01}, -41},
      // Exception answers, at any length of 5 or more.
      {"exception 02", {0x01, 0x90, 0x02, 0xCD, 0xC1}, -770},
      {"8-byte answer with the exception flag", WithCrc({0x01, 0x90, 0x03, 0x00, 0x01, 0x00}),
       -771},
      // The CRC comes before the exception flag.
      {"exception with a bad CRC", {0x01, 0x90, 0x02, 0xCD, 0xC0}, -42},
      {"normal answer with a bad CRC", BadCrc(WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02})), -42},
      // Valid frames of another length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x10, 0x00}), -43},
      {"6 bytes", WithCrc({0x01, 0x10, 0x00, 0x01}), -43},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    EXPECT_EQ(WriteMultipleRegisters(1, {10, 258}, 2), c.code) << c.what;
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0],
            (Bytes{0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0x92, 0x30}));
}

TEST_F(Transactions, WriteMultipleSendsOnlyTheFirstCountValues) {
  Answer(WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01}));
  ASSERT_EQ(WriteMultipleRegisters(0, {0xABCD, 0x1111, 0x2222}, 1), 1);
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0xAB, 0xCD}));
}

TEST_F(Transactions, WriteMultipleOf123Registers) {
  std::vector<uint16_t> values(123, 0xFFFF);
  Answer(WithCrc({0x01, 0x10, 0xFF, 0xFF, 0x00, 0x7B}));
  ASSERT_EQ(WriteMultipleRegisters(65535, values, 123), 123);
  const Bytes request = slave_.Requests()[0];
  ASSERT_EQ(request.size(), 255u);
  EXPECT_EQ(request[6], 0xF6);
  EXPECT_TRUE(CrcMatches(request.data(), 255));
}

TEST_F(Transactions, WriteMultipleCountOutOfRangeSendsNothing) {
  const std::vector<uint16_t> many(200, 1);
  for (int count : {0, -1, 124, 200})
    EXPECT_EQ(WriteMultipleRegisters(0, many, count), -40) << count;
  Answer(WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01}));
  ASSERT_EQ(WriteMultipleRegisters(0, many, 1), 1);
  EXPECT_EQ(slave_.Requests().size(), 1u);
}

TEST_F(Transactions, WriteMultipleCountBeyondTheValuesIsRefusedUnsent) {
  // A count within 1..123 that the vector does not back would read past it.
  EXPECT_EQ(WriteMultipleRegisters(0, {1, 2}, 3), -40);
  EXPECT_EQ(WriteMultipleRegisters(0, {}, 1), -40);
  Answer(WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}));
  ASSERT_EQ(WriteMultipleRegisters(0, {1, 2}, 2), 2);
  EXPECT_EQ(slave_.Requests().size(), 1u);
}

// ---------------------------------------------------------------------------
// All three

TEST_F(Transactions, SilentSlaveIsAnswerTooShort) {
  slave_.QueueSilence();
  slave_.QueueSilence();
  slave_.QueueSilence();
  std::vector<uint16_t> values = kOldValues;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), -20);
  EXPECT_EQ(values, kOldValues);
  EXPECT_EQ(WriteSingleRegister(0, 0), -30);
  EXPECT_EQ(WriteMultipleRegisters(0, {0}, 1), -41);
  EXPECT_TRUE(slave_.WaitForRequests(3, 1000));
}

TEST_F(Transactions, NoPortIsAnswerTooShort) {
  SerialClose(PortHandle);
  PortHandle = kNoPort;
  std::vector<uint16_t> values = kOldValues;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), -20);
  EXPECT_EQ(values, kOldValues);
  EXPECT_EQ(WriteSingleRegister(0, 0), -30);
  EXPECT_EQ(WriteMultipleRegisters(0, {0}, 1), -41);
}

TEST_F(Transactions, ReceiveTimeoutIsReadAtEachCall) {
  // An answer later than the timeout is missed; with a longer timeout it is not.
  Bytes late = WithCrc({0x01, 0x06, 0x00, 0x00, 0x00, 0x00});
  slave_.QueueReply(Reply{late, 300});
  EXPECT_EQ(WriteSingleRegister(0, 0), -30);
  LinkSettings.receiveTimeout = 1000;
  slave_.QueueReply(Reply{late, 300});
  EXPECT_EQ(WriteSingleRegister(0, 0), 1);
}

// An exception answer ends the exchange at its 5 bytes, so it is reported at
// once instead of after the receive timeout, and judged as ever.
TEST_F(Transactions, ExceptionIsReportedWithoutWaitingOutTheTimeout) {
  LinkSettings.receiveTimeout = 3000;
  std::vector<uint16_t> values = kOldValues;
  struct Case {
    const char* what;
    Bytes answer;
    std::function<int()> run;
    int code;
  };
  const Case cases[] = {
      {"read of 2",
       {0x01, 0x83, 0x02, 0xC0, 0xF1},
       [&] { return ReadRegisters(3, 0, 2, values); },
       -258},
      {"read of 125",
       {0x01, 0x83, 0x02, 0xC0, 0xF1},
       [&] { return ReadRegisters(3, 0, 125, values); },
       -258},
      {"read, bad CRC",
       {0x01, 0x83, 0x02, 0xC0, 0xF2},
       [&] { return ReadRegisters(3, 0, 2, values); },
       -21},
      {"write single",
       {0x01, 0x86, 0x02, 0xC3, 0xA1},
       [] { return WriteSingleRegister(1, 3); },
       -514},
      {"write multiple",
       {0x01, 0x90, 0x02, 0xCD, 0xC1},
       [] {
         return WriteMultipleRegisters(1, {10, 258}, 2);
       },
       -770},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(), c.code) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.what;
  }
  EXPECT_EQ(values, kOldValues);
}

// Noise in the same burst as a normal answer makes it too long, as ever;
// noise after the answer is complete is not part of it and is dropped before
// the next request.
TEST_F(Transactions, NormalAnswerFollowedByNoiseIsJudgedAsBefore) {
  LinkSettings.receiveTimeout = 1000;
  const Bytes readAnswer = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
  Bytes readNoisy = readAnswer;
  readNoisy.insert(readNoisy.end(), {0x81, 0x83, 0xFF});
  const Bytes echo = {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B};
  Bytes echoNoisy = echo;
  echoNoisy.insert(echoNoisy.end(), {0x00, 0x86});
  std::vector<uint16_t> values = kOldValues;

  slave_.QueueReply(Reply{readNoisy});
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), -22);
  EXPECT_EQ(values, kOldValues);
  slave_.QueueReply(Reply{readNoisy, 0, readAnswer.size(), 30});
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x1234, 0xABCD}));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Answer(readAnswer);
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);

  Answer(echoNoisy);
  EXPECT_EQ(WriteSingleRegister(1, 3), -31);
  slave_.QueueReply(Reply{echoNoisy, 0, echo.size(), 30});
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Answer(echo);
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
}

TEST_F(Transactions, GarbageAnswersNeverSucceedOrOverrun) {
  // Up to and past the 513 bytes the answer buffer holds.
  std::mt19937 random(20240601);
  for (size_t length : {5u, 9u, 255u, 256u, 512u, 513u, 600u, 1200u}) {
    Bytes garbage(length);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    slave_.SetResponder([garbage](const Bytes&) { return Reply{garbage}; });
    std::vector<uint16_t> values = kOldValues;
    EXPECT_LT(ReadRegisters(3, 0, 125, values), 0) << length;
    EXPECT_LT(ReadRegisters(4, 0, 1, values), 0) << length;
    EXPECT_EQ(values, kOldValues);
    EXPECT_LT(WriteSingleRegister(0, 0), 0) << length;
    EXPECT_LT(WriteMultipleRegisters(0, {1, 2, 3}, 3), 0) << length;
  }
}

}  // namespace
