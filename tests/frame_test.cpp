// The CRC and the request layouts against published vectors and the worked
// examples of the frame layouts.
#include "modbus/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const uint8_t* frame, int n) {
  return {frame, frame + n};
}

TEST(Crc16, PublishedVectors) {
  // CRC-16/MODBUS check value of the catalogue of parametrised CRCs.
  const std::string check = "123456789";
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check.data()), 9), 0x4B37);
  // Nothing covered: the initial value.
  EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc16, ExceptionAnswerPassesCrcTest) {
  // Slave 1, function 03 with exception code 2.
  const uint8_t answer[] = {0x01, 0x83, 0x02, 0xC0, 0xF1};
  EXPECT_TRUE(CrcMatches(answer, 5));
  const uint8_t swapped[] = {0x01, 0x83, 0x02, 0xF1, 0xC0};
  EXPECT_FALSE(CrcMatches(swapped, 5));
}

TEST(ReadResponseLength, TwiceCountPlusFive) {
  EXPECT_EQ(ReadResponseLength(125), 255);
  EXPECT_EQ(ReadResponseLength(1), 7);
  // Taken as unsigned 16 bits: no overflow at the top.
  EXPECT_EQ(ReadResponseLength(65535), 131075);
}

// Each request built by its builder, against the bytes known from worked examples.
TEST(Requests, WorkedExamples) {
  struct Case {
    const char* what;
    std::vector<uint8_t> built;
    std::vector<uint8_t> expected;
  };
  uint8_t frame[kTxFrameSize] = {};
  auto read = [&](uint8_t fc, uint16_t a, uint16_t n) {
    return Bytes(frame, BuildReadRequest(frame, 1, fc, a, n));
  };
  auto single = [&](uint16_t a, uint16_t v) {
    return Bytes(frame, BuildWriteSingleRequest(frame, 1, a, v));
  };
  auto multiple = [&](uint16_t a, std::vector<uint16_t> v) {
    return Bytes(frame,
                 BuildWriteMultipleRequest(frame, 1, a, v.data(), static_cast<int>(v.size())));
  };
  const Case cases[] = {
      // Reads, slave 1.
      {"10 holding registers from 0",
       read(3, 0, 10),
       {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
      {"1 holding register from 0",
       read(3, 0, 1),
       {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},
      // Single write, slave 1.
      {"value 3 to register 1", single(1, 3), {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}},
      // Multiple write, slave 1: 9 + 2 x 2 bytes.
      {"10 and 258 from register 1",
       multiple(1, {10, 258}),
       {0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0x92, 0x30}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(Requests, SixteenBitFieldsHighByteFirst) {
  uint8_t frame[kTxFrameSize] = {};
  ASSERT_EQ(BuildReadRequest(frame, 247, 4, 65535, 125), 8);
  EXPECT_EQ(Bytes(frame, 6), (std::vector<uint8_t>{0xF7, 0x04, 0xFF, 0xFF, 0x00, 0x7D}));
  EXPECT_TRUE(CrcMatches(frame, 8));

  ASSERT_EQ(BuildWriteSingleRequest(frame, 1, 65535, 65535), 8);
  EXPECT_EQ(Bytes(frame, 6), (std::vector<uint8_t>{0x01, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(CrcMatches(frame, 8));
}

TEST(Requests, LargestWriteMultiple) {
  // 123 registers: byte count F6 and a 255-byte frame, the largest request.
  std::vector<uint16_t> values(123);
  for (int i = 0; i < 123; ++i) values[i] = static_cast<uint16_t>(0x0100 * i + 1);
  uint8_t frame[kTxFrameSize] = {};
  ASSERT_EQ(BuildWriteMultipleRequest(frame, 1, 0, values.data(), 123), 255);
  EXPECT_EQ(frame[4], 0x00);
  EXPECT_EQ(frame[5], 123);
  EXPECT_EQ(frame[6], 0xF6);
  EXPECT_EQ(frame[7 + 2 * 122], 122);
  EXPECT_EQ(frame[8 + 2 * 122], 1);
  EXPECT_TRUE(CrcMatches(frame, 255));
}

TEST(Requests, BuildersWriteNothingPastTheirFrame) {
  uint8_t frame[16];
  std::fill(std::begin(frame), std::end(frame), 0xAA);
  BuildReadRequest(frame, 1, 3, 0, 1);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(frame[i], 0xAA) << i;
  const uint16_t one = 7;
  std::fill(std::begin(frame), std::end(frame), 0xAA);
  EXPECT_EQ(BuildWriteMultipleRequest(frame, 1, 0, &one, 1), 11);
  for (int i = 11; i < 16; ++i) EXPECT_EQ(frame[i], 0xAA) << i;
}

}  // namespace
