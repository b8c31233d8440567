// The serial line's own functions (07, 11, 12, the restart and listen-only
// mode of 08), the file records (20, 21), the FIFO queue (24), a request of
// the operator's own and broadcast writes against a scripted slave on a
// pseudo-terminal: each request by the worked example of the Modbus
// application protocol specification (V1.1b3, 6.7 to 6.18), each failure
// reached by the answer that should reach it.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/transaction_line.h"

namespace {

using LineFunctions = TransactionLine;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The specification's two sub-requests of function 20: file 4 record 1
// and file 3 record 9, two registers each; and its record of function 21.
const std::vector<FileRecordRef> kReadExample = {{4, 1, 2}, {3, 9, 2}};
const std::vector<FileRecordRef> kWriteExample = {{4, 7, 3}};
const std::vector<uint16_t> kWriteValues = {0x06AF, 0x04BE, 0x100D};

TEST(LineFunctionFrames, RequestsHaveTheSpecificationsLayouts) {
  const struct {
    const char* what;
    int (*build)(uint8_t*);
    Bytes bytes;
  } cases[] = {
      {"07", [](uint8_t* f) { return BuildBareRequest(f, 1, 7); }, WithCrc({0x01, 0x07})},
      {"11", [](uint8_t* f) { return BuildBareRequest(f, 1, 11); }, WithCrc({0x01, 0x0B})},
      {"12", [](uint8_t* f) { return BuildBareRequest(f, 1, 12); }, WithCrc({0x01, 0x0C})},
      {"20", [](uint8_t* f) { return BuildReadFileRequest(f, 1, kReadExample.data(), 2); },
       WithCrc({0x01, 0x14, 0x0E, 0x06, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x06, 0x00, 0x03, 0x00,
                0x09, 0x00, 0x02})},
      {"21",
       [](uint8_t* f) {
         return BuildWriteFileRequest(f, 1, kWriteExample.data(), 1, kWriteValues.data());
       },
       WithCrc({0x01, 0x15, 0x0D, 0x06, 0x00, 0x04, 0x00, 0x07, 0x00, 0x03, 0x06, 0xAF, 0x04, 0xBE,
                0x10, 0x0D})},
      {"24", [](uint8_t* f) { return BuildReadFifoRequest(f, 1, 0x04DE); },
       WithCrc({0x01, 0x18, 0x04, 0xDE})},
      {"own",
       [](uint8_t* f) {
         const uint8_t pdu[] = {0x41, 0x00, 0x01};
         return BuildOwnRequest(f, 1, pdu, 3);
       },
       WithCrc({0x01, 0x41, 0x00, 0x01})},
  };
  for (const auto& c : cases) {
    uint8_t frame[kTxFrameSize];
    const int length = c.build(frame);
    EXPECT_EQ(Bytes(frame, frame + length), c.bytes) << c.what;
  }
}

// ---------------------------------------------------------------------------
// 07, 11, 12

TEST_F(LineFunctions, ExceptionStatusAnswers) {
  const AnswerCase cases[] = {
      {"the specification's example", WithCrc({0x01, 0x07, 0x6D}), 1},
      {"other slave", WithCrc({0x02, 0x07, 0x6D}), ExceptionStatusOtherSlave},
      {"other function", WithCrc({0x01, 0x08, 0x6D}), ExceptionStatusOtherFunction},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x07, 0x6D})), ExceptionStatusCrcError},
      {"a byte more", WithCrc({0x01, 0x07, 0x6D, 0x00}), ExceptionStatusBadLength},
      {"fragment", {0x01, 0x07, 0x6D}, ExceptionStatusTooShort},
      {"exception 01", WithCrc({0x01, 0x87, 0x01}), ExceptionStatusExceptionBase - 1},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    uint8_t status = 0x77;
    EXPECT_EQ(ReadExceptionStatus(status), c.code) << c.what;
    EXPECT_EQ(status, c.code > 0 ? 0x6D : 0x77) << c.what;
  }
  EXPECT_EQ(slave_.Requests().back(), WithCrc({0x01, 0x07}));
}

TEST_F(LineFunctions, EventCounterAnswers) {
  const AnswerCase cases[] = {
      {"the specification's example", WithCrc({0x01, 0x0B, 0xFF, 0xFF, 0x01, 0x08}), 1},
      {"other slave", WithCrc({0x03, 0x0B, 0xFF, 0xFF, 0x01, 0x08}), EventCounterOtherSlave},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x0B, 0xFF, 0xFF, 0x01, 0x08})), EventCounterCrcError},
      {"the count missing", WithCrc({0x01, 0x0B, 0xFF, 0xFF}), EventCounterBadLength},
      {"exception 04", WithCrc({0x01, 0x8B, 0x04}), EventCounterExceptionBase - 4},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    uint16_t status = 7, count = 7;
    EXPECT_EQ(GetCommEventCounter(status, count), c.code) << c.what;
    if (c.code > 0) {
      EXPECT_EQ(status, 0xFFFF);
      EXPECT_EQ(count, 0x0108);
    }
  }
}

TEST_F(LineFunctions, EventLogAnswers) {
  const Bytes example = WithCrc({0x01, 0x0C, 0x08, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00});
  Bytes sixtyFive = {0x01, 0x0C, 6 + 65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
  sixtyFive.resize(sixtyFive.size() + 65, 0x40);
  const AnswerCase cases[] = {
      {"the specification's example", example, 2},
      {"no event", WithCrc({0x01, 0x0C, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), 0},
      {"a byte count short of the counts",
       WithCrc({0x01, 0x0C, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}), EventLogBadByteCount},
      {"65 events", WithCrc(sixtyFive), EventLogBadByteCount},
      {"bad CRC", BadCrc(example), EventLogCrcError},
      {"other function", WithCrc({0x01, 0x0B, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
       EventLogOtherFunction},
      {"exception 01", WithCrc({0x01, 0x8C, 0x01}), EventLogExceptionBase - 1},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    CommEventLog log;
    log.status = 7;
    EXPECT_EQ(GetCommEventLog(log), c.code) << c.what;
    if (c.code == 2) {
      EXPECT_EQ(log.status, 0);
      EXPECT_EQ(log.eventCount, 0x0108);
      EXPECT_EQ(log.messageCount, 0x0121);
      EXPECT_EQ(log.events, (std::vector<uint8_t>{0x20, 0x00}));
    } else if (c.code < 0) {
      EXPECT_EQ(log.status, 7) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// 20, 21, 24

TEST_F(LineFunctions, ReadFileAnswers) {
  const Bytes example = WithCrc(
      {0x01, 0x14, 0x0C, 0x05, 0x06, 0x0D, 0xFE, 0x00, 0x20, 0x05, 0x06, 0x33, 0xCD, 0x00, 0x40});
  Bytes badSub = example, badType = example, badCount = example;
  badSub[3] = 0x07;
  badType[10] = 0x07;
  badCount[2] = 0x0B;
  const AnswerCase cases[] = {
      {"the specification's example", example, 2},
      {"a sub-response of another length", WithCrc(Bytes(badSub.begin(), badSub.end() - 2)),
       ReadFileBadSubLength},
      {"a reference type of 7", WithCrc(Bytes(badType.begin(), badType.end() - 2)),
       ReadFileBadReference},
      {"a byte count of 0B", WithCrc(Bytes(badCount.begin(), badCount.end() - 2)),
       ReadFileBadByteCount},
      {"a register short", WithCrc(Bytes(example.begin(), example.end() - 4)), ReadFileBadLength},
      {"bad CRC", BadCrc(example), ReadFileCrcError},
      {"other slave", WithCrc({0x05, 0x94, 0x02}), ReadFileOtherSlave},
      {"exception 02", WithCrc({0x01, 0x94, 0x02}), ReadFileExceptionBase - 2},
  };
  using Records = std::vector<std::vector<uint16_t>>;
  const Records old = {{7}};
  const Records read = {{0x0DFE, 0x0020}, {0x33CD, 0x0040}};
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    Records records = old;
    EXPECT_EQ(ReadFileRecords(kReadExample, records), c.code) << c.what;
    EXPECT_EQ(records, c.code > 0 ? read : old) << c.what;
  }
}

TEST_F(LineFunctions, WriteFileAnswersAreTheRequestEchoed) {
  const Bytes request = WithCrc({0x01, 0x15, 0x0D, 0x06, 0x00, 0x04, 0x00, 0x07, 0x00, 0x03, 0x06,
                                 0xAF, 0x04, 0xBE, 0x10, 0x0D});
  Bytes altered(request.begin(), request.end() - 2);
  altered[11] ^= 0x01;
  const AnswerCase cases[] = {
      {"the specification's echo", request, 1},
      {"a value altered", WithCrc(altered), WriteFileBadEcho},
      {"a register short", WithCrc(Bytes(request.begin(), request.end() - 4)), WriteFileBadLength},
      {"bad CRC", BadCrc(request), WriteFileCrcError},
      {"exception 04", WithCrc({0x01, 0x95, 0x04}), WriteFileExceptionBase - 4},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    EXPECT_EQ(WriteFileRecords(kWriteExample, kWriteValues), c.code) << c.what;
    EXPECT_EQ(slave_.Requests().back(), request) << c.what;
  }
}

TEST_F(LineFunctions, FifoAnswers) {
  Bytes full = {0x01, 0x18, 0x00, 2 + 64, 0x00, 32};
  full.resize(full.size() + 64, 0x11);
  const AnswerCase cases[] = {
      {"the specification's example",
       WithCrc({0x01, 0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84}), 2},
      {"an empty queue", WithCrc({0x01, 0x18, 0x00, 0x02, 0x00, 0x00}), 0},
      {"a count the byte count does not hold",
       WithCrc({0x01, 0x18, 0x00, 0x06, 0x00, 0x03, 0x01, 0xB8, 0x12, 0x84}), ReadFifoBadByteCount},
      {"32 values", WithCrc(full), ReadFifoTooMany},
      {"a byte count past the frame that matches the count",
       WithCrc({0x01, 0x18, 0x00, 0x08, 0x00, 0x03, 0x01, 0xB8, 0x12, 0x84}), ReadFifoBadByteCount},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x18, 0x00, 0x02, 0x00, 0x00})), ReadFifoCrcError},
      {"exception 03", WithCrc({0x01, 0x98, 0x03}), ReadFifoExceptionBase - 3},
  };
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    std::vector<uint16_t> values = {7};
    EXPECT_EQ(ReadFifoQueue(0x04DE, values), c.code) << c.what;
    if (c.code == 2) {
      EXPECT_EQ(values, (std::vector<uint16_t>{0x01B8, 0x1284}));
    } else if (c.code < 0) {
      EXPECT_EQ(values, std::vector<uint16_t>{7}) << c.what;
    }
  }
}

// What the specification's limits refuse before anything goes out.
TEST_F(LineFunctions, FileRequestsBeyondTheLimitsAreRefusedUnsent) {
  std::vector<std::vector<uint16_t>> records;
  const std::vector<FileRecordRef> many(36, FileRecordRef{1, 0, 1});
  const std::vector<uint16_t> values(120, 0);
  struct Case {
    const char* what;
    int code;
  } cases[] = {
      {"no sub-request", ReadFileRecords({}, records)},
      {"36 sub-requests", ReadFileRecords(many, records)},
      {"a record of no register", ReadFileRecords({{1, 0, 0}}, records)},
      {"record 10000", ReadFileRecords({{1, 10000, 1}}, records)},
      {"122 registers: 246 bytes of answer", ReadFileRecords({{1, 0, 122}}, records)},
      {"a write of 120 registers: 247 bytes of request", WriteFileRecords({{1, 0, 120}}, values)},
      {"a write whose values are fewer", WriteFileRecords({{1, 0, 3}}, {1, 2})},
  };
  const int expected[] = {ReadFileBadCount, ReadFileBadCount,  ReadFileBadCount, ReadFileBadCount,
                          ReadFileTooLong,  WriteFileBadCount, WriteFileBadCount};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].code, expected[i]) << cases[i].what;
  }
  EXPECT_TRUE(slave_.Requests().empty());
  // The most of each goes out.
  Answer(WithCrc({0x01, 0x94, 0x02}));
  EXPECT_EQ(ReadFileRecords({{1, 9999, 121}}, records), ReadFileExceptionBase - 2);
  Answer(WithCrc({0x01, 0x95, 0x02}));
  EXPECT_EQ(WriteFileRecords({{1, 0, 119}}, std::vector<uint16_t>(119, 0)),
            WriteFileExceptionBase - 2);
  EXPECT_EQ(slave_.Requests().size(), 2u);
}

// ---------------------------------------------------------------------------
// 08: restart and listen only

TEST_F(LineFunctions, RestartIsEchoedAndListenOnlyAwaitsNoAnswer) {
  Answer(WithCrc({0x01, 0x08, 0x00, 0x01, 0xFF, 0x00}));
  EXPECT_EQ(RestartCommunications(true), 1);
  EXPECT_EQ(slave_.Requests().back(), WithCrc({0x01, 0x08, 0x00, 0x01, 0xFF, 0x00}));
  Answer(WithCrc({0x01, 0x08, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(RestartCommunications(false), 1);
  Answer(WithCrc({0x01, 0x88, 0x01}));
  EXPECT_EQ(RestartCommunications(false), DiagnosticExceptionBase - 1);
  // Listen only: the turnaround, not the receive timeout.
  LinkSettings.turnaroundMs = 40;
  slave_.QueueSilence();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(ForceListenOnly(), 1);
  EXPECT_LT(MsSince(start), 140);
  ASSERT_TRUE(slave_.WaitForRequests(4, 500));
  EXPECT_EQ(slave_.Requests().back(), WithCrc({0x01, 0x08, 0x00, 0x04, 0x00, 0x00}));
  // The diagnostic register, sub-function 02.
  uint16_t value = 0;
  Answer(WithCrc({0x01, 0x08, 0x00, 0x02, 0x12, 0x34}));
  EXPECT_EQ(Diagnostic(0x0002, 0, value), 1);
  EXPECT_EQ(value, 0x1234);
}

// ---------------------------------------------------------------------------
// A request of the operator's own

TEST_F(LineFunctions, OwnRequestsAnswerEndsAtTheLinesSilence) {
  const AnswerCase cases[] = {
      {"an answer of 7 bytes", WithCrc({0x01, 0x41, 0x02, 0xAB, 0xCD}), 7},
      {"an answer without data", WithCrc({0x01, 0x41}), 4},
      {"exception 01", WithCrc({0x01, 0xC1, 0x01}), OwnRequestExceptionBase - 1},
      {"a flagged answer of 6 bytes", WithCrc({0x01, 0xC1, 0x01, 0x00}), OwnRequestBadLength},
      {"other slave", WithCrc({0x02, 0x41, 0x00}), OwnRequestOtherSlave},
      {"other function", WithCrc({0x01, 0x42, 0x00}), OwnRequestOtherFunction},
      {"bad CRC", BadCrc(WithCrc({0x01, 0x41, 0x02, 0xAB, 0xCD})), OwnRequestCrcError},
      {"three bytes", {0x01, 0x41, 0x02}, OwnRequestTooShort},
  };
  const Bytes pdu = {0x41, 0x00, 0x01};
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(OwnRequest(pdu), c.code) << c.what;
    // A pause of 3.5 characters ended it, not the receive timeout.
    EXPECT_LT(MsSince(start), 120) << c.what;
    EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), c.answer) << c.what;
  }
  EXPECT_EQ(slave_.Requests().back(), WithCrc({0x01, 0x41, 0x00, 0x01}));
  // Answered in two pieces with a pause shorter than 3.5 characters: one answer.
  slave_.QueueReply(Reply{WithCrc({0x01, 0x41, 0x02, 0xAB, 0xCD}), 0, 3, 1});
  EXPECT_EQ(OwnRequest(pdu), 7);
}

TEST_F(LineFunctions, OwnPdusOutsideTheProtocolAreRefusedUnsent) {
  for (const Bytes& pdu :
       {Bytes{}, Bytes{0x00, 0x01}, Bytes{0x80}, Bytes{0xFF, 0x00}, Bytes(254, 0x41)}) {
    EXPECT_EQ(OwnRequest(pdu), OwnRequestBadPdu) << pdu.size();
    EXPECT_EQ(TxLength, 0);
  }
  EXPECT_TRUE(slave_.Requests().empty());
  // 253 bytes and function 127 go.
  Answer(WithCrc({0x01, 0x7F}));
  Bytes longest(253, 0x00);
  longest[0] = 0x7F;
  EXPECT_EQ(OwnRequest(longest), 4);
}

// ---------------------------------------------------------------------------
// Broadcast

TEST_F(LineFunctions, ABroadcastWriteAwaitsNoAnswerAndLeavesTheTurnaround) {
  LinkSettings.slaveId = 0;
  LinkSettings.turnaroundMs = 60;
  slave_.QueueSilence();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
  const int64_t took = MsSince(start);
  EXPECT_GE(took, 60);
  EXPECT_LT(took, 140);  // not the receive timeout of 150 ms and more
  EXPECT_EQ(RxLength, 0);
  ASSERT_TRUE(slave_.WaitForRequests(1, 500));
  EXPECT_EQ(slave_.Requests()[0], WithCrc({0x00, 0x06, 0x00, 0x01, 0x00, 0x03}));
  // Every broadcast write: 05, 15, 16 and 22.
  for (int i = 0; i < 4; ++i) slave_.QueueSilence();
  EXPECT_EQ(WriteSingleCoil(2, true), 1);
  EXPECT_EQ(WriteMultipleCoils(3, {1, 0, 1}, 3), 3);
  EXPECT_EQ(WriteMultipleRegisters(4, {5, 6}, 2), 2);
  EXPECT_EQ(MaskWriteRegister(5, 0x00F2, 0x0025), 1);
  ASSERT_TRUE(slave_.WaitForRequests(5, 500));
  for (const Bytes& request : slave_.Requests()) EXPECT_EQ(request[0], 0x00);
}

// An answer to a broadcast is no answer: the write succeeds, the bytes are
// counted as what came, and the next request waits for a quiet line.
TEST_F(LineFunctions, AnAnswerToABroadcastIsNeverCredited) {
  LinkSettings.slaveId = 0;
  Answer(WithCrc({0x00, 0x06, 0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(WriteSingleRegister(1, 3), 1);
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), WithCrc({0x00, 0x06, 0x00, 0x01, 0x00, 0x03}));
  LinkSettings.slaveId = 1;
  Answer(WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x04}));
  EXPECT_EQ(WriteSingleRegister(1, 4), 1);
}

TEST_F(LineFunctions, EveryOtherFunctionRefusesSlaveIdZeroUnsent) {
  LinkSettings.slaveId = 0;
  std::vector<uint16_t> values;
  std::vector<uint8_t> bits;
  uint8_t status = 0;
  uint16_t word = 0, count = 0;
  CommEventLog log;
  std::vector<std::vector<uint16_t>> records;
  const int codes[] = {
      ReadRegisters(3, 0, 1, values),
      ReadBits(1, 0, 1, bits),
      ReadWriteRegisters(0, 1, 0, {1}, 1, values),
      ReadExceptionStatus(status),
      GetCommEventCounter(word, count),
      GetCommEventLog(log),
      Diagnostic(0x000B, 0, word),
      RestartCommunications(false),
      ForceListenOnly(),
      ReadFileRecords(kReadExample, records),
      WriteFileRecords(kWriteExample, kWriteValues),
      ReadFifoQueue(0, values),
      OwnRequest({0x41}),
  };
  for (int code : codes) EXPECT_EQ(code, BroadcastRefused);
  EXPECT_EQ(TxLength, 0);
  EXPECT_TRUE(slave_.Requests().empty());
}

}  // namespace
