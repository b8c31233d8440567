// The device queries against a scripted slave on a pseudo-terminal: read
// device identification (43 / MEI 14), report server id (17) and diagnostics
// (08), each failure reached by the answer that should reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/transaction_line.h"

namespace {

using DeviceQueries = TransactionLine;

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// An object of a device id answer: its id, its length and its value.
Bytes Object(uint8_t id, const std::string& value) {
  return Joined({{id, uint8_t(value.size())}, Text(value)});
}

// The answer of the protocol's own worked example of function 43 / MEI 14:
// basic stream from object 0, conformity 01, three objects.
Bytes ExampleIdentification() {
  return WithCrc(Joined({{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x03},
                         Object(0x00, "Company identification"),
                         Object(0x01, "Product code XX"),
                         Object(0x02, "V2.11")}));
}

TEST(DeviceQueryFrames, RequestsHaveTheirLayouts) {
  uint8_t frame[16];
  ASSERT_EQ(BuildDeviceIdRequest(frame, 1, kDeviceIdBasic, 0), 7);
  EXPECT_EQ(Bytes(frame, frame + 7), WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x00}));
  // mbpoll -u asks slave 17 with exactly these bytes.
  ASSERT_EQ(BuildReportServerIdRequest(frame, 17), 4);
  EXPECT_EQ(Bytes(frame, frame + 4), (Bytes{0x11, 0x11, 0xCD, 0xEC}));
  // The protocol's example of sub-function 00: data A5 37 echoed.
  ASSERT_EQ(BuildDiagnosticRequest(frame, 1, 0x0000, 0xA537), 8);
  EXPECT_EQ(Bytes(frame, frame + 8), WithCrc({0x01, 0x08, 0x00, 0x00, 0xA5, 0x37}));
}

TEST(DeviceQueryFrames, AnswerLengthsComeFromTheirHeaders) {
  const Bytes example = ExampleIdentification();
  const int64_t whole = int64_t(example.size());
  EXPECT_EQ(DeviceIdAnswerLength(example.data(), whole), whole);
  // Known once the last object's length byte is in, not before.
  EXPECT_EQ(DeviceIdAnswerLength(example.data(), whole - 7), whole);
  EXPECT_EQ(DeviceIdAnswerLength(example.data(), whole - 8), 0);
  EXPECT_EQ(DeviceIdAnswerLength(example.data(), 7), 0);
  const Bytes serverId = {0x11, 0x11, 0x03, 0x11, 0xFF, 0x41};
  EXPECT_EQ(ByteCountAnswerLength(serverId.data(), 2), 0);
  EXPECT_EQ(ByteCountAnswerLength(serverId.data(), 3), 8);
}

// ---------------------------------------------------------------------------
// Function 43 / MEI 14

TEST_F(DeviceQueries, DeviceIdentificationAnswers) {
  const Bytes head = {0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00};
  const AnswerCase cases[] = {
      {"the protocol's example", ExampleIdentification(), 3},
      {"no objects", WithCrc(Joined({head, {0x00}})), 0},
      {"fragment", {0x01, 0x2B, 0x0E, 0x01}, DeviceIdTooShort},
      {"exception 01", WithCrc({0x01, 0xAB, 0x01}), DeviceIdExceptionBase - 1},
      {"exception 02 with a bad CRC", BadCrc(WithCrc({0x01, 0xAB, 0x02})), DeviceIdCrcError},
      {"bad CRC", BadCrc(ExampleIdentification()), DeviceIdCrcError},
      {"other slave", WithCrc({0x02, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x00}),
       DeviceIdOtherSlave},
      {"other function", WithCrc({0x01, 0x2C, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x00}),
       DeviceIdOtherFunction},
      {"MEI type 0D", WithCrc({0x01, 0x2B, 0x0D, 0x01, 0x01, 0x00, 0x00, 0x00}),
       DeviceIdBadMeiType},
      {"read code 02 to a request for 01",
       WithCrc({0x01, 0x2B, 0x0E, 0x02, 0x01, 0x00, 0x00, 0x00}), DeviceIdBadReadCode},
      {"header cut short", WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00}), DeviceIdBadLength},
      {"an object's length runs past the frame",
       WithCrc(Joined({head, {0x01, 0x00, 0x09}, Text("ACME")})), DeviceIdObjectOverrun},
      {"two objects named, one sent", WithCrc(Joined({head, {0x02, 0x00, 0x04}, Text("ACME")})),
       DeviceIdListShort},
      {"the second object's id alone",
       WithCrc(Joined({head, {0x02}, Object(0x00, "ACME"), {0x01}})), DeviceIdListShort},
      {"more follows from object 00 back to 00",
       WithCrc(
           Joined({{0x01, 0x2B, 0x0E, 0x01, 0x01, 0xFF, 0x00, 0x01, 0x00, 0x04}, Text("ACME")})),
       DeviceIdNoProgress},
  };
  const DeviceIdPage before{
      .conformity = 0x55, .moreFollows = false, .nextObjectId = 0, .objects = {}};
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    DeviceIdPage page = before;
    EXPECT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), c.code) << c.what;
    if (c.code < 0) {
      EXPECT_EQ(page.conformity, 0x55) << c.what;
    }
  }
}

TEST_F(DeviceQueries, DeviceIdentificationGivesTheObjectsAndWhereTheStreamGoesOn) {
  Answer(ExampleIdentification());
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 3);
  EXPECT_EQ(page.conformity, 0x01);
  EXPECT_FALSE(page.moreFollows);
  ASSERT_EQ(page.objects.size(), 3u);
  EXPECT_EQ(page.objects[0], (std::pair<uint8_t, std::string>{0, "Company identification"}));
  EXPECT_EQ(page.objects[2], (std::pair<uint8_t, std::string>{2, "V2.11"}));
  EXPECT_EQ(Bytes(TxFrame, TxFrame + 7), WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x00}));

  // The regular stream asked from object 03, going on at 05.
  Answer(WithCrc(Joined({{0x01, 0x2B, 0x0E, 0x02, 0x82, 0xFF, 0x05, 0x02},
                         Object(0x03, "url"),
                         Object(0x04, "name")})));
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdRegular, 3, page), 2);
  EXPECT_EQ(Bytes(TxFrame, TxFrame + 7), WithCrc({0x01, 0x2B, 0x0E, 0x02, 0x03}));
  EXPECT_EQ(page.conformity, 0x82);
  EXPECT_TRUE(page.moreFollows);
  EXPECT_EQ(page.nextObjectId, 5);
  EXPECT_EQ(page.objects[1].second, "name");
}

// ---------------------------------------------------------------------------
// Function 17

TEST_F(DeviceQueries, ServerIdAnswers) {
  const AnswerCase cases[] = {
      {"server id, run indicator and text", WithCrc({0x01, 0x11, 0x05, 0x2A, 0xFF, 'L', 'M', 'B'}),
       5},
      {"no data", WithCrc({0x01, 0x11, 0x00}), 0},
      {"fragment", {0x01, 0x11, 0x05, 0x2A}, ServerIdTooShort},
      {"exception 01", WithCrc({0x01, 0x91, 0x01}), ServerIdExceptionBase - 1},
      {"byte count beyond the frame", WithCrc({0x01, 0x11, 0x09, 0x2A, 0xFF}),
       ServerIdBadByteCount},
      {"a byte after those counted", WithCrc({0x01, 0x11, 0x01, 0x2A, 0xFF}), ServerIdBadLength},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x11, 0x02, 0x2A, 0xFF})), ServerIdCrcError},
      {"other slave", WithCrc({0x07, 0x11, 0x02, 0x2A, 0xFF}), ServerIdOtherSlave},
      {"other function", WithCrc({0x01, 0x12, 0x02, 0x2A, 0xFF}), ServerIdOtherFunction},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    std::vector<uint8_t> data = {9, 9};
    EXPECT_EQ(ReportServerId(data), c.code) << c.what;
    if (c.code < 0) {
      EXPECT_EQ(data, (std::vector<uint8_t>{9, 9})) << c.what;
    }
  }
  Answer(WithCrc({0x01, 0x11, 0x03, 0x2A, 0x00, 0x7F}));
  std::vector<uint8_t> data;
  ASSERT_EQ(ReportServerId(data), 3);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x2A, 0x00, 0x7F}));
}

// ---------------------------------------------------------------------------
// Function 08

TEST_F(DeviceQueries, DiagnosticAnswers) {
  struct Case {
    const char* what;
    uint16_t subFunction, data;
    Bytes answer;
    int code;
    uint16_t value; /* the answer's data word on success */
  };
  const Case cases[] = {
      {"the protocol's echo example", 0x0000, 0xA537, WithCrc({0x01, 0x08, 0x00, 0x00, 0xA5, 0x37}),
       1, 0xA537},
      {"bus message count", 0x000B, 0, WithCrc({0x01, 0x08, 0x00, 0x0B, 0x01, 0x2C}), 1, 300},
      {"echo with other data", 0x0000, 0xA537, WithCrc({0x01, 0x08, 0x00, 0x00, 0xA5, 0x38}),
       DiagnosticBadEcho, 0},
      {"counter of another sub-function", 0x000C, 0, WithCrc({0x01, 0x08, 0x00, 0x0D, 0x00, 0x01}),
       DiagnosticBadEcho, 0},
      {"exception 01", 0x0012, 0, WithCrc({0x01, 0x88, 0x01}), DiagnosticExceptionBase - 1, 0},
      {"6 bytes", 0x000B, 0, WithCrc({0x01, 0x08, 0x00, 0x0B}), DiagnosticBadLength, 0},
      {"bad CRC", 0x000B, 0, BadCrc(WithCrc({0x01, 0x08, 0x00, 0x0B, 0x00, 0x01})),
       DiagnosticCrcError, 0},
      {"other slave", 0x000B, 0, WithCrc({0x02, 0x08, 0x00, 0x0B, 0x00, 0x01}),
       DiagnosticOtherSlave, 0},
      {"other function", 0x000B, 0, WithCrc({0x01, 0x03, 0x00, 0x0B, 0x00, 0x01}),
       DiagnosticOtherFunction, 0},
      {"fragment", 0x000B, 0, {0x01, 0x08, 0x00}, DiagnosticTooShort, 0},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    uint16_t value = 0x7777;
    EXPECT_EQ(Diagnostic(c.subFunction, c.data, value), c.code) << c.what;
    EXPECT_EQ(value, c.code > 0 ? c.value : 0x7777) << c.what;
  }
}

TEST_F(DeviceQueries, RestartAndListenOnlyAreNeverSent) {
  for (uint16_t sub : {0x0001, 0x0004}) {
    uint16_t value = 0;
    EXPECT_EQ(Diagnostic(sub, 0, value), DiagnosticBadSubFunction) << sub;
    EXPECT_EQ(TxLength, 0) << sub;
  }
  EXPECT_TRUE(slave_.Requests().empty());
}

}  // namespace
