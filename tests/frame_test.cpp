// The CRC and the request layouts against published vectors and the worked
// examples of the frame layouts.
#include "modbus/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

// The bit requests against the worked examples of the Modbus application
// protocol specification (V1.1b3, 6.1, 6.5 and 6.11), slave 1.
TEST(Requests, BitWorkedExamples) {
  uint8_t frame[kTxFrameSize] = {};
  EXPECT_EQ(Bytes(frame, BuildReadRequest(frame, 1, 1, 19, 19)),
            (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x13, 0x00, 0x13, 0x8C, 0x02}))
      << "19 coils from 19";
  EXPECT_EQ(Bytes(frame, BuildWriteSingleCoilRequest(frame, 1, 172, true)),
            (std::vector<uint8_t>{0x01, 0x05, 0x00, 0xAC, 0xFF, 0x00, 0x4C, 0x1B}))
      << "coil 172 on";
  const std::vector<uint8_t> tenCoils = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};  // CD 01
  EXPECT_EQ(
      Bytes(frame, BuildWriteMultipleCoilsRequest(frame, 1, 19, tenCoils.data(), 10)),
      (std::vector<uint8_t>{0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01, 0x72, 0xCB}))
      << "10 coils from 19";
  // Off is 00 00; FF 00 is the only other value the protocol allows.
  ASSERT_EQ(BuildWriteSingleCoilRequest(frame, 1, 172, false), 8);
  EXPECT_EQ(Bytes(frame, 6), (std::vector<uint8_t>{0x01, 0x05, 0x00, 0xAC, 0x00, 0x00}));
  EXPECT_TRUE(CrcMatches(frame, 8));
}

// The masked write and the read/write against the worked examples of the
// Modbus application protocol specification (V1.1b3, 6.16 and 6.17), slave 1.
TEST(Requests, MaskAndReadWriteWorkedExamples) {
  uint8_t frame[kTxFrameSize] = {};
  EXPECT_EQ(Bytes(frame, BuildMaskWriteRequest(frame, 1, 4, 0x00F2, 0x0025)),
            (std::vector<uint8_t>{0x01, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25, 0x67, 0xEE}))
      << "register 4, AND 00F2, OR 0025";
  const uint16_t written[] = {0x00FF, 0x00FF, 0x00FF};
  EXPECT_EQ(Bytes(frame, BuildReadWriteRequest(frame, 1, 3, 6, 14, written, 3)),
            (std::vector<uint8_t>{0x01, 0x17, 0x00, 0x03, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x03, 0x06,
                                  0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x46, 0x91}))
      << "6 read from 3, 3 written from 14";
}

TEST(Requests, LargestReadWrite) {
  // 121 registers written: byte count F2 and a 255-byte frame.
  std::vector<uint16_t> values(121, 0xABCD);
  values[120] = 0x1234;
  uint8_t frame[kTxFrameSize] = {};
  ASSERT_EQ(BuildReadWriteRequest(frame, 1, 0, 125, 0xFFFF, values.data(), 121), 255);
  EXPECT_EQ(frame[5], 0x7D);
  EXPECT_EQ(frame[6], 0xFF);
  EXPECT_EQ(frame[9], 0x79);
  EXPECT_EQ(frame[10], 0xF2);
  EXPECT_EQ(frame[251], 0x12);
  EXPECT_EQ(frame[252], 0x34);
  EXPECT_TRUE(CrcMatches(frame, 255));
}

TEST(Requests, LargestWriteMultipleCoils) {
  // 1968 coils: byte count F6 and a 255-byte frame, as large as the largest
  // register write.
  std::vector<uint8_t> bits(1968, 1);
  bits[1967] = 0;
  uint8_t frame[kTxFrameSize] = {};
  ASSERT_EQ(BuildWriteMultipleCoilsRequest(frame, 1, 0, bits.data(), 1968), 255);
  EXPECT_EQ(frame[4], 0x07);
  EXPECT_EQ(frame[5], 0xB0);
  EXPECT_EQ(frame[6], 0xF6);
  EXPECT_EQ(frame[7], 0xFF);
  EXPECT_EQ(frame[252], 0x7F);
  EXPECT_TRUE(CrcMatches(frame, 255));
}

TEST(ReadBitsResponseLength, FivePlusTheBytesOfTheBits) {
  const std::pair<uint16_t, int64_t> cases[] = {{1, 6}, {8, 6}, {9, 7}, {19, 8}, {2000, 255}};
  for (const auto& [count, length] : cases) EXPECT_EQ(ReadBitsResponseLength(count), length);
}

// Bit i of a block goes into bit i % 8 of byte i / 8: least significant bit
// first. The pattern is on where i % 3 is not 1, so that every byte differs
// from its neighbours.
TEST(Bits, PackedLeastSignificantBitFirst) {
  struct Case {
    int count;
    std::vector<uint8_t> head; /* first bytes packed */
    uint8_t last;              /* last byte packed */
    int bytes;
  };
  const Case cases[] = {
      {1, {0x01}, 0x01, 1},
      {8, {0x6D}, 0x6D, 1},
      {9, {0x6D, 0x01}, 0x01, 2},
      {2000, {0x6D, 0xDB, 0xB6, 0x6D}, 0x6D, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<uint8_t> bits(size_t(c.count));
    for (int i = 0; i < c.count; ++i) bits[size_t(i)] = i % 3 != 1;
    ASSERT_EQ(BitBytes(c.count), c.bytes);
    // Bytes beyond the bits are filled, to see that unused bits are cleared
    // and nothing past them is written.
    std::vector<uint8_t> packed(size_t(c.bytes) + 1, 0xFF);
    PackBits(bits.data(), c.count, packed.data());
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + long(c.head.size())), c.head);
    EXPECT_EQ(packed[size_t(c.bytes) - 1], c.last);
    EXPECT_EQ(packed[size_t(c.bytes)], 0xFF);

    // Unpacked again with the unused bits of the last byte set: they are
    // not looked at.
    packed[size_t(c.bytes) - 1] |= uint8_t(0xFF << (((c.count - 1) % 8) + 1));
    std::vector<uint8_t> back(size_t(c.count) + 1, 0x77);
    UnpackBits(packed.data(), c.count, back.data());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end() - 1), bits);
    EXPECT_EQ(back.back(), 0x77);
  }
}

TEST(Bits, UnpackTheWorkedExampleAnswer) {
  // 19 coils from 19 read as CD 6B 05: coils 20 to 27 are 1 0 1 1 0 0 1 1.
  const uint8_t packed[] = {0xCD, 0x6B, 0x05};
  uint8_t bits[19];
  UnpackBits(packed, 19, bits);
  const uint8_t expected[19] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
  EXPECT_TRUE(std::equal(bits, bits + 19, expected));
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
