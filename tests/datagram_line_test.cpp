// Lines over UDP, on the loopback only: RTU frames (udp://) and MBAP frames
// (modbus-udp://) one to a datagram, against a scripted server that loses,
// duplicates, delays and reorders its answers and sends from another port.
// Each request takes the first datagram that answers it, and a datagram
// that answers anything else is never taken for a later request's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "tests/frame_support.h"
#include "tests/network_support.h"

namespace {

using Reply = DatagramServer::Reply;
using Script = std::vector<std::vector<Reply>>;

std::string Udp(int port) {
  return "udp://127.0.0.1:" + std::to_string(port);
}
std::string ModbusUdp(int port) {
  return "modbus-udp://127.0.0.1:" + std::to_string(port);
}

// The answers to a read of one register at 0 of slave 1, with its value.
Bytes Rtu(uint8_t value) {
  return WithCrc({0x01, 0x03, 0x02, 0x00, value});
}
Bytes Mbap(uint8_t transaction, uint8_t value) {
  return {0x00, transaction, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, value};
}

class DatagramLine : public ::testing::Test {
 protected:
  void SetUp() override {
    MbapTransactionId = 0;
    dropped_.clear();
    OnLateAnswer = [](const uint8_t* frame, int64_t n) { dropped_.emplace_back(frame, frame + n); };
  }
  void TearDown() override {
    ClosePort();
    OnLateAnswer = nullptr;
  }
  static bool Open(const std::string& field, int64_t receiveTimeout = 150) {
    ResetLinkSettings();
    LinkSettings.portName = field;
    LinkSettings.receiveTimeout = receiveTimeout;
    return OpenPort();
  }
  // Reads of one register at 0, a pause between them as a cyclic read
  // has: each read's result and the value it read (-1 for none).
  static std::vector<std::pair<int, int>> Reads(int count) {
    std::vector<std::pair<int, int>> results;
    for (int i = 0; i < count; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::vector<uint16_t> values;
      const int result = ReadRegisters(3, 0, 1, values);
      results.emplace_back(result, result == 1 ? values[0] : -1);
    }
    return results;
  }
  static std::vector<Bytes> dropped_;
};
std::vector<Bytes> DatagramLine::dropped_;

// ---------------------------------------------------------------------------
// The line itself

// The datagrams kept apart: each read takes one datagram whole, what did
// not fit in it dropped, and the count of bytes waiting is the next
// datagram's.
TEST_F(DatagramLine, EachReadTakesOneDatagram) {
  DatagramServer server({{{{1, 2, 3, 4, 5}}, {{6, 7}}, {{8, 9, 10}}}});
  ASSERT_TRUE(Open(Udp(server.Port())));
  EXPECT_EQ(SerialLineKind(PortHandle), LineKind::kUdp);
  EXPECT_TRUE(SerialCarriesDatagrams(PortHandle));
  const uint8_t request[] = {0xAA, 0xBB};
  ASSERT_EQ(SerialWrite(PortHandle, request, 2), 2);
  uint8_t buffer[8] = {};
  ASSERT_TRUE(SerialWaitInput(PortHandle, 1000000));
  EXPECT_EQ(SerialBytesWaiting(PortHandle), 5);
  EXPECT_EQ(SerialRead(PortHandle, buffer, 2), 2);
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{1, 2}));
  ASSERT_TRUE(SerialWaitInput(PortHandle, 1000000));
  EXPECT_EQ(SerialBytesWaiting(PortHandle), 2);
  EXPECT_EQ(SerialRead(PortHandle, buffer, 8), 2);
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{6, 7}));
  ASSERT_TRUE(SerialWaitInput(PortHandle, 1000000));
  EXPECT_EQ(SerialRead(PortHandle, buffer, 8), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{8, 9, 10}));
  EXPECT_EQ(SerialBytesWaiting(PortHandle), 0);
  EXPECT_EQ(server.Received(), (std::vector<Bytes>{{0xAA, 0xBB}}));
  EXPECT_FALSE(SerialPortGone(PortHandle));
}

// A UDP line has no connection to refuse: what fails at its open is the
// address, the name and the RS-485 mode, as over TCP; a port where no one
// listens opens, and its requests go unanswered, the line never gone.
TEST_F(DatagramLine, OpenRefusalsAndANobodyThere) {
  const struct {
    std::string field;
    bool rs485;
    SerialOpenError error;
  } cases[] = {
      {"udp://127.0.0.1", false, SerialOpenError::kBadAddress},
      {"modbus-udp://[::1", false, SerialOpenError::kBadAddress},
      {"udp://no..such..host:502", false, SerialOpenError::kNameNotFound},
      {"modbus-udp://127.0.0.1:1502", true, SerialOpenError::kRs485Network},
  };
  for (const auto& c : cases) {
    ResetLinkSettings();
    LinkSettings.portName = c.field;
    LinkSettings.rs485 = c.rs485;
    EXPECT_FALSE(OpenPort()) << c.field;
    EXPECT_EQ(LastOpenFailure.error, c.error) << c.field;
  }
  int nobody;
  {
    DatagramServer once({});
    nobody = once.Port();
  }
  ASSERT_TRUE(Open(ModbusUdp(nobody), 100));
  // The port unreachable that the first request brings back is told at the
  // second's send, which still goes.
  for (int i = 0; i < 3; ++i) {
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadTooShort);
    EXPECT_EQ(TxLength, 12);
    EXPECT_EQ(LastSentBytes, 12);
    EXPECT_FALSE(SerialPortGone(PortHandle));
  }
}

// ---------------------------------------------------------------------------
// Loss, duplication, reordering, strangers

// Three reads of one register over each framing, the server's datagrams
// scripted per request: the result and value of each read, and the
// datagrams dropped as answers to something else.
TEST_F(DatagramLine, EachRequestTakesOnlyItsOwnAnswer) {
  const int kLate = ReadTooShort;
  const struct {
    const char* what;
    bool mbap;
    Script script;
    std::vector<std::pair<int, int>> reads;
    std::vector<Bytes> dropped;
  } cases[] = {
      {"rtu answered",
       false,
       {{{Rtu(0x11)}}, {{Rtu(0x22)}}, {{Rtu(0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {}},
      {"mbap answered",
       true,
       {{{Mbap(1, 0x11)}}, {{Mbap(2, 0x22)}}, {{Mbap(3, 0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {}},
      // A datagram lost on the way is a timeout, the next request answered.
      {"rtu lost",
       false,
       {{}, {{Rtu(0x22)}}, {{Rtu(0x33)}}},
       {{kLate, -1}, {1, 0x22}, {1, 0x33}},
       {}},
      {"mbap lost",
       true,
       {{}, {{Mbap(2, 0x22)}}, {{Mbap(3, 0x33)}}},
       {{kLate, -1}, {1, 0x22}, {1, 0x33}},
       {}},
      // The late answer to the first request comes after the second went,
      // before or after the second's: by its transaction id it is dropped.
      {"mbap late, before the next answer",
       true,
       {{}, {{Mbap(1, 0x11)}, {Mbap(2, 0x22), 10}}, {{Mbap(3, 0x33)}}},
       {{kLate, -1}, {1, 0x22}, {1, 0x33}},
       {Mbap(1, 0x11)}},
      {"mbap late, reordered after the next answer",
       true,
       {{}, {{Mbap(2, 0x22)}, {Mbap(1, 0x11), 10}}, {{Mbap(3, 0x33), 10}}},
       {{kLate, -1}, {1, 0x22}, {1, 0x33}},
       {}},
      // An RTU answer has no id: a datagram of another slave or function
      // is dropped, the one that came late waits when the next request
      // goes and is dropped before it.
      {"rtu another slave's",
       false,
       {{{WithCrc({0x02, 0x03, 0x02, 0x00, 0x44})}, {Rtu(0x11), 10}}, {{Rtu(0x22)}}, {{Rtu(0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {WithCrc({0x02, 0x03, 0x02, 0x00, 0x44})}},
      {"rtu an earlier write's, late",
       false,
       {{{WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x05})}, {Rtu(0x11), 10}},
        {{Rtu(0x22)}},
        {{Rtu(0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x05})}},
      {"rtu late, reordered after the next answer",
       false,
       {{}, {{Rtu(0x22)}, {Rtu(0x11), 10}}, {{Rtu(0x33), 10}}},
       {{kLate, -1}, {1, 0x22}, {1, 0x33}},
       {}},
      // A duplicate is waiting when the next request goes, and is dropped
      // before it.
      {"rtu duplicated",
       false,
       {{{Rtu(0x11)}, {Rtu(0x11)}}, {{Rtu(0x22)}}, {{Rtu(0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {}},
      {"mbap duplicated",
       true,
       {{{Mbap(1, 0x11)}, {Mbap(1, 0x11)}}, {{Mbap(2, 0x22)}, {Mbap(2, 0x22)}}, {{Mbap(3, 0x33)}}},
       {{1, 0x11}, {1, 0x22}, {1, 0x33}},
       {}},
      // From another port of the server's host: never seen.
      {"rtu from elsewhere",
       false,
       {{{Rtu(0x99), 0, true}, {Rtu(0x11), 20}}, {{Rtu(0x99), 0, true}}, {{Rtu(0x33)}}},
       {{1, 0x11}, {kLate, -1}, {1, 0x33}},
       {}},
      {"mbap from elsewhere",
       true,
       {{{Mbap(1, 0x99), 0, true}, {Mbap(1, 0x11), 20}},
        {{Mbap(2, 0x99), 0, true}},
        {{Mbap(3, 0x33)}}},
       {{1, 0x11}, {kLate, -1}, {1, 0x33}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MbapTransactionId = 0;
    dropped_.clear();
    DatagramServer server(c.script);
    ASSERT_TRUE(Open(c.mbap ? ModbusUdp(server.Port()) : Udp(server.Port())));
    EXPECT_EQ(Reads(3), c.reads);
    EXPECT_EQ(dropped_, c.dropped);
    EXPECT_EQ(server.Received().size(), 3u);
    ClosePort();
  }
}

// The first datagram that answers the request is its answer, judged whole
// as on a serial line: a fault in it is the read's fault, and a second
// datagram never completes it.
TEST_F(DatagramLine, TheAnsweringDatagramIsJudged) {
  Bytes badCrc = Rtu(0x11);
  badCrc.back() ^= 0xFF;
  const Bytes rtu = Rtu(0x11);
  const struct {
    const char* what;
    bool mbap;
    std::vector<Reply> replies;
    int code;
  } cases[] = {
      {"rtu bad CRC", false, {{badCrc}, {Rtu(0x11), 10}}, ReadCrcError},
      {"rtu exception 02", false, {{WithCrc({0x01, 0x83, 0x02})}}, ReadExceptionBase - 2},
      {"rtu split in two",
       false,
       {{Bytes(rtu.begin(), rtu.begin() + 5)}, {Bytes(rtu.begin() + 5, rtu.end()), 10}},
       ReadBadLength},
      {"mbap exception 0B",
       true,
       {{{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0B}}},
       ReadExceptionBase - 11},
      {"mbap other unit",
       true,
       {{{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x02, 0x03, 0x02, 0, 1}}},
       ReadOtherSlave},
      {"mbap length past the datagram",
       true,
       {{{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00}}},
       ReadBadLength},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MbapTransactionId = 0;
    DatagramServer server({c.replies});
    ASSERT_TRUE(Open(c.mbap ? ModbusUdp(server.Port()) : Udp(server.Port())));
    std::vector<uint16_t> values = {7};
    EXPECT_EQ(ReadRegisters(3, 0, 1, values), c.code);
    EXPECT_EQ(values, (std::vector<uint16_t>{7}));
    EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), c.replies.front().datagram);
    ClosePort();
  }
}

// Every function the transactions offer goes out as one datagram over
// modbus-udp://, the request's PDU after the header as over TCP.
TEST_F(DatagramLine, AWriteIsOneDatagram) {
  const Bytes request = {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x00,
                         0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02};
  DatagramServer server(
      {{{{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x00, 0x01, 0x00, 0x02}}}});
  ASSERT_TRUE(Open(ModbusUdp(server.Port())));
  EXPECT_EQ(WriteMultipleRegisters(1, {0x000A, 0x0102}, 2), 2);
  EXPECT_EQ(server.Received(), (std::vector<Bytes>{request}));
}

}  // namespace
