// The bit transactions against a scripted slave on a pseudo-terminal: the
// worked examples of the protocol, and each result code reached by the
// answer that should reach it.
#include <gtest/gtest.h>

#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/transaction_line.h"

namespace {

// The added byte is 00 for a reason. In a frame ending in CRC bytes LO HI, a CRC run on over LO
// leaves 00HH, which is sent as HH 00. The longer frame therefore still ends in a matching CRC, so
// a test that expects a bad length is decided by the length and not by the checksum. The frame is
// taken by value, which leaves the constants unchanged.
Bytes WithExtraByte(Bytes frame) {
  frame.push_back(0x00);
  return frame;
}

// The bits the caller holds before a read; kept on every failure.
const Bytes kOldBits = {1, 1, 1};

// From the Modbus application protocol specification (V1.1b3, 6.1, 6.5,
// 6.11), slave 1: 19 coils read from 19 (CD 6B 05), coil 172 switched on,
// 10 coils written from 19 (CD 01).
const Bytes kReadCoilsRequest = {0x01, 0x01, 0x00, 0x13, 0x00, 0x13, 0x8C, 0x02};
const Bytes kReadCoilsAnswer = {0x01, 0x01, 0x03, 0xCD, 0x6B, 0x05, 0x42, 0x82};
// Bits are unpacked from the lowest of each byte upwards: CD = 1100 1101 gives 1,0,1,1,0,0,1,1,
// then 6B gives 1,1,0,1,0,1,1,0. Of 05 only the three lowest bits, 1,0,1, belong to the 19 coils.
const Bytes kNineteenCoils = {1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
// Address 172 is 00 AC, and FF 00 stands for on. The normal answer repeats these eight bytes, so
// the tests use the constant as request and as answer.
const Bytes kCoilOnRequest = {0x01, 0x05, 0x00, 0xAC, 0xFF, 0x00, 0x4C, 0x1B};
const Bytes kWriteCoilsRequest = {0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01, 0x72, 0xCB};
const Bytes kWriteCoilsAnswer = {0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x24, 0x09};
// Packed lowest bit first, the first eight coils give CD and the last two, 1 and 0, give 01 with
// the unused bits zero. These are the two data bytes of the write request.
const Bytes kTenCoils = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};

using BitTransactions = TransactionLine;

// ---------------------------------------------------------------------------
// ReadBits

TEST_F(BitTransactions, ReadCoilsWorkedExample) {
  Answer(kReadCoilsAnswer);
  // Starting with three bits shows that a successful read replaces the contents. Appending would
  // leave 22 entries instead of 19.
  Bytes bits = kOldBits;
  ASSERT_EQ(ReadBits(1, 19, 19, bits), 19);
  EXPECT_EQ(bits, kNineteenCoils);
  ASSERT_EQ(slave_.Requests().size(), 1u);
  EXPECT_EQ(slave_.Requests()[0], kReadCoilsRequest);
  // Slave id, function, byte count, three data bytes and two CRC bytes make 8.
  EXPECT_EQ(RxLength, 8);
}

TEST_F(BitTransactions, ReadAnswers) {
  // The read of 19 coils from 19 at slave 1; normal answers are 8 bytes.
  const Bytes data = {0xCD, 0x6B, 0x05};
  // The three data bytes stay whatever byteCount says, and the CRC is computed over the altered
  // header. Each answer is thus 8 bytes long with a matching CRC, and a byte count of 2 or 19 gets
  // past the length check to the check of the count itself.
  auto answer = [&](uint8_t slave, uint8_t function, uint8_t byteCount) {
    return WithCrc({slave, function, byteCount, data[0], data[1], data[2]});
  };
  // Rows with two faults pin the order of the checks: a bad CRC is reported ahead of a foreign
  // slave id. An exception code is subtracted from the base, so 02 gives the base minus 2 and 00
  // gives the base itself.
  const AnswerCase cases[] = {
      // Success, for the answer to exactly this request only.
      {"normal answer", kReadCoilsAnswer, 19},
      // Another slave or another function.
      {"other slave id", answer(0x02, 0x01, 3), ReadBitsOtherSlave},
      {"answer for function 02", answer(0x01, 0x02, 3), ReadBitsOtherFunction},
      {"answer for function 03 of the same length", answer(0x01, 0x03, 3), ReadBitsOtherFunction},
      {"other slave id with a bad CRC", BadCrc(answer(0x02, 0x01, 3)), ReadBitsCrcError},
      // The exception flag, at any length.
      {"exception 02", WithCrc({0x01, 0x81, 0x02}), ReadBitsExceptionBase - 2},
      {"exception 00", WithCrc({0x01, 0x81, 0x00}), ReadBitsExceptionBase},
      {"exception FF", WithCrc({0x01, 0x81, 0xFF}), ReadBitsExceptionBase - 0xFF},
      {"exception with a bad CRC", BadCrc(WithCrc({0x01, 0x81, 0x02})), ReadBitsCrcError},
      {"exception from another slave", WithCrc({0x02, 0x81, 0x02}), ReadBitsOtherSlave},
      {"exception to function 02", WithCrc({0x01, 0x82, 0x02}), ReadBitsOtherFunction},
      {"exception flag on an answer of the expected length", answer(0x01, 0x81, 3),
       ReadBitsBadLength},
      {"exception of 6 bytes", WithCrc({0x01, 0x81, 0x02, 0x00}), ReadBitsBadLength},
      // Too short.
      {"fragment of 4 bytes", {0x01, 0x01, 0x03, 0xCD}, ReadBitsTooShort},
      // Wrong length.
      {"5 bytes without the exception flag", WithCrc({0x01, 0x01, 0x00}), ReadBitsBadLength},
      {"one byte short", WithCrc({0x01, 0x01, 0x03, 0xCD, 0x6B}), ReadBitsBadLength},
      {"an extra byte after the answer", WithExtraByte(kReadCoilsAnswer), ReadBitsBadLength},
      // Bad CRC.
      {"last byte flipped", BadCrc(kReadCoilsAnswer), ReadBitsCrcError},
      // Byte count.
      {"byte count 2", answer(0x01, 0x01, 2), ReadBitsBadByteCount},
      {"byte count 19", answer(0x01, 0x01, 19), ReadBitsBadByteCount},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    // Fresh for each case, so that the coils from the successful first row cannot pass for the
    // result of a later one.
    Bytes bits = kOldBits;
    EXPECT_EQ(ReadBits(1, 19, 19, bits), c.code) << c.what;
    // A positive code is the number of bits read. With the other codes in the table the caller's
    // vector must be as it was.
    EXPECT_EQ(bits, c.code > 0 ? kNineteenCoils : kOldBits) << c.what;
  }
}

// The discrete inputs of the protocol's example (6.2): 22 from 196, read as
// AC DB 35.
TEST_F(BitTransactions, DiscreteInputsUseFunction02) {
  // The slave id comes from the shared settings and not from an argument; 17 appears as 11 hex in
  // the request and is expected in the answer.
  LinkSettings.slaveId = 17;
  const Bytes data = {0xAC, 0xDB, 0x35};
  Answer(WithCrc({0x11, 0x02, 0x03, data[0], data[1], data[2]}));
  Bytes bits;
  ASSERT_EQ(ReadBits(2, 196, 22, bits), 22);
  // 22 bits take two full bytes and the six lowest bits of 35 = 0011 0101, which are 1,0,1,0,1,1.
  // The top two bits are dropped.
  EXPECT_EQ(bits, (Bytes{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x11, 0x02, 0x00, 0xC4, 0x00, 0x16}));
  // Right slave, length and CRC, but function 01 while 02 was asked for: the two kinds of bit read
  // must not accept each other's answers.
  Answer(WithCrc({0x11, 0x01, 0x03, data[0], data[1], data[2]}));
  EXPECT_EQ(ReadBits(2, 196, 22, bits), ReadBitsOtherFunction);
}

TEST_F(BitTransactions, ReadOf2000BitsExpects255Bytes) {
  Bytes answer = {0x01, 0x01, 250};
  // Each data byte holds its own index, so a bit in the wrong place shows up as a wrong value: bit
  // 8 is the lowest bit of byte 1, hence 1.
  for (int i = 0; i < 250; ++i) answer.push_back(uint8_t(i));
  Answer(WithCrc(answer));
  Bytes bits;
  ASSERT_EQ(ReadBits(1, 65535, 2000, bits), 2000);
  ASSERT_EQ(bits.size(), 2000u);
  EXPECT_EQ(bits[8], 1);     // byte 1, bit 0
  // F9 = 1111 1001: bits 7 to 3 are set, which are entries 1999 down to 1995, and bit 2, entry
  // 1994, is clear.
  EXPECT_EQ(bits[1999], 1);  // byte 249 = F9, bit 7
  EXPECT_EQ(bits[1998], 1);
  EXPECT_EQ(bits[1997], 1);
  EXPECT_EQ(bits[1996], 1);
  EXPECT_EQ(bits[1995], 1);
  EXPECT_EQ(bits[1994], 0);
  // 250 data bytes plus 3 header and 2 CRC bytes.
  EXPECT_EQ(RxLength, 255);
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x01, 0x01, 0xFF, 0xFF, 0x07, 0xD0}));
}

TEST_F(BitTransactions, CountsOutOfRangeSendNothing) {
  Bytes bits = kOldBits;
  for (uint16_t count : {0, 2001, 65535}) {
    EXPECT_EQ(ReadBits(1, 0, count, bits), ReadBitsBadCount) << count;
    EXPECT_EQ(ReadBits(2, 0, count, bits), ReadBitsBadCount) << count;
  }
  EXPECT_EQ(bits, kOldBits);
  const Bytes many(2000, 1);
  // The vector holds 2000 bits, so 1969 is refused for exceeding the limit of 1968 and not for
  // lack of data.
  for (int count : {0, -1, 1969, 2000})
    EXPECT_EQ(WriteMultipleCoils(0, many, count), WriteCoilsBadCount) << count;
  // A count that the vector does not back would read past it.
  EXPECT_EQ(WriteMultipleCoils(0, {1, 0}, 3), WriteCoilsBadCount);
  EXPECT_EQ(WriteMultipleCoils(0, {}, 1), WriteCoilsBadCount);
  // The next request is the first the slave sees.
  Answer(kWriteCoilsAnswer);
  ASSERT_EQ(WriteMultipleCoils(19, kTenCoils, 10), 10);
  // A request sent by one of the refused calls would be counted here too.
  ASSERT_EQ(slave_.Requests().size(), 1u);
  EXPECT_EQ(slave_.Requests()[0], kWriteCoilsRequest);
}

// ---------------------------------------------------------------------------
// WriteSingleCoil

TEST_F(BitTransactions, WriteSingleCoilAnswers) {
  // Coil 172 on at slave 1; the normal answer echoes the request.
  const AnswerCase cases[] = {
      {"echo", kCoilOnRequest, 1},
      {"echo of off", WithCrc({0x01, 0x05, 0x00, 0xAC, 0x00, 0x00}), WriteCoilBadEcho},
      {"echo of another address", WithCrc({0x01, 0x05, 0x00, 0xAD, 0xFF, 0x00}), WriteCoilBadEcho},
      {"echo from another slave", WithCrc({0x02, 0x05, 0x00, 0xAC, 0xFF, 0x00}),
       WriteCoilOtherSlave},
      {"echo for function 06", WithCrc({0x01, 0x06, 0x00, 0xAC, 0xFF, 0x00}),
       WriteCoilOtherFunction},
      {"fragment of 4 bytes", {0x01, 0x05, 0x00, 0xAC}, WriteCoilTooShort},
      {"exception 03", WithCrc({0x01, 0x85, 0x03}), WriteCoilExceptionBase - 3},
      {"exception with a bad CRC", BadCrc(WithCrc({0x01, 0x85, 0x03})), WriteCoilCrcError},
      {"exception from another slave", WithCrc({0x07, 0x85, 0x03}), WriteCoilOtherSlave},
      {"exception to function 06", WithCrc({0x01, 0x86, 0x03}), WriteCoilOtherFunction},
      {"8-byte answer with the exception flag", WithCrc({0x01, 0x85, 0x00, 0xAC, 0xFF, 0x00}),
       WriteCoilBadLength},
      {"echo with a bad CRC", BadCrc(kCoilOnRequest), WriteCoilCrcError},
      {"5 bytes without the exception flag", WithCrc({0x01, 0x05, 0x00}), WriteCoilBadLength},
      {"7 bytes", WithCrc({0x01, 0x05, 0x00, 0xAC, 0xFF}), WriteCoilBadLength},
      {"an extra byte after the echo", WithExtraByte(kCoilOnRequest), WriteCoilBadLength},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    // Success is 1, for one coil. The address and value are compared with the request only once
    // slave and function fit, so an echo from another slave is reported as such and not as a bad
    // echo.
    EXPECT_EQ(WriteSingleCoil(172, true), c.code) << c.what;
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0], kCoilOnRequest);
}

TEST_F(BitTransactions, WriteSingleCoilOffSendsZero) {
  // Off is sent as 00 00. The same frame serves as the answer and as the expected request, because
  // the slave echoes it.
  const Bytes off = WithCrc({0x01, 0x05, 0xFF, 0xFF, 0x00, 0x00});
  Answer(off);
  ASSERT_EQ(WriteSingleCoil(65535, false), 1);
  EXPECT_EQ(slave_.Requests()[0], off);
}

// ---------------------------------------------------------------------------
// WriteMultipleCoils

TEST_F(BitTransactions, WriteMultipleCoilsAnswers) {
  // 10 coils from 19 at slave 1; the answer repeats address and count.
  const AnswerCase cases[] = {
      {"normal answer", kWriteCoilsAnswer, 10},
      {"another count", WithCrc({0x01, 0x0F, 0x00, 0x13, 0x00, 0x0B}), WriteCoilsBadEcho},
      {"another start address", WithCrc({0x01, 0x0F, 0x00, 0x14, 0x00, 0x0A}), WriteCoilsBadEcho},
      {"another slave id", WithCrc({0x03, 0x0F, 0x00, 0x13, 0x00, 0x0A}), WriteCoilsOtherSlave},
      {"answer for function 16", WithCrc({0x01, 0x10, 0x00, 0x13, 0x00, 0x0A}),
       WriteCoilsOtherFunction},
      {"fragment of 4 bytes", {0x01, 0x0F, 0x00, 0x13}, WriteCoilsTooShort},
      {"exception 02", WithCrc({0x01, 0x8F, 0x02}), WriteCoilsExceptionBase - 2},
      {"exception with a bad CRC", BadCrc(WithCrc({0x01, 0x8F, 0x02})), WriteCoilsCrcError},
      {"exception from another slave", WithCrc({0x02, 0x8F, 0x02}), WriteCoilsOtherSlave},
      {"exception to function 16", WithCrc({0x01, 0x90, 0x02}), WriteCoilsOtherFunction},
      {"8-byte answer with the exception flag", WithCrc({0x01, 0x8F, 0x00, 0x13, 0x00, 0x0A}),
       WriteCoilsBadLength},
      {"normal answer with a bad CRC", BadCrc(kWriteCoilsAnswer), WriteCoilsCrcError},
      {"5 bytes without the exception flag", WithCrc({0x01, 0x0F, 0x00}), WriteCoilsBadLength},
      {"6 bytes", WithCrc({0x01, 0x0F, 0x00, 0x13}), WriteCoilsBadLength},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    // Success returns the number of coils written. The answer carries no coil data, so only the
    // start address and count can be checked against the request.
    EXPECT_EQ(WriteMultipleCoils(19, kTenCoils, 10), c.code) << c.what;
  }
  ASSERT_FALSE(slave_.Requests().empty());
  EXPECT_EQ(slave_.Requests()[0], kWriteCoilsRequest);
}

TEST_F(BitTransactions, WriteMultipleCoilsOf1968Bits) {
  Bytes bits(1968, 0);
  // Only the two outermost coils are set, to find the ends of the packed data in the request.
  bits[0] = bits[1967] = 1;
  Answer(WithCrc({0x01, 0x0F, 0x00, 0x00, 0x07, 0xB0}));
  ASSERT_EQ(WriteMultipleCoils(0, bits, 1968), 1968);
  const Bytes request = slave_.Requests()[0];
  // 1968 bits pack into 246 bytes (F6); with 7 bytes ahead of them and 2 of CRC the request is 255
  // bytes long.
  ASSERT_EQ(request.size(), 255u);
  EXPECT_EQ(request[6], 0xF6);
  EXPECT_EQ(request[7], 0x01);
  // Coil 1967 is bit 7 of data byte 245, which sits at 7 + 245 = 252, the last byte before the
  // CRC.
  EXPECT_EQ(request[252], 0x80);
  EXPECT_TRUE(CrcMatches(request.data(), 255));
}

// ---------------------------------------------------------------------------
// All three

TEST_F(BitTransactions, SilenceIsAnswerTooShortAndNoPortARequestNotSent) {
  // One silence for each of the three calls below. No bytes at all count as too short an answer,
  // under each function's own code.
  for (int i = 0; i < 3; ++i) slave_.QueueSilence();
  Bytes bits = kOldBits;
  EXPECT_EQ(ReadBits(1, 0, 1, bits), ReadBitsTooShort);
  EXPECT_EQ(WriteSingleCoil(0, true), WriteCoilTooShort);
  EXPECT_EQ(WriteMultipleCoils(0, {1}, 1), WriteCoilsTooShort);
  EXPECT_TRUE(slave_.WaitForRequests(3, 1000));
  // With the port closed the three functions share one code, RequestNotSent, which tells a request
  // that never left from one that went unanswered.
  CloseToolPort();
  EXPECT_EQ(ReadBits(2, 0, 1, bits), RequestNotSent);
  EXPECT_EQ(WriteSingleCoil(0, true), RequestNotSent);
  EXPECT_EQ(WriteMultipleCoils(0, {1}, 1), RequestNotSent);
  EXPECT_EQ(bits, kOldBits);
}

}  // namespace
