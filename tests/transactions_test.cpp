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
#include "modbus/result_text.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/transaction_line.h"

namespace {

// When the last request went out, noted by the transaction's hook.
std::chrono::steady_clock::time_point Sent;
void NoteSent(int64_t) {
  Sent = std::chrono::steady_clock::now();
}

// The values the caller holds before a transaction; kept on every failure.
const std::vector<uint16_t> kOldValues = {7, 7, 7, 7, 7};

using Transactions = TransactionLine;

// ---------------------------------------------------------------------------
// ReadRegisters

TEST_F(Transactions, ReadAnswers) {
  // A read of 2 registers from slave 1; normal answers are 9 bytes.
  const AnswerCase cases[] = {
      // Success.
      {"normal answer", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}), 2},
      // Another slave or another function, after the CRC and before the byte count.
      {"other slave id", WithCrc({0x02, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}), ReadOtherSlave},
      {"other slave id and function code", WithCrc({0x09, 0x04, 0x04, 0x12, 0x34, 0xAB, 0xCD}),
       ReadOtherSlave},
      {"answer for function 04", WithCrc({0x01, 0x04, 0x04, 0x12, 0x34, 0xAB, 0xCD}),
       ReadOtherFunction},
      {"other function and a bad byte count", WithCrc({0x01, 0x04, 0x03, 0x12, 0x34, 0xAB, 0xCD}),
       ReadOtherFunction},
      {"exception from another slave", WithCrc({0x02, 0x83, 0x02}), ReadOtherSlave},
      {"exception to function 04", WithCrc({0x01, 0x84, 0x02}), ReadOtherFunction},
      {"other slave id with a bad CRC", BadCrc(WithCrc({0x02, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD})),
       ReadCrcError},
      {"other slave id at another length", WithCrc({0x02, 0x03, 0x02, 0x12, 0x34}), ReadBadLength},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x03, 0x04, 0x12}, ReadTooShort},
      // Exception answers.
      {"exception 02", {0x01, 0x83, 0x02, 0xC0, 0xF1}, ReadExceptionBase - 2},
      {"exception 00", WithCrc({0x01, 0x83, 0x00}), ReadExceptionBase},
      {"exception FF", WithCrc({0x01, 0x83, 0xFF}), ReadExceptionBase - 0xFF},
      {"exception with a bad CRC", {0x01, 0x83, 0x02, 0xC0, 0xF2}, ReadCrcError},
      // The exception flag at every other length: the wrong length, never a
      // success, also at the length of the normal answer.
      {"flagged, 4 bytes", {0x01, 0x83, 0x02, 0xC0}, ReadTooShort},
      {"flagged, 6 bytes", WithCrc({0x01, 0x83, 0x02, 0x00}), ReadBadLength},
      {"flagged, 7 bytes", WithCrc({0x01, 0x83, 0x02, 0x00, 0x00}), ReadBadLength},
      {"flagged, 8 bytes", WithCrc({0x01, 0x83, 0x04, 0xDE, 0xAD, 0xBE}), ReadBadLength},
      {"flagged, 9 bytes: the normal length", WithCrc({0x01, 0x83, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}),
       ReadBadLength},
      {"flagged, 9 bytes with a bad CRC",
       BadCrc(WithCrc({0x01, 0x83, 0x04, 0xDE, 0xAD, 0xBE, 0xEF})), ReadBadLength},
      {"flagged, 10 bytes", WithCrc({0x01, 0x83, 0x04, 0xDE, 0xAD, 0xBE, 0xEF, 0x00}),
       ReadBadLength},
      // Wrong length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x03, 0x02}), ReadBadLength},
      {"one register short", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34}), ReadBadLength},
      {"an extra byte after the answer",
       [] {
         Bytes b = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
         b.push_back(0x00);
         return b;
       }(),
       ReadBadLength},
      // Bad CRC.
      {"last byte flipped", BadCrc(WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD})),
       ReadCrcError},
      {"value byte flipped",
       [] {
         Bytes b = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
         b[4] ^= 0x40;
         return b;
       }(),
       ReadCrcError},
      // Byte count.
      {"byte count 3", WithCrc({0x01, 0x03, 0x03, 0x12, 0x34, 0xAB, 0xCD}), ReadBadByteCount},
      {"byte count 0", WithCrc({0x01, 0x03, 0x00, 0x12, 0x34, 0xAB, 0xCD}), ReadBadByteCount},
      {"byte count 5", WithCrc({0x01, 0x03, 0x05, 0x12, 0x34, 0xAB, 0xCD}), ReadBadByteCount},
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
    EXPECT_EQ(ReadRegisters(3, 0, count, values), ReadBadCount) << count;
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
      // Success: the exact echo.
      {"echo", {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}, 1},
      // Another slave, another function or another echo.
      {"echo of another address, value and slave id", WithCrc({0x05, 0x06, 0x12, 0x34, 0x56, 0x78}),
       WriteSingleOtherSlave},
      {"answer for function 16", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x03}),
       WriteSingleOtherFunction},
      {"echo of another address", WithCrc({0x01, 0x06, 0x00, 0x02, 0x00, 0x03}),
       WriteSingleBadEcho},
      {"echo of another value", WithCrc({0x01, 0x06, 0x00, 0x01, 0x01, 0x03}), WriteSingleBadEcho},
      {"exception from another slave", WithCrc({0x02, 0x86, 0x02}), WriteSingleOtherSlave},
      {"exception to function 03", WithCrc({0x01, 0x83, 0x02}), WriteSingleOtherFunction},
      {"other slave id with a bad CRC", BadCrc(WithCrc({0x02, 0x06, 0x00, 0x01, 0x00, 0x03})),
       WriteSingleCrcError},
      {"7 bytes of another echo", WithCrc({0x01, 0x06, 0x00, 0x09, 0x00}), WriteSingleBadLength},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x06, 0x00, 0x01}, WriteSingleTooShort},
      // Exception answers, at any length of 5 or more.
      {"exception 02", {0x01, 0x86, 0x02, 0xC3, 0xA1}, WriteSingleExceptionBase - 2},
      {"exception FF", WithCrc({0x01, 0x86, 0xFF}), WriteSingleExceptionBase - 0xFF},
      // The exception flag at every other length: the wrong length, never a
      // success or an exception, also at the length of the normal answer.
      {"flagged, 4 bytes", {0x01, 0x86, 0x02, 0xC3}, WriteSingleTooShort},
      {"flagged, 6 bytes", WithCrc({0x01, 0x86, 0x02, 0x00}), WriteSingleBadLength},
      {"flagged, 7 bytes", WithCrc({0x01, 0x86, 0x02, 0x00, 0x01}), WriteSingleBadLength},
      {"flagged, 8 bytes: the normal length", WithCrc({0x01, 0x86, 0x00, 0x01, 0x00, 0x03}),
       WriteSingleBadLength},
      {"flagged, 9 bytes", WithCrc({0x01, 0x86, 0x00, 0x01, 0x00, 0x03, 0x00}),
       WriteSingleBadLength},
      // The CRC comes before the exception flag.
      {"exception with a bad CRC", {0x01, 0x86, 0x02, 0xC3, 0xA2}, WriteSingleCrcError},
      {"echo with a bad CRC",
       {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0C},
       WriteSingleCrcError},
      // Valid frames of another length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x06, 0x00}), WriteSingleBadLength},
      {"7 bytes", WithCrc({0x01, 0x06, 0x00, 0x01, 0x00}), WriteSingleBadLength},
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
      // Success: address and count repeated.
      {"normal answer", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02}), 2},
      // Another slave, another function, another address or count.
      {"another address and count", WithCrc({0x01, 0x10, 0x99, 0x99, 0x00, 0x7B}),
       WriteMultiBadEcho},
      {"another start address", WithCrc({0x01, 0x10, 0x00, 0x02, 0x00, 0x02}), WriteMultiBadEcho},
      {"another count", WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x03}), WriteMultiBadEcho},
      {"another slave id", WithCrc({0x03, 0x10, 0x00, 0x01, 0x00, 0x02}), WriteMultiOtherSlave},
      {"answer for function 06", WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x02}),
       WriteMultiOtherFunction},
      {"exception to function 03", WithCrc({0x01, 0x83, 0x02}), WriteMultiOtherFunction},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x10, 0x00, 0x01}, WriteMultiTooShort},
      // Exception answers, at any length of 5 or more.
      {"exception 02", {0x01, 0x90, 0x02, 0xCD, 0xC1}, WriteMultiExceptionBase - 2},
      // The exception flag at every other length: the wrong length.
      {"flagged, 6 bytes", WithCrc({0x01, 0x90, 0x02, 0x00}), WriteMultiBadLength},
      {"flagged, 7 bytes", WithCrc({0x01, 0x90, 0x02, 0x00, 0x01}), WriteMultiBadLength},
      {"flagged, 8 bytes: the normal length", WithCrc({0x01, 0x90, 0x00, 0x01, 0x00, 0x02}),
       WriteMultiBadLength},
      {"flagged, 9 bytes", WithCrc({0x01, 0x90, 0x00, 0x01, 0x00, 0x02, 0x00}),
       WriteMultiBadLength},
      // The CRC comes before the exception flag.
      {"exception with a bad CRC", {0x01, 0x90, 0x02, 0xCD, 0xC0}, WriteMultiCrcError},
      {"normal answer with a bad CRC", BadCrc(WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02})),
       WriteMultiCrcError},
      // Valid frames of another length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x10, 0x00}), WriteMultiBadLength},
      {"6 bytes", WithCrc({0x01, 0x10, 0x00, 0x01}), WriteMultiBadLength},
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
    EXPECT_EQ(WriteMultipleRegisters(0, many, count), WriteMultiBadCount) << count;
  Answer(WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01}));
  ASSERT_EQ(WriteMultipleRegisters(0, many, 1), 1);
  EXPECT_EQ(slave_.Requests().size(), 1u);
}

TEST_F(Transactions, WriteMultipleCountBeyondTheValuesIsRefusedUnsent) {
  // A count within 1..123 that the vector does not back would read past it.
  EXPECT_EQ(WriteMultipleRegisters(0, {1, 2}, 3), WriteMultiBadCount);
  EXPECT_EQ(WriteMultipleRegisters(0, {}, 1), WriteMultiBadCount);
  Answer(WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}));
  ASSERT_EQ(WriteMultipleRegisters(0, {1, 2}, 2), 2);
  EXPECT_EQ(slave_.Requests().size(), 1u);
}

// ---------------------------------------------------------------------------
// All three

// ---------------------------------------------------------------------------
// MaskWriteRegister and ReadWriteRegisters, on the worked examples of the
// Modbus application protocol specification (V1.1b3, 6.16 and 6.17).

// Register 4 of slave 1 with AND mask 00F2 and OR mask 0025.
const Bytes kMaskRequest = {0x01, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25, 0x67, 0xEE};

TEST_F(Transactions, MaskWriteAnswers) {
  auto echoWith = [](size_t at, uint8_t byte) {
    Bytes frame(kMaskRequest.begin(), kMaskRequest.begin() + 8);
    frame[at] = byte;
    return WithCrc(frame);
  };
  const AnswerCase cases[] = {
      // Success: the request itself.
      {"echo", kMaskRequest, 1},
      // Each of the six bytes of address and masks must come back.
      {"another address", echoWith(3, 0x05), MaskWriteBadEcho},
      {"another AND mask, high byte", echoWith(4, 0x01), MaskWriteBadEcho},
      {"another AND mask, low byte", echoWith(5, 0xF3), MaskWriteBadEcho},
      {"another OR mask, high byte", echoWith(6, 0x80), MaskWriteBadEcho},
      {"another OR mask, low byte", echoWith(7, 0x24), MaskWriteBadEcho},
      {"another slave id", echoWith(0, 0x02), MaskWriteOtherSlave},
      {"answer for function 16", echoWith(1, 0x10), MaskWriteOtherFunction},
      // The length of the other writes' answers is the wrong one here.
      {"the first six bytes only", WithCrc({0x01, 0x16, 0x00, 0x04, 0x00, 0xF2}),
       MaskWriteBadLength},
      {"one byte more", WithCrc({0x01, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25, 0x00}),
       MaskWriteBadLength},
      {"fragment of 4 bytes", {0x01, 0x16, 0x00, 0x04}, MaskWriteTooShort},
      {"echo with a bad CRC", BadCrc(kMaskRequest), MaskWriteCrcError},
      // Exceptions at 5 bytes only.
      {"exception 02", {0x01, 0x96, 0x02, 0xCE, 0x61}, MaskWriteExceptionBase - 2},
      {"exception with a bad CRC", {0x01, 0x96, 0x02, 0xCE, 0x62}, MaskWriteCrcError},
      {"flagged, 10 bytes: the normal length", echoWith(1, 0x96), MaskWriteBadLength},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    EXPECT_EQ(MaskWriteRegister(4, 0x00F2, 0x0025), c.code) << c.what;
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0], kMaskRequest);
}

TEST_F(Transactions, ReadWriteAnswers) {
  // 6 registers read from 3 of slave 1 and 00FF written to 14, 15 and 16;
  // the normal answer carries the 6 registers read, 17 bytes.
  const Bytes normal = {0x01, 0x17, 0x0C, 0x00, 0xFE, 0x0A, 0xCD, 0x00, 0x01,
                        0x00, 0x03, 0x00, 0x0D, 0x00, 0xFF, 0x1D, 0x79};
  auto withByte = [&](size_t at, uint8_t byte) {
    Bytes frame(normal.begin(), normal.end() - 2);
    frame[at] = byte;
    return WithCrc(frame);
  };
  const AnswerCase cases[] = {
      {"normal answer", normal, 6},
      {"byte count of 5 registers", withByte(2, 0x0A), ReadWriteBadByteCount},
      {"byte count of 3 written", withByte(2, 0x06), ReadWriteBadByteCount},
      {"another slave id", withByte(0, 0x02), ReadWriteOtherSlave},
      {"answer for function 03", withByte(1, 0x03), ReadWriteOtherFunction},
      {"one register short", WithCrc(Bytes(normal.begin(), normal.end() - 4)), ReadWriteBadLength},
      {"the echo of a write", WithCrc({0x01, 0x17, 0x00, 0x0E, 0x00, 0x03}), ReadWriteBadLength},
      {"a value byte flipped",
       [&] {
         Bytes b = normal;
         b[6] ^= 0x01;
         return b;
       }(),
       ReadWriteCrcError},
      {"fragment of 4 bytes", {0x01, 0x17, 0x0C, 0x00}, ReadWriteTooShort},
      // Exceptions at 5 bytes only.
      {"exception 02", {0x01, 0x97, 0x02, 0xCF, 0xF1}, ReadWriteExceptionBase - 2},
      {"exception with a bad CRC", {0x01, 0x97, 0x02, 0xCF, 0xF2}, ReadWriteCrcError},
      {"flagged, 17 bytes: the normal length", withByte(1, 0x97), ReadWriteBadLength},
  };
  const std::vector<uint16_t> written = {0x00FF, 0x00FF, 0x00FF};
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    std::vector<uint16_t> values = kOldValues;
    EXPECT_EQ(ReadWriteRegisters(3, 6, 14, written, 3, values), c.code) << c.what;
    if (c.code > 0) {
      EXPECT_EQ(values, (std::vector<uint16_t>{0x00FE, 0x0ACD, 0x0001, 0x0003, 0x000D, 0x00FF}));
    } else {
      EXPECT_EQ(values, kOldValues) << c.what;
    }
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0], (Bytes{0x01, 0x17, 0x00, 0x03, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x03,
                                         0x06, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x46, 0x91}));
}

TEST_F(Transactions, ReadWriteCountsOutOfRangeSendNothing) {
  const std::vector<uint16_t> many(130, 1);
  const struct {
    int readCount, writeCount, code;
  } cases[] = {
      {0, 1, ReadWriteBadReadCount},    {126, 1, ReadWriteBadReadCount},
      {126, 0, ReadWriteBadReadCount},  {1, 0, ReadWriteBadWriteCount},
      {1, 122, ReadWriteBadWriteCount}, {125, -1, ReadWriteBadWriteCount},
      {1, 131, ReadWriteBadWriteCount},  // more than the values given
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> values = kOldValues;
    EXPECT_EQ(ReadWriteRegisters(0, uint16_t(c.readCount), 0, many, c.writeCount, values), c.code)
        << c.readCount << " / " << c.writeCount;
    EXPECT_EQ(values, kOldValues);
    EXPECT_EQ(TxLength, 0);
  }
  // The largest: 125 read, 121 written, a request of 255 bytes.
  Bytes answer = {0x01, 0x17, 250};
  answer.resize(253);
  Answer(WithCrc(answer));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadWriteRegisters(0, 125, 0, many, 121, values), 125);
  ASSERT_EQ(slave_.Requests().size(), 1u);
  EXPECT_EQ(slave_.Requests()[0].size(), 255u);
}

TEST_F(Transactions, SilentSlaveIsAnswerTooShort) {
  slave_.QueueSilence();
  slave_.QueueSilence();
  slave_.QueueSilence();
  std::vector<uint16_t> values = kOldValues;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadTooShort);
  EXPECT_EQ(values, kOldValues);
  EXPECT_EQ(WriteSingleRegister(0, 0), WriteSingleTooShort);
  EXPECT_EQ(WriteMultipleRegisters(0, {0}, 1), WriteMultiTooShort);
  EXPECT_TRUE(slave_.WaitForRequests(3, 1000));
}

// Without a port nothing goes out, and the failure says so instead of
// reading as a silent slave.
TEST_F(Transactions, NoPortIsARequestNotSent) {
  CloseToolPort();
  std::vector<uint16_t> values = kOldValues;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), RequestNotSent);
  EXPECT_EQ(values, kOldValues);
  EXPECT_EQ(WriteSingleRegister(0, 0), RequestNotSent);
  EXPECT_EQ(WriteMultipleRegisters(0, {0}, 1), RequestNotSent);
  EXPECT_EQ(LastSentBytes, 0);
  EXPECT_EQ(ResultText(RequestNotSent), "Anfrage nicht gesendet: kein Port offen.");
}

TEST_F(Transactions, ReceiveTimeoutIsReadAtEachCall) {
  // An answer later than the timeout is missed; with a longer timeout it is not.
  Bytes late = WithCrc({0x01, 0x06, 0x00, 0x00, 0x00, 0x00});
  slave_.QueueReply(Reply{late, 300});
  EXPECT_EQ(WriteSingleRegister(0, 0), WriteSingleTooShort);
  LinkSettings.receiveTimeout = 1000;
  slave_.QueueReply(Reply{late, 300});
  EXPECT_EQ(WriteSingleRegister(0, 0), 1);
}

// An exception answer ends the exchange at its 5 bytes, so it is reported at
// once instead of after the receive timeout, and judged as ever, for
// registers and bits alike.
TEST_F(Transactions, ExceptionIsReportedWithoutWaitingOutTheTimeout) {
  LinkSettings.receiveTimeout = 3000;
  std::vector<uint16_t> values = kOldValues;
  const Bytes oldBits = {1, 1, 1};
  Bytes bits = oldBits;
  const Bytes tenCoils = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  struct Case {
    const char* what;
    Bytes answer;
    std::function<int()> run;
    int code;
  };
  const Case cases[] = {
      {"read of 2",
       {0x01, 0x83, 0x02, 0xC0, 0xF1},
       [&] { return ReadRegisters(3, 0, 2, values, NoteSent); },
       ReadExceptionBase - 2},
      {"read of 125",
       {0x01, 0x83, 0x02, 0xC0, 0xF1},
       [&] { return ReadRegisters(3, 0, 125, values, NoteSent); },
       ReadExceptionBase - 2},
      {"read, bad CRC",
       {0x01, 0x83, 0x02, 0xC0, 0xF2},
       [&] { return ReadRegisters(3, 0, 2, values, NoteSent); },
       ReadCrcError},
      {"write single",
       {0x01, 0x86, 0x02, 0xC3, 0xA1},
       [] { return WriteSingleRegister(1, 3, NoteSent); },
       WriteSingleExceptionBase - 2},
      {"write multiple",
       {0x01, 0x90, 0x02, 0xCD, 0xC1},
       [] {
         return WriteMultipleRegisters(1, {10, 258}, 2, NoteSent);
       },
       WriteMultiExceptionBase - 2},
      {"read of 2000 coils", WithCrc({0x01, 0x81, 0x02}),
       [&] { return ReadBits(1, 0, 2000, bits); }, ReadBitsExceptionBase - 2},
      {"read of inputs", WithCrc({0x01, 0x82, 0x04}), [&] { return ReadBits(2, 0, 8, bits); },
       ReadBitsExceptionBase - 4},
      {"single coil", WithCrc({0x01, 0x85, 0x03}), [] { return WriteSingleCoil(1, true); },
       WriteCoilExceptionBase - 3},
      {"many coils", WithCrc({0x01, 0x8F, 0x02}),
       [&] { return WriteMultipleCoils(19, tenCoils, 10); }, WriteCoilsExceptionBase - 2},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    // From the write: after the refused CRC the line is first let fall quiet.
    EXPECT_EQ(c.run(), c.code) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - Sent, std::chrono::milliseconds(100)) << c.what;
  }
  EXPECT_EQ(values, kOldValues);
  EXPECT_EQ(bits, oldBits);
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
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), ReadBadLength);
  EXPECT_EQ(values, kOldValues);
  slave_.QueueReply(Reply{readNoisy, 0, readAnswer.size(), 30});
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x1234, 0xABCD}));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Answer(readAnswer);
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);

  Answer(echoNoisy);
  EXPECT_EQ(WriteSingleRegister(1, 3), WriteSingleCrcError);
  slave_.QueueReply(Reply{echoNoisy, 0, echo.size(), 30});
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Answer(echo);
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
}

TEST_F(Transactions, GarbageAnswersNeverSucceedOrOverrun) {
  // Up to and past the bytes the answer buffer holds.
  std::mt19937 random(20240601);
  const size_t held = kRxFrameSize;
  for (size_t length :
       {size_t(5), size_t(9), size_t(255), size_t(256), held - 1, held, held + 87, size_t(1200)}) {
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
