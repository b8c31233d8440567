// Lines over the network, on the loopback only: the port field's forms, the
// Telnet and MBAP framing from published examples, answers in pieces, a far
// end that goes away, connections that fail, name servers that are late,
// late answers, a device server's notices; and the transactions against
// servers that no one here wrote: socat in front of a pseudo-terminal, a
// libmodbus Modbus TCP slave, ser2net with the COM port option, and mbpoll
// against the simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>

#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/line_address.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/telnet.h"
#include "tests/frame_support.h"
#include "tests/network_support.h"
#include "tests/pty_slave.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Open a port field's text as the open command does, with its timeout.
bool OpenLine(const std::string& field, int64_t receiveTimeout = 500) {
  ResetLinkSettings();
  LinkSettings.portName = field;
  LinkSettings.receiveTimeout = receiveTimeout;
  return OpenPort();
}

// The same for a server that is still starting: tried until it connects.
bool OpenWhenListening(const std::string& field) {
  for (int i = 0; i < 150; ++i) {
    if (OpenLine(field, 1000)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string Tcp(int port) {
  return "tcp://127.0.0.1:" + std::to_string(port);
}
std::string ModbusTcp(int port) {
  return "modbus-tcp://127.0.0.1:" + std::to_string(port);
}

class NetworkLine : public ::testing::Test {
 protected:
  void SetUp() override {
    MbapTransactionId = 0;
    late_.clear();
    OnLateAnswer = [](const uint8_t* frame, int64_t) { late_.push_back(GetU16(frame)); };
  }
  void TearDown() override {
    ClosePort();
    OnLateAnswer = nullptr;
    LastLineLoss = {};
  }
  static std::vector<uint16_t> late_;
};
std::vector<uint16_t> NetworkLine::late_;

// ---------------------------------------------------------------------------
// The port field's forms

TEST(LineAddress, FormsAndRefusals) {
  const struct {
    const char* field;
    LineKind kind;
    bool valid;
    const char* host;
    int port;
  } cases[] = {
      // The five forms, names, IPv4 and IPv6 in brackets.
      {"tcp://127.0.0.1:4001", LineKind::kTcp, true, "127.0.0.1", 4001},
      {"tcp://gateway.local:4001", LineKind::kTcp, true, "gateway.local", 4001},
      {"rfc2217://host:2217", LineKind::kRfc2217, true, "host", 2217},
      {"modbus-tcp://[::1]:502", LineKind::kModbusTcp, true, "::1", 502},
      {"modbus-tcp://10.0.0.5", LineKind::kModbusTcp, true, "10.0.0.5", 502},
      {"modbus-tcp://[fe80::1]", LineKind::kModbusTcp, true, "fe80::1", 502},
      {"TCP://host:1", LineKind::kTcp, true, "host", 1},
      {"tcp://host:65535", LineKind::kTcp, true, "host", 65535},
      {"udp://127.0.0.1:502", LineKind::kUdp, true, "127.0.0.1", 502},
      {"UDP://[::1]:1502", LineKind::kUdp, true, "::1", 1502},
      {"modbus-udp://gateway", LineKind::kModbusUdp, true, "gateway", 502},
      {"modbus-udp://[::1]:1502", LineKind::kModbusUdp, true, "::1", 1502},
      // Refused: no port where one is needed, ports out of range or not
      // numbers, IPv6 without brackets, a path, no host.
      {"tcp://host", LineKind::kTcp, false, "", 0},
      {"rfc2217://host", LineKind::kRfc2217, false, "", 0},
      {"udp://host", LineKind::kUdp, false, "", 0},
      {"modbus-udp://::1", LineKind::kModbusUdp, false, "", 0},
      {"tcp://host:", LineKind::kTcp, false, "", 0},
      {"tcp://host:0", LineKind::kTcp, false, "", 0},
      {"tcp://host:65536", LineKind::kTcp, false, "", 0},
      {"tcp://host:12a", LineKind::kTcp, false, "", 0},
      {"tcp://host:+12", LineKind::kTcp, false, "", 0},
      {"modbus-tcp://::1", LineKind::kModbusTcp, false, "", 0},
      {"modbus-tcp://::1:502", LineKind::kModbusTcp, false, "", 0},
      {"modbus-tcp://[::1", LineKind::kModbusTcp, false, "", 0},
      {"modbus-tcp://[::1]502", LineKind::kModbusTcp, false, "", 0},
      {"modbus-tcp://[host]:502", LineKind::kModbusTcp, false, "", 0},
      {"tcp://host:4001/x", LineKind::kTcp, false, "", 0},
      {"tcp://:4001", LineKind::kTcp, false, "", 0},
      {"tcp://", LineKind::kTcp, false, "", 0},
      {"tcp:// host:4001", LineKind::kTcp, false, "", 0},
      // Serial devices, as before.
      {"/dev/ttyUSB0", LineKind::kSerial, true, "", 0},
      {"COM3", LineKind::kSerial, true, "", 0},
      {"tcp:/host:1", LineKind::kSerial, true, "", 0},
      {" tcp://host:1", LineKind::kSerial, true, "", 0},
  };
  for (const auto& c : cases) {
    const LineAddress address = ParseLineAddress(c.field);
    EXPECT_EQ(address.kind, c.kind) << c.field;
    EXPECT_EQ(address.valid, c.valid) << c.field;
    if (!c.valid || c.kind == LineKind::kSerial) continue;
    EXPECT_EQ(address.host, c.host) << c.field;
    EXPECT_EQ(address.port, c.port) << c.field;
  }
}

// ---------------------------------------------------------------------------
// Telnet's framing

// The pieces one after the other.
Bytes Joined(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

// IAC SB COM-PORT command and text bytes up to a subnegotiation of size
// bytes from the option on, without its end.
Bytes SubnegotiationOpened(uint8_t command, size_t size) {
  Bytes stream(size + 2, 'x');
  const uint8_t start[] = {kTelnetIac, kTelnetSb, kOptionComPort, command};
  std::copy(std::begin(start), std::end(start), stream.begin());
  return stream;
}

// The data and the events of a stream read in one piece, and read again cut
// at every place: the same either way.
TEST(Telnet, ReadsDataAndCommandsCutAnywhere) {
  const struct {
    const char* what;
    Bytes stream;
    Bytes data;
    std::vector<TelnetEvent> events;
  } cases[] = {
      {"0xFF doubled in a value (register 0x00FF)",
       {0x01, 0x03, 0x02, 0x00, 0xFF, 0xFF, 0xB8, 0x44},
       {0x01, 0x03, 0x02, 0x00, 0xFF, 0xB8, 0x44},
       {}},
      {"NOP in the middle of an answer",
       {0x01, 0x06, 0xFF, 0xF1, 0x00, 0x01},
       {0x01, 0x06, 0x00, 0x01},
       {}},
      // RFC 2217's example: the server confirms 9600 baud.
      {"SET-BAUDRATE answer in the middle of an answer",
       {0x01, 0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0x03},
       {0x01, 0x03},
       {{kTelnetSb, kOptionComPort, {0x65, 0x00, 0x00, 0x25, 0x80}}}},
      {"a doubled 0xFF inside a subnegotiation",
       {0xFF, 0xFA, 0x2C, 0x6B, 0xFF, 0xFF, 0xFF, 0xF0},
       {},
       {{kTelnetSb, kOptionComPort, {0x6B, 0xFF}}}},
      {"negotiations around data",
       {0xFF, 0xFD, 0x2C, 0x42, 0xFF, 0xFB, 0x00},
       {0x42},
       {{kTelnetDo, kOptionComPort, {}}, {kTelnetWill, kOptionBinary, {}}}},
      // A subnegotiation past the bound is dropped whole, however it ends,
      // and the stream after it reads as before.
      {"a signature as long as the bound",
       Joined({SubnegotiationOpened(kComPortServer, kTelnetSubnegotiationMax), {0xFF, 0xF0, 0x42}}),
       {0x42},
       {{kTelnetSb, kOptionComPort,
         Joined({{kComPortServer}, Bytes(kTelnetSubnegotiationMax - 2, 'x')})}}},
      {"a signature one byte past the bound",
       Joined({SubnegotiationOpened(kComPortServer, kTelnetSubnegotiationMax + 1),
               {0xFF, 0xF0, 0x42}}),
       {0x42},
       {}},
      {"a doubled 0xFF as the byte past the bound",
       Joined({SubnegotiationOpened(kComPortServer, kTelnetSubnegotiationMax),
               {0xFF, 0xFF, 0x79, 0xFF, 0xF0, 0x42}}),
       {0x42},
       {}},
      {"an overlong one cut off by a NOP, a notice after it",
       Joined({SubnegotiationOpened(kComPortServer, 300),
               {0xFF, 0xF1, 0x42, 0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xF0}}),
       {0x42},
       {{kTelnetSb, kOptionComPort, {0x6B, 0x30}}}},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
      TelnetReader reader;
      Bytes data;
      std::vector<TelnetEvent> events;
      TelnetRead(reader, c.stream.data(), cut, data, events);
      TelnetRead(reader, c.stream.data() + cut, c.stream.size() - cut, data, events);
      EXPECT_EQ(data, c.data) << c.what << ", cut at " << cut;
      ASSERT_EQ(events.size(), c.events.size()) << c.what << ", cut at " << cut;
      for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].command, c.events[i].command) << c.what;
        EXPECT_EQ(events[i].option, c.events[i].option) << c.what;
        EXPECT_EQ(events[i].data, c.events[i].data) << c.what;
      }
    }
  }
}

TEST(Telnet, CommandsAsRfc2217WritesThem) {
  // SET-BAUDRATE 9600, SET-PARITY even; a value byte 0xFF doubled.
  EXPECT_EQ(ComPortCommand(kComSetBaudRate, BaudRateValue(9600)),
            (Bytes{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}));
  EXPECT_EQ(ComPortCommand(kComSetParity, {ComPortParity(2)}),
            (Bytes{0xFF, 0xFA, 0x2C, 0x03, 0x03, 0xFF, 0xF0}));
  EXPECT_EQ(ComPortCommand(kComSetBaudRate, BaudRateValue(0xFF)),
            (Bytes{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0}));
  Bytes escaped;
  const Bytes data = {0x01, 0xFF, 0x02, 0xFF};
  TelnetEscape(data.data(), data.size(), escaped);
  EXPECT_EQ(escaped, (Bytes{0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF}));
}

// ---------------------------------------------------------------------------
// MBAP framing

// The read of three registers from 0x006B of unit 0x11 as the Modbus
// literature gives it, in RTU and in MBAP: the same PDU.
TEST_F(NetworkLine, MbapReadAsPublished) {
  const Bytes request = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x6B, 0x00, 0x03};
  const Bytes answer = {0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x11, 0x03,
                        0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40};
  ScriptedServer server({{request.size(), {answer}}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port())));
  LinkSettings.slaveId = 0x11;
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0x006B, 3, values), 3);
  EXPECT_EQ(values, (std::vector<uint16_t>{0xAE41, 0x5652, 0x4340}));
  EXPECT_EQ(Bytes(TxFrame, TxFrame + TxLength), request);
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), answer);
  EXPECT_EQ(server.Received(), request);
}

// Answers to a read of two registers at 0 of unit 1, transaction 1: each
// fault of the header where an RTU answer's CRC is, and of the PDU as on
// the line.
TEST_F(NetworkLine, MbapAnswersJudged) {
  const Bytes good = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B};
  auto with = [&](size_t at, uint8_t value) {
    Bytes answer = good;
    answer[at] = value;
    return answer;
  };
  const struct {
    const char* what;
    Bytes answer;
    int code;
  } cases[] = {
      {"good", good, 2},
      {"protocol id 1", with(3, 0x01), MbapBadProtocol},
      // Out of step with the stream, so that it is not dropped as a late
      // answer: its own header tells it is another transaction's.
      {"another transaction's, protocol id 1",
       {0x00, 0x02, 0x00, 0x01, 0x00, 0x07, 0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B},
       MbapOtherTransaction},
      {"length one too many", with(5, 0x08), MbapBadLength},
      {"length one too few", with(5, 0x06), MbapBadLength},
      {"other unit", with(6, 0x02), ReadOtherSlave},
      {"other function", with(7, 0x04), ReadOtherFunction},
      {"byte count", with(8, 0x02), ReadBadByteCount},
      {"exception 02",
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02},
       ReadExceptionBase - 2},
      {"gateway target failed",
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0B},
       ReadExceptionBase - 11},
      {"header alone", {0x00, 0x01, 0x00, 0x00, 0x00, 0x07}, ReadTooShort},
      {"an RTU answer", {0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B, 0x5B, 0x0F}, ReadBadLength},
      {"a byte beyond the length",
       [&] {
         Bytes answer = good;
         answer.push_back(0x00);
         return answer;
       }(),
       ReadBadLength},
  };
  for (const auto& c : cases) {
    MbapTransactionId = 0;
    ScriptedServer server({{12, {c.answer}}});
    ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 150)) << c.what;
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 2, values), c.code) << c.what;
    ClosePort();
  }
}

// Answers that came after their request's timeout: dropped before the next
// request when they wait already, dropped and told by their transaction id
// when they come during it, never taken for the current answer.
TEST_F(NetworkLine, LateAnswersDropped) {
  auto answer = [](uint8_t id, uint8_t value) {
    return Bytes{0x00, id, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, value};
  };
  // The first request gets no answer in time; its answer comes in the same
  // segment as the second's, before it.
  Bytes both = answer(1, 0x11);
  const Bytes second = answer(2, 0x22);
  both.insert(both.end(), second.begin(), second.end());
  ScriptedServer server({{24, {both}}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 100));
  std::vector<uint16_t> values;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadTooShort);
  ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x22}));
  EXPECT_EQ(late_, (std::vector<uint16_t>{1}));
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), second);
}

// A transaction id is all of its 16 bits: an answer to 0100 is late to
// the request 0200, though their low bytes are the same.
TEST_F(NetworkLine, AnAnswerOfAnIdTwoHundredFiftySixApartIsLate) {
  Bytes both = {0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x11};
  const Bytes ours = {0x02, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x22};
  both.insert(both.end(), ours.begin(), ours.end());
  ScriptedServer server({{12, {both}}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 1000));
  MbapTransactionId = 0x01FF;
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x22}));
  EXPECT_EQ(late_, (std::vector<uint16_t>{0x0100}));
}

// The longest answer, an MBAP length of 254 (unit id and a PDU of 253
// bytes: the 251 bytes of a report of the server id), ends the exchange at
// its last byte; a byte that comes after it is no part of it.
TEST_F(NetworkLine, TheLongestAnswerEndsAtItsLength) {
  Bytes answer = {0x00, 0x01, 0x00, 0x00, 0x00, 0xFE, 0x01, 0x11, 0xFB};
  for (int i = 0; i < 251; ++i) answer.push_back(uint8_t('A' + i % 26));
  ScriptedServer server({{8, {answer, {0x00}}, 300}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 2000));
  std::vector<uint8_t> data;
  ASSERT_EQ(ReportServerId(data), 251);
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), answer);
}

// An exception answer to a request of each layout over Modbus TCP: the
// exception code stands after the unit id and the function, past the
// header, for a write's echo as for a read.
TEST_F(NetworkLine, MbapExceptionsOfEachLayout) {
  const struct {
    const char* what;
    size_t requestLength;
    uint8_t function;
    int (*run)();
    int code;
  } cases[] = {
      {"read", 12, 0x03,
       [] {
         std::vector<uint16_t> values;
         return ReadRegisters(3, 0, 1, values);
       },
       ReadExceptionBase - 2},
      {"write of a register", 12, 0x06, [] { return WriteSingleRegister(1, 2); },
       WriteSingleExceptionBase - 2},
      {"write of registers", 17, 0x10,
       [] {
         return WriteMultipleRegisters(1, {2, 3}, 2);
       },
       WriteMultiExceptionBase - 2},
      {"write of a coil", 12, 0x05, [] { return WriteSingleCoil(1, true); },
       WriteCoilExceptionBase - 2},
      {"masked write", 14, 0x16, [] { return MaskWriteRegister(1, 0x00F0, 0x0005); },
       MaskWriteExceptionBase - 2},
      {"diagnostic", 12, 0x08,
       [] {
         uint16_t answer = 0;
         return Diagnostic(0x0B, 0, answer);
       },
       DiagnosticExceptionBase - 2},
      {"device identification", 11, 0x2B,
       [] {
         DeviceIdPage page;
         return ReadDeviceIdentification(kDeviceIdBasic, 0, page);
       },
       DeviceIdExceptionBase - 2},
  };
  for (const auto& c : cases) {
    MbapTransactionId = 0;
    const Bytes exception = {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, uint8_t(c.function | 0x80),
                             0x02};
    ScriptedServer server({{c.requestLength, {exception}}});
    ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 1000)) << c.what;
    LinkSettings.slaveId = 1;
    EXPECT_EQ(c.run(), c.code) << c.what;
    ClosePort();
  }
}

TEST_F(NetworkLine, OnlyALateAnswerIsNoAnswer) {
  ScriptedServer server(
      {{12, {{0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x01}}}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 150));
  std::vector<uint16_t> values = {7};
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadTooShort);
  EXPECT_EQ(values, (std::vector<uint16_t>{7}));
  EXPECT_EQ(late_, (std::vector<uint16_t>{7}));
  EXPECT_EQ(RxLength, 0);
}

// ---------------------------------------------------------------------------
// Answers in pieces, and a far end that goes

// A read of two registers whose answer comes in two segments 30 ms apart,
// cut at every place: each is taken whole, over either framing.
TEST_F(NetworkLine, AnswerSplitAtEveryCut) {
  const Bytes rtu = WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B});
  const Bytes mbap = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B};
  for (const auto& [url, answer, requestLength] :
       {std::tuple{&Tcp, rtu, size_t{8}}, std::tuple{&ModbusTcp, mbap, size_t{12}}}) {
    for (size_t cut = 1; cut < answer.size(); ++cut) {
      MbapTransactionId = 0;
      const Bytes head(answer.begin(), answer.begin() + long(cut));
      const Bytes tail(answer.begin() + long(cut), answer.end());
      ScriptedServer server({{requestLength, {head, tail}, 30}});
      ASSERT_TRUE(OpenLine(url(server.Port()), 1000));
      std::vector<uint16_t> values;
      EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2) << url(0) << " cut at " << cut;
      EXPECT_EQ(values, (std::vector<uint16_t>{0x0A, 0x0B})) << url(0) << " cut at " << cut;
      ClosePort();
    }
  }
}

// The server closes in the middle of an answer: the read fails at once as
// with an adapter pulled out, not at the end of its timeout.
TEST_F(NetworkLine, CloseMidAnswerIsPortGone) {
  const Bytes rtu = WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B});
  ScriptedServer server({{8, {Bytes(rtu.begin(), rtu.begin() + 4)}, 0, true}});
  ASSERT_TRUE(OpenLine(Tcp(server.Port()), 3000));
  std::vector<uint16_t> values;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), ReadPortGone);
  EXPECT_LT(MillisSince(start), 1500);
  EXPECT_TRUE(SerialPortGone(PortHandle));
  EXPECT_EQ(RxLength, 4);
}

// Closed while idle: the next command is told at once.
TEST_F(NetworkLine, CloseWhileIdleToldAtNextCommand) {
  ScriptedServer server({{0, {}, 0, true}});
  ASSERT_TRUE(OpenLine(ModbusTcp(server.Port()), 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WriteSingleRegister(1, 2), WriteSinglePortGone);
  EXPECT_LT(MillisSince(start), 1500);
}

// A line gone, told by how it went, at once or at the next command: the
// server's close and its reset, each named after the address; then an
// adapter pulled out, which reads as ever after a network line went.
TEST_F(NetworkLine, APortGoneSaysHowItWent) {
  const std::string closed = " \u2013 Verbindung vom Server geschlossen.";
  const std::string reset = " \u2013 Verbindung vom Server zurückgesetzt.";
  const struct {
    const char* what;
    ScriptedServer::Step step;
    bool idle; /* gone before the command, not during it */
    const std::string& reason;
  } cases[] = {
      {"closed during a read", {8, {}, 0, true}, false, closed},
      {"closed while idle", {0, {}, 0, true}, true, closed},
      {"reset during a read", {8, {}, 0, true, true}, false, reset},
      {"reset while idle", {0, {}, 0, true, true}, true, reset},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.step});
    ASSERT_TRUE(OpenLine(Tcp(server.Port()), 3000)) << c.what;
    // Waited for, so that the request never goes out before the server's
    // end comes: a close with the request unread would be a reset.
    if (c.idle) {
      EXPECT_FALSE(SerialWaitInput(PortHandle, 3000000)) << c.what;
    }
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 2, values), ReadPortGone) << c.what;
    ClosePort();
    EXPECT_EQ(ResultText(ReadPortGone), "Port getrennt: " + Tcp(server.Port()) + c.reason)
        << c.what;
  }
  auto adapter = std::make_unique<PtySlave>();
  ASSERT_TRUE(adapter->Ok());
  ASSERT_TRUE(OpenToolPort(adapter->Path(), 3000));
  adapter.reset();
  std::vector<uint16_t> values;
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), ReadPortGone);
  CloseToolPort();
  EXPECT_EQ(ResultText(ReadPortGone), "Port getrennt (Gerät entfernt?).");
}

// ---------------------------------------------------------------------------
// Opening

// Ports that a test closes or hands to a server it starts: a second run of
// the tests at the same time, or any other program, must not be given one
// meanwhile and then answer there.
TEST(ReservedPort, NoOtherSocketGetsItButAServerCanListenThere) {
  const ReservedPort reserved;
  ASSERT_GT(reserved.Number(), 0);
  auto loopback = [&](int family) {
    sockaddr_storage address{};
    if (family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(uint16_t(reserved.Number()));
      in6->sin6_addr = in6addr_loopback;
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(uint16_t(reserved.Number()));
      in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    return address;
  };
  const int on = 1;
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family == AF_INET ? "127.0.0.1" : "::1");
    const sockaddr_storage address = loopback(family);
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    const int client = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(connect(client, reinterpret_cast<const sockaddr*>(&address), length), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    close(client);
    const int other = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(bind(other, reinterpret_cast<const sockaddr*>(&address), length), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    close(other);
    // A server told the port, binding as socat's reuseaddr does.
    const int server = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EXPECT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(server, 1), 0);
    const int reaching = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(reaching, reinterpret_cast<const sockaddr*>(&address), length), 0);
    close(reaching);
    close(server);
  }
}

TEST_F(NetworkLine, OpenRefusals) {
  const ReservedPort reserved;
  const int closed = reserved.Number();
  // A listener whose queue is full takes no more connections: the client's
  // connection attempts go unanswered.
  int port = 0;
  const int full = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  ASSERT_EQ(listen(full, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(fd);
  }
  const struct {
    std::string field;
    bool rs485;
    SerialOpenError error;
  } cases[] = {
      {Tcp(closed), false, SerialOpenError::kRefused},
      {"modbus-tcp://[::1]:" + std::to_string(closed), false, SerialOpenError::kRefused},
      {Tcp(port), false, SerialOpenError::kNoAnswer},
      // A name that no resolver takes, refused without asking a server.
      {"tcp://no..such..host:502", false, SerialOpenError::kNameNotFound},
      {"tcp://127.0.0.1", false, SerialOpenError::kBadAddress},
      {"modbus-tcp://::1", false, SerialOpenError::kBadAddress},
      {Tcp(closed), true, SerialOpenError::kRs485Network},
  };
  for (const auto& c : cases) {
    ResetLinkSettings();
    LinkSettings.portName = c.field;
    LinkSettings.receiveTimeout = 200;
    LinkSettings.rs485 = c.rs485;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(OpenPort()) << c.field;
    EXPECT_EQ(LastOpenFailure.error, c.error) << c.field;
    // Within the receive timeout, give or take the scheduler.
    EXPECT_LT(MillisSince(start), 600) << c.field;
    EXPECT_FALSE(PortIsOpen());
  }
  for (int fd : queued) close(fd);
  close(full);
}

// Each reason of a failed network open, as the log's "Grund:" line reads it.
TEST(NetworkOpenReason, EachReadsAsItsSentence) {
  const struct {
    SerialOpenError error;
    const char* starts;
  } cases[] = {
      {SerialOpenError::kNameNotFound, "Name nicht gefunden \u2013 "},
      {SerialOpenError::kNameTimeout, "Namensauflösung nicht rechtzeitig beendet \u2013 "},
      {SerialOpenError::kRefused, "Verbindung abgelehnt \u2013 "},
      {SerialOpenError::kNoAnswer, "keine Antwort vom Server \u2013 "},
      {SerialOpenError::kNoRfc2217, "Der Server unterstützt RFC 2217 nicht \u2013 "},
      {SerialOpenError::kBadAddress, "Adresse ungültig \u2013 "},
      {SerialOpenError::kRs485Network, "RS-485-Modus gilt nur für lokale Ports \u2013 "},
  };
  for (const auto& c : cases) {
    const std::string reason = OpenFailureReason({.error = c.error});
    EXPECT_EQ(reason.rfind(c.starts, 0), 0u) << reason;
  }
  EXPECT_EQ(OpenFailureReason({.error = SerialOpenError::kSettingRefused,
                               .refusedSetting = LineSetting::kBaudRate,
                               .refusedValue = 19200}),
            "Einstellungen abgelehnt \u2013 der Server nimmt Baudrate 19200 nicht an.");
  const struct {
    LineSetting setting;
    int64_t value;
    const char* text;
  } settings[] = {
      {LineSetting::kBaudRate, 1200, "Baudrate 1200"},
      {LineSetting::kDataBits, 7, "7 Datenbits"},
      {LineSetting::kParity, kParityNone, "Parität keine"},
      {LineSetting::kParity, kParityOdd, "Parität ungerade"},
      {LineSetting::kParity, kParityEven, "Parität gerade"},
      {LineSetting::kStopBits, 1, "1 Stoppbit"},
      {LineSetting::kStopBits, 2, "2 Stoppbits"},
  };
  for (const auto& s : settings) EXPECT_EQ(LineSettingText(s.setting, s.value), s.text);
}

// A host name looked up through a name server on the loopback, which the
// resolver of a child process is pointed at: a name that the server says
// does not exist is a name not found, one whose answer comes late or never
// is a lookup not ended (whether the open's time ran out or the resolver's
// own), for the name may well exist; a name answered in time is looked up
// and connected to.
TEST(NetworkNames, ALateNameServerIsNoMissingName) {
  if (geteuid() != 0) GTEST_SKIP() << "the mount namespace and port 53 need root";
  NameServer server({{"found.varlona.test", NameServer::Answer::kLoopback},
                     {"missing.varlona.test", NameServer::Answer::kNoSuchName},
                     {"late.varlona.test", NameServer::Answer::kLoopback, 700},
                     {"silent.varlona.test", NameServer::Answer::kSilent}});
  ASSERT_FALSE(server.Address().empty());
  const std::string notEnded =
      "Namensauflösung nicht rechtzeitig beendet \u2013 Timeout erhöhen oder die IP-Adresse "
      "eingeben";
  const struct {
    const char* host;
    int64_t timeoutMs;
    std::string reason;
  } cases[] = {
      {"found.varlona.test", 1000,
       "Verbindung abgelehnt \u2013 unter dieser Adresse und diesem Port nimmt kein Server "
       "Verbindungen an."},
      {"missing.varlona.test", 1000,
       "Name nicht gefunden \u2013 der Rechnername lässt sich nicht auflösen."},
      {"late.varlona.test", 300, notEnded},
      {"silent.varlona.test", 300, notEnded},
      // The resolver gives up after its one try of 2 s.
      {"silent.varlona.test", 5000, notEnded},
  };
  const ReservedPort closed;
  for (const auto& c : cases) {
    const std::string field =
        "tcp://" + std::string(c.host) + ":" + std::to_string(closed.Number());
    std::string failure;
    const Clock::time_point start = Clock::now();
    const std::string out = RunWithNameServer(
        server.Address(), {OPEN_REASON_PROBE, field, std::to_string(c.timeoutMs)}, &failure);
    const int64_t ms = MillisSince(start);
    ASSERT_TRUE(failure.empty()) << failure;
    // The probe prints the error's number, then the reason.
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.reason + "\n") << c.host << " in " << c.timeoutMs;
    // Within the timeout, the probe's start included: before the resolver
    // gives up where the timeout is shorter.
    EXPECT_LT(ms, c.timeoutMs + 1000) << c.host;
  }
}

// An RTU answer that came after its timeout, over tcp://, waits when the
// next request goes out: it is dropped, and the next answer is the next
// request's own.
TEST_F(NetworkLine, LateRtuAnswerDroppedBeforeTheNextRequest) {
  const Bytes first = WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x11});
  const Bytes second = WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x22});
  ScriptedServer server({{8, {Bytes{}, first}, 150}, {16, {second}}});
  ASSERT_TRUE(OpenLine(Tcp(server.Port()), 100));
  EXPECT_EQ(WriteSingleRegister(1, 0x11), WriteSingleTooShort);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(WriteSingleRegister(1, 0x22), 1);
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), second);
}

// ---------------------------------------------------------------------------
// RFC 2217 against a scripted server

// The client's opening: WILL BINARY, DO BINARY, WILL COM-PORT-OPTION.
constexpr size_t kClientOffers = 9;
// Then the settings: rate (10 bytes), data size, parity, stop size and
// control (7 bytes each) at 9600 8N1.
constexpr size_t kClientSettings = 10 + 4 * 7;

Bytes Confirm(uint8_t command, Bytes value) {
  return ComPortCommand(uint8_t(command + kComPortServer), value);
}

// A server that answers refuses at once, and the open fails then, not at
// its timeout; one that says nothing is waited for until the timeout.
TEST_F(NetworkLine, Rfc2217Refusals) {
  const Bytes agree = TelnetNegotiation(kTelnetDo, kOptionComPort);
  const struct {
    const char* what;
    std::vector<ScriptedServer::Step> steps;
    SerialOpenError error;
    const char* refused;
  } cases[] = {
      {"refuses the option",
       {{kClientOffers, {TelnetNegotiation(kTelnetDont, kOptionComPort)}}},
       SerialOpenError::kNoRfc2217,
       ""},
      {"a plain device server: no answer", {}, SerialOpenError::kNoRfc2217, ""},
      {"another rate",
       {{kClientOffers, {agree}},
        {kClientOffers + kClientSettings,
         {Confirm(kComSetBaudRate, BaudRateValue(19200)), Confirm(kComSetDataSize, {8}),
          Confirm(kComSetParity, {1}), Confirm(kComSetStopSize, {1})}}},
       SerialOpenError::kSettingRefused,
       "Baudrate 9600"},
      {"another parity",
       {{kClientOffers, {agree}},
        {kClientOffers + kClientSettings,
         {Confirm(kComSetBaudRate, BaudRateValue(9600)), Confirm(kComSetDataSize, {8}),
          Confirm(kComSetParity, {3}), Confirm(kComSetStopSize, {1})}}},
       SerialOpenError::kSettingRefused,
       "Parität keine"},
  };
  for (const auto& c : cases) {
    const bool answers = !c.steps.empty();
    const int64_t timeoutMs = answers ? 3000 : 300;
    ScriptedServer server(c.steps);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(OpenLine("rfc2217://127.0.0.1:" + std::to_string(server.Port()), timeoutMs))
        << c.what;
    if (answers) {
      EXPECT_LT(MillisSince(start), timeoutMs / 2) << c.what;
    }
    EXPECT_EQ(LastOpenFailure.error, c.error) << c.what;
    EXPECT_EQ(LineSettingText(LastOpenFailure.refusedSetting, LastOpenFailure.refusedValue),
              c.refused)
        << c.what;
  }
}

// Data through the option: a value 0x00FF doubled by the server, a NOP and
// a modem-state notice in the middle of the answer, the request's own 0xFF
// doubled on the way out; the control command's answer never awaited.
TEST_F(NetworkLine, Rfc2217DataFramed) {
  const Bytes agree = TelnetNegotiation(kTelnetDo, kOptionComPort);
  const Bytes confirmations = [] {
    Bytes all;
    for (const Bytes& b :
         {Confirm(kComSetBaudRate, BaudRateValue(9600)), Confirm(kComSetDataSize, {8}),
          Confirm(kComSetParity, {1}), Confirm(kComSetStopSize, {1})}) {
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }();
  // FC06 of 0x00FF to register 0x00FF: each 0xFF doubled in the request.
  const Bytes request = WithCrc({0x01, 0x06, 0x00, 0xFF, 0x00, 0xFF});
  Bytes escaped;
  TelnetEscape(request.data(), request.size(), escaped);
  Bytes answer = {0x01, 0x06, 0xFF, 0xF1, 0x00, 0xFF, 0xFF};
  const Bytes notice = {0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xF0};
  answer.insert(answer.end(), notice.begin(), notice.end());
  Bytes rest;
  TelnetEscape(request.data() + 4, request.size() - 4, rest);
  answer.insert(answer.end(), rest.begin(), rest.end());
  ScriptedServer server({{kClientOffers, {agree}},
                         {kClientOffers + kClientSettings, {confirmations}},
                         {kClientOffers + kClientSettings + escaped.size(), {answer}}});
  ASSERT_TRUE(OpenLine("rfc2217://127.0.0.1:" + std::to_string(server.Port()), 500));
  EXPECT_EQ(WriteSingleRegister(0x00FF, 0x00FF), 1);
  const Bytes received = server.Received();
  EXPECT_EQ(Bytes(received.end() - long(escaped.size()), received.end()), escaped);
}

// A device server that notifies its line and modem state between its
// answers, 500 notices after each of 200 answers: the reads go on, and of
// the 10⁵ notices the line keeps no more than the latest of each kind.
TEST_F(NetworkLine, Rfc2217NoticesKeepOnlyTheLatestState) {
  constexpr int kReads = 200;
  constexpr int kNoticesPerAnswer = 500;
  const Bytes request = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
  const Bytes value = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
  Bytes answer;
  TelnetEscape(value.data(), value.size(), answer);
  for (int i = 0; i < kNoticesPerAnswer; ++i) {
    // NOTIFY-LINESTATE (106) and NOTIFY-MODEMSTATE (107) by turns, each
    // with a state of its own.
    const Bytes notice = ComPortCommand(uint8_t(106 + i % 2), {uint8_t(i)});
    answer.insert(answer.end(), notice.begin(), notice.end());
  }
  std::vector<ScriptedServer::Step> steps = {
      {kClientOffers, {TelnetNegotiation(kTelnetDo, kOptionComPort)}},
      {kClientOffers + kClientSettings,
       {Confirm(kComSetBaudRate, BaudRateValue(9600)), Confirm(kComSetDataSize, {8}),
        Confirm(kComSetParity, {1}), Confirm(kComSetStopSize, {1})}}};
  for (size_t read = 1; read <= kReads + 1; ++read) {
    steps.push_back({kClientOffers + kClientSettings + read * request.size(), {answer}});
  }
  ScriptedServer server(steps);
  ASSERT_TRUE(OpenLine("rfc2217://127.0.0.1:" + std::to_string(server.Port()), 1000));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1);
  const int64_t before = HeapInUse();
  for (int read = 0; read < kReads; ++read) {
    ASSERT_EQ(ReadRegisters(3, 0, 1, values), 1) << "read " << read;
    ASSERT_EQ(values, (std::vector<uint16_t>{0x2A}));
  }
  // Each notice kept would take some 60 bytes: 6 MB in all.
  EXPECT_LT(HeapInUse() - before, 512 * 1024);
}

// A device server that opens a subnegotiation and sends 4 MB before its
// end: the answer inside it is no data, the read meets its timeout, and
// the line holds no more of it than a subnegotiation's bound; once the end
// comes, the next answer reads.
TEST_F(NetworkLine, Rfc2217ASubnegotiationWithoutEndHoldsNoMoreThanItsBound) {
  const Bytes request = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
  Bytes answer;
  const Bytes value = WithCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
  TelnetEscape(value.data(), value.size(), answer);
  const Bytes endless = SubnegotiationOpened(106, 4 << 20);
  const size_t opened = kClientOffers + kClientSettings;
  ScriptedServer server(
      {{kClientOffers, {TelnetNegotiation(kTelnetDo, kOptionComPort)}},
       {opened,
        {Confirm(kComSetBaudRate, BaudRateValue(9600)), Confirm(kComSetDataSize, {8}),
         Confirm(kComSetParity, {1}), Confirm(kComSetStopSize, {1})}},
       {opened + request.size(), {endless}},
       {opened + 2 * request.size(), {{kTelnetIac, kTelnetSe}, answer}}});
  ASSERT_TRUE(OpenLine("rfc2217://127.0.0.1:" + std::to_string(server.Port()), 300));
  const int64_t before = HeapInUse();
  std::vector<uint16_t> values;
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), ReadTooShort);
  EXPECT_EQ(ReadRegisters(3, 0, 1, values), 1);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x2A}));
  EXPECT_LT(HeapInUse() - before, 512 * 1024);
}

// ---------------------------------------------------------------------------
// Servers that no one here wrote

// socat as a plain device server in front of a pseudo-terminal with a
// scripted slave holding registers.
TEST_F(NetworkLine, SocatInFrontOfPty) {
  PtySlave slave;
  ASSERT_TRUE(slave.Ok());
  std::vector<uint16_t> holding(200);
  for (size_t i = 0; i < holding.size(); ++i) holding[i] = uint16_t(0x1000 + i);
  slave.SetResponder([&](const Bytes& request) {
    return RegisterAnswer(
        request, [&](uint16_t a) { return holding[a]; },
        [&](uint16_t a, uint16_t v) { holding[a] = v; });
  });
  const ReservedPort reserved;
  const int port = reserved.Number();
  ChildProcess socat({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                      "FILE:" + slave.Path() + ",raw,echo=0"});
  // socat serves the first connection only: no probe before it.
  ASSERT_TRUE(OpenWhenListening(Tcp(port)));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 10, 125, values), 125);
  EXPECT_EQ(values[0], 0x100A);
  EXPECT_EQ(values[124], 0x1000 + 134);
  const std::vector<uint16_t> written(123, 0xABFF);
  EXPECT_EQ(WriteMultipleRegisters(20, written, 123), 123);
  EXPECT_EQ(holding[142], 0xABFF);
}

// A libmodbus Modbus TCP slave holding registers and coils.
TEST_F(NetworkLine, LibmodbusTcpSlave) {
  const ReservedPort reserved;
  const int port = reserved.Number();
  modbus_t* context = modbus_new_tcp("127.0.0.1", port);
  ASSERT_NE(context, nullptr);
  modbus_mapping_t* map = modbus_mapping_new(2100, 2100, 200, 200);
  for (int i = 0; i < 200; ++i) map->tab_registers[i] = uint16_t(0x2200 + i * 0x0101);
  for (int i = 0; i < 2100; ++i) map->tab_input_bits[i] = i % 3 == 0;
  const int listener = modbus_tcp_listen(context, 1);
  ASSERT_GE(listener, 0);
  std::atomic<bool> done{false};
  std::thread slave([&] {
    modbus_tcp_accept(context, const_cast<int*>(&listener));
    modbus_set_indication_timeout(context, 0, 50000);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!done) {
      const int n = modbus_receive(context, query);
      if (n > 0) modbus_reply(context, query, n, map);
      if (n < 0 && errno != ETIMEDOUT) break;
    }
  });
  ASSERT_TRUE(OpenWhenListening(ModbusTcp(port)));
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0, 125, values), 125);
  EXPECT_EQ(values[124], uint16_t(0x2200 + 124 * 0x0101));
  const std::vector<uint16_t> written = {0x00FF, 0xFF00, 0x1234};
  EXPECT_EQ(WriteMultipleRegisters(5, written, 3), 3);
  EXPECT_EQ(WriteSingleRegister(9, 0xFFFF), 1);
  EXPECT_EQ(map->tab_registers[6], 0xFF00);
  EXPECT_EQ(map->tab_registers[9], 0xFFFF);
  std::vector<uint8_t> bits;
  ASSERT_EQ(ReadBits(2, 0, 2000, bits), 2000);
  EXPECT_EQ(bits[3], 1);
  EXPECT_EQ(bits[4], 0);
  EXPECT_EQ(WriteMultipleCoils(0, std::vector<uint8_t>(1968, 1), 1968), 1968);
  EXPECT_EQ(WriteSingleCoil(1999, true), 1);
  EXPECT_EQ(map->tab_bits[1967], 1);
  EXPECT_EQ(map->tab_bits[1999], 1);
  // libmodbus answers an address past its map with exception 02.
  EXPECT_EQ(ReadRegisters(4, 190, 20, values), ReadExceptionBase - 2);
  done = true;
  ClosePort();
  slave.join();
  close(listener);
  modbus_mapping_free(map);
  modbus_free(context);
}

// The simulator on each of its network forms, in RTU and in ASCII where a
// form carries a serial line's bytes. The first line of its stdout names
// the address to open.
TEST_F(NetworkLine, SimulatorServesEveryForm) {
  const struct {
    std::vector<std::string> options;
    const char* prefix;
    bool ascii = false;
  } cases[] = {
      {{"--tcp", "0"}, "tcp://127.0.0.1:"},
      {{"--modbus-tcp", "0", "--bind", "::1"}, "modbus-tcp://[::1]:"},
      {{"--rfc2217", "0"}, "rfc2217://127.0.0.1:"},
      {{"--modbus-tcp", "0", "--fault", "split=20"}, "modbus-tcp://127.0.0.1:"},
      {{"--tcp", "0", "--fault", "split=20"}, "tcp://127.0.0.1:"},
      {{"--udp", "0"}, "udp://127.0.0.1:"},
      {{"--modbus-udp", "0", "--bind", "::1"}, "modbus-udp://[::1]:"},
      {{"--tcp", "0", "--ascii"}, "tcp://127.0.0.1:", true},
      {{"--rfc2217", "0", "--ascii", "--fault", "split=20"}, "rfc2217://127.0.0.1:", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VARLONA_SLAVE};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ChildProcess simulator(argv, true);
    const std::string address = simulator.FirstLine();
    ASSERT_EQ(address.rfind(c.prefix, 0), 0u) << address;
    ResetLinkSettings();
    LinkSettings.portName = address;
    LinkSettings.receiveTimeout = 1000;
    LinkSettings.baudRate = 19200;
    LinkSettings.parity = 2;
    LinkSettings.ascii = c.ascii;
    ASSERT_TRUE(OpenPort()) << address;
    EXPECT_EQ(LineFraming() == Framing::kAscii, c.ascii) << address;
    std::vector<uint16_t> values;
    ASSERT_EQ(ReadRegisters(3, 250, 125, values), 125) << address;
    EXPECT_EQ(values[5], 255) << address;
    EXPECT_EQ(WriteSingleRegister(7, 0xFF0F), 1) << address;
    ASSERT_EQ(ReadRegisters(3, 7, 1, values), 1) << address;
    EXPECT_EQ(values[0], 0xFF0F) << address;
    EXPECT_EQ(WriteMultipleRegisters(300, {0x00FF, 0xFFFF}, 2), 2) << address;
    ASSERT_EQ(ReadRegisters(4, 300, 2, values), 2) << address;
    EXPECT_EQ(values[1], 65535 - 301) << address;
    EXPECT_EQ(MaskWriteRegister(300, 0xFF00, 0x0012), 1) << address;
    ASSERT_EQ(ReadWriteRegisters(300, 2, 302, {0xFFFF}, 1, values), 2) << address;
    EXPECT_EQ(values, (std::vector<uint16_t>{0x0012, 0xFFFF})) << address;
    std::vector<uint8_t> bits;
    EXPECT_EQ(WriteSingleCoil(9, true), 1) << address;
    EXPECT_EQ(WriteMultipleCoils(10, {1, 0, 1}, 3), 3) << address;
    ASSERT_EQ(ReadBits(1, 9, 4, bits), 4) << address;
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 1, 0, 1})) << address;
    EXPECT_EQ(ReadBits(2, 0, 2000, bits), 2000) << address;
    // The device queries, whose answers tell their own length.
    std::vector<uint8_t> serverId;
    ASSERT_GT(ReportServerId(serverId), 2) << address;
    EXPECT_EQ(serverId[0], 1) << address;
    DeviceIdPage page;
    ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 3) << address;
    EXPECT_EQ(page.objects[1].second, "varlona-slave") << address;
    uint16_t echoed = 0;
    EXPECT_EQ(Diagnostic(0, 0xFF00, echoed), 1) << address;
    EXPECT_EQ(echoed, 0xFF00) << address;
    ClosePort();
  }
}

// The simulator's line check over rfc2217:// takes the settings the client
// sent as its line's: those of the open, then those of a change on the open
// line, as a search of the settings makes it, its data bits where it names
// them and else those of the line.
TEST_F(NetworkLine, Rfc2217LineCheckTakesTheClientsSettings) {
  ChildProcess simulator(
      {VARLONA_SLAVE, "--rfc2217", "0", "--line-check", "--baud", "19200", "--parity", "even"},
      true);
  const std::string address = simulator.FirstLine();
  const struct {
    int64_t baud, parity, dataBits;
    int64_t then; /* the line's data bits after the change */
    int code;
  } cases[] = {
      {19200, kParityEven, 0, 8, 1},
      {19200, kParityNone, 0, 8, ReadTooShort},
      {9600, kParityEven, 0, 8, ReadCrcError},
      {19200, kParityEven, 7, 7, ReadTooShort},
      {19200, kParityEven, 0, 7, ReadTooShort},
      {19200, kParityEven, 8, 8, 1},
  };
  ResetLinkSettings();
  LinkSettings.portName = address;
  LinkSettings.receiveTimeout = 300;
  ASSERT_TRUE(OpenPort()) << address;
  for (const auto& c : cases) {
    ASSERT_TRUE(SerialSetLine(PortHandle, {c.baud, c.parity, 1.0f, c.dataBits}));
    EXPECT_EQ(SerialLineOf(PortHandle).dataBits, c.then)
        << c.baud << " " << c.parity << " " << c.dataBits;
    std::vector<uint16_t> values;
    EXPECT_EQ(ReadRegisters(3, 0, 1, values), c.code)
        << c.baud << " " << c.parity << " " << c.dataBits;
  }
  // A line without settings has none to change.
  ClosePort();
  ChildProcess plain({VARLONA_SLAVE, "--tcp", "0"}, true);
  LinkSettings.portName = plain.FirstLine();
  ASSERT_TRUE(OpenPort());
  EXPECT_FALSE(SerialSetLine(PortHandle, {19200, kParityEven, 1.0f}));
  ClosePort();
}

// mbpoll as a Modbus TCP master against the simulator.
TEST(NetworkPeers, MbpollReadsTheSimulator) {
  ChildProcess simulator({VARLONA_SLAVE, "--modbus-tcp", "0"}, true);
  const std::string address = simulator.FirstLine();
  const std::string port = address.substr(address.rfind(':') + 1);
  const std::string command = "mbpoll -m tcp -a 1 -r 101 -c 3 -1 -p " + port + " 127.0.0.1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char chunk[512];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
  EXPECT_EQ(pclose(out), 0) << text;
  // Reference 101 is register 100, whose start value is its address.
  EXPECT_NE(text.find("[101]: \t100"), std::string::npos) << text;
  EXPECT_NE(text.find("[103]: \t102"), std::string::npos) << text;
}

// ser2net as a device server with the COM port option in front of a
// pseudo-terminal with the simulator on it: the line settings sent arrive at
// the terminal, and the transactions pass through.
TEST_F(NetworkLine, Ser2netInFrontOfPty) {
  ChildProcess simulator({VARLONA_SLAVE}, true);
  const std::string pty = simulator.FirstLine();
  ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
  char folder[] = "/tmp/varlona-ser2net.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const ReservedPort reserved;
  const int port = reserved.Number();
  ChildProcess ser2net({"ser2net", "-n", "-u", "-P", std::string(folder) + "/pid", "-Y",
                        "connection: &line#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                            std::to_string(port) + "#  connector: serialdev," + pty +
                            ",9600n81,local#  options:#    kickolduser: true#    mdns: false"});
  ResetLinkSettings();
  LinkSettings.baudRate = 19200;
  LinkSettings.stopBits = 2.0f;
  bool open = false;
  for (int i = 0; i < 150 && !open; ++i) {
    LinkSettings.portName = "rfc2217://127.0.0.1:" + std::to_string(port);
    LinkSettings.receiveTimeout = 1000;
    open = OpenPort();
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(open) << int(LastOpenFailure.error);
  // The terminal's settings as ser2net set them: the rate and the stop bits
  // (a pseudo-terminal keeps no parity or data size of its own).
  const int fd = ::open(pty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  close(fd);
  EXPECT_EQ(cfgetospeed(&settings), speed_t(B19200));
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0x00FF, 3, values), 3);
  EXPECT_EQ(values[0], 0x00FF);
  EXPECT_EQ(WriteSingleRegister(0x00FF, 0xFFFF), 1);
  ASSERT_EQ(ReadRegisters(3, 0x00FF, 1, values), 1);
  EXPECT_EQ(values[0], 0xFFFF);
  // New settings on the open line, as a search of the settings sends them.
  EXPECT_TRUE(SerialSetLine(PortHandle, {38400, 0, 1.0f}));
  const int again = ::open(pty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(tcgetattr(again, &settings), 0);
  close(again);
  EXPECT_EQ(cfgetospeed(&settings), speed_t(B38400));
  EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);
  ClosePort();
  std::filesystem::remove_all(folder);
}

}  // namespace
