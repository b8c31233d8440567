// Modbus ASCII on a pseudo-terminal: the frames of the published examples,
// every function of the transactions in ASCII against a slave that answers
// in it, and each malformed answer judged with its family's code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/transaction_line.h"

namespace {

Bytes Chars(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The ASCII frame of bytes (slave id and PDU): ":", the bytes and their LRC
// in upper-case hex, CR LF.
Bytes Ascii(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  Bytes withLrc = bytes;
  withLrc.push_back(uint8_t(-sum));
  Bytes frame = {':'};
  for (uint8_t b : withLrc) {
    frame.push_back(uint8_t(kDigits[b >> 4]));
    frame.push_back(uint8_t(kDigits[b & 15]));
  }
  frame.push_back('\r');
  frame.push_back('\n');
  return frame;
}

// The RTU frame, CRC appended, of an ASCII request; nullopt for characters
// that are no frame.
std::optional<Bytes> RtuOf(const Bytes& chars) {
  if (chars.size() < 7 || chars.front() != ':' || chars[chars.size() - 2] != '\r') return {};
  Bytes bytes;
  for (size_t i = 1; i + 3 < chars.size(); i += 2) {
    bytes.push_back(uint8_t(
        std::stoi(std::string(chars.begin() + long(i), chars.begin() + long(i) + 2), nullptr, 16)));
  }
  bytes.pop_back();  // the LRC
  return WithCrc(bytes);
}

// A slave in ASCII whose registers hold 0x1000 + address and whose bits are
// set at odd addresses: each request decoded, answered as an RTU slave
// would, and the answer put into ASCII.
std::optional<Reply> AsciiSlave(const Bytes& chars) {
  const std::optional<Bytes> rtu = RtuOf(chars);
  if (!rtu) return {};
  const uint8_t function = (*rtu)[1];
  std::optional<Reply> reply =
      function == 1 || function == 2 || function == 5 || function == 15
          ? BitAnswer(*rtu, [](uint16_t address) { return uint8_t(address & 1); })
          : RegisterAnswer(*rtu, [](uint16_t address) { return uint16_t(0x1000 + address); });
  if (reply) reply->bytes = Ascii(Bytes(reply->bytes.begin(), reply->bytes.end() - 2));
  return reply;
}

class AsciiLine : public TransactionLine {
 protected:
  void SetUp() override {
    TransactionLine::SetUp();
    OpenPortAscii = true;
  }
  void TearDown() override {
    OpenPortAscii = false;
    TransactionLine::TearDown();
  }
};

// The frames of the literature: the LRC is the two's complement of the
// bytes' sum, the hex digits upper case.
TEST(AsciiFraming, PublishedFrames) {
  const struct {
    Bytes rtu; /* without its CRC */
    const char* ascii;
  } cases[] = {
      // Read two holding registers at 0 of slave 1.
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, ":010300000002FA\r\n"},
      // Read three holding registers at 0x006B of slave 0x11.
      {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, ":1103006B00037E\r\n"},
      // Switch coil 0x00AC of slave 0x11 on.
      {{0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00}, ":110500ACFF003F\r\n"},
      // Report server id of slave 0xF7: the LRC wraps the sum past 0xFF.
      {{0xF7, 0x11}, ":F711F8\r\n"},
  };
  for (const auto& c : cases) {
    const Bytes rtu = WithCrc(c.rtu);
    std::copy(rtu.begin(), rtu.end(), TxFrame);
    const int64_t n = FrameRequest(Framing::kAscii, int64_t(rtu.size()));
    EXPECT_EQ(std::string(TxFrame, TxFrame + n), c.ascii);
    EXPECT_EQ(Ascii(c.rtu), Chars(c.ascii));
    EXPECT_EQ(Bytes(RequestBytes(), RequestBytes() + c.rtu.size()), c.rtu) << c.ascii;
  }
}

// Every function the transactions send, framed as ASCII and answered in it.
TEST_F(AsciiLine, EveryFunctionInAscii) {
  slave_.SetResponder(AsciiSlave);
  std::vector<uint16_t> values;
  ASSERT_EQ(ReadRegisters(3, 0x10, 2, values), 2);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x1010, 0x1011}));
  EXPECT_EQ(std::string(TxFrame, TxFrame + TxLength), ":010300100002EA\r\n");
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), Ascii({0x01, 0x03, 0x04, 0x10, 0x10, 0x10, 0x11}));
  ASSERT_EQ(ReadRegisters(4, 0x7D, 125, values), 125);
  EXPECT_EQ(values.back(), 0x1000 + 0x7D + 124);
  EXPECT_EQ(RxLength, 1 + 2 * (3 + 250 + 1) + 2);
  EXPECT_EQ(WriteSingleRegister(7, 0xBEEF), 1);
  EXPECT_EQ(WriteMultipleRegisters(7, std::vector<uint16_t>(123, 0x55AA), 123), 123);
  EXPECT_EQ(TxLength, kLongestAsciiFrame - 2);
  EXPECT_EQ(MaskWriteRegister(7, 0x00F2, 0x0025), 1);
  ASSERT_EQ(ReadWriteRegisters(0x20, 3, 0x30, {1, 2}, 2, values), 3);
  EXPECT_EQ(values, (std::vector<uint16_t>{0x1020, 0x1021, 0x1022}));
  std::vector<uint8_t> bits;
  ASSERT_EQ(ReadBits(1, 0, 10, bits), 10);
  EXPECT_EQ(bits, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  ASSERT_EQ(ReadBits(2, 1, 2000, bits), 2000);
  EXPECT_EQ(WriteSingleCoil(3, true), 1);
  EXPECT_EQ(WriteMultipleCoils(3, std::vector<uint8_t>(1968, 1), 1968), 1968);
  EXPECT_EQ(TxLength, kLongestAsciiFrame - 2);

  // The device queries, answered from a script.
  slave_.SetResponder({});
  slave_.QueueReply(
      {Ascii({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x04, 'A', 'C', 'M', 'E'})});
  DeviceIdPage page;
  ASSERT_EQ(ReadDeviceIdentification(kDeviceIdBasic, 0, page), 1);
  EXPECT_EQ(page.objects.front().second, "ACME");
  slave_.QueueReply({Ascii({0x01, 0x11, 0x02, 0x42, 0xFF})});
  std::vector<uint8_t> server;
  ASSERT_EQ(ReportServerId(server), 2);
  EXPECT_EQ(server, (std::vector<uint8_t>{0x42, 0xFF}));
  slave_.QueueReply({Ascii({0x01, 0x08, 0x00, 0x0B, 0x00, 0x2A})});
  uint16_t counter = 0;
  ASSERT_EQ(Diagnostic(0x0B, 0, counter), 1);
  EXPECT_EQ(counter, 0x2A);
  EXPECT_EQ(std::string(TxFrame, TxFrame + TxLength), ":0108000B0000EC\r\n");
}

// The serial line's functions, the file records, the FIFO queue, the
// restart and a request of the operator's own in ASCII, answered with the
// specification's examples put into it: each request's characters and each
// answer taken, the operator's own ended by its CR LF.
TEST_F(AsciiLine, TheLineFunctionsFilesAndOwnRequestsInAscii) {
  slave_.QueueReply({Ascii({0x01, 0x07, 0x6D})});
  uint8_t status = 0;
  ASSERT_EQ(ReadExceptionStatus(status), 1);
  EXPECT_EQ(status, 0x6D);
  EXPECT_EQ(std::string(TxFrame, TxFrame + TxLength), ":0107F8\r\n");
  slave_.QueueReply({Ascii({0x01, 0x0B, 0xFF, 0xFF, 0x01, 0x08})});
  uint16_t word = 0, count = 0;
  ASSERT_EQ(GetCommEventCounter(word, count), 1);
  EXPECT_EQ(count, 0x0108);
  slave_.QueueReply({Ascii({0x01, 0x0C, 0x08, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00})});
  CommEventLog log;
  ASSERT_EQ(GetCommEventLog(log), 2);
  EXPECT_EQ(log.messageCount, 0x0121);
  slave_.QueueReply({Ascii(
      {0x01, 0x14, 0x0C, 0x05, 0x06, 0x0D, 0xFE, 0x00, 0x20, 0x05, 0x06, 0x33, 0xCD, 0x00, 0x40})});
  std::vector<std::vector<uint16_t>> records;
  ASSERT_EQ(ReadFileRecords({{4, 1, 2}, {3, 9, 2}}, records), 2);
  EXPECT_EQ(records, (std::vector<std::vector<uint16_t>>{{0x0DFE, 0x0020}, {0x33CD, 0x0040}}));
  const Bytes write = {0x01, 0x15, 0x0D, 0x06, 0x00, 0x04, 0x00, 0x07,
                       0x00, 0x03, 0x06, 0xAF, 0x04, 0xBE, 0x10, 0x0D};
  slave_.QueueReply({Ascii(write)});
  ASSERT_EQ(WriteFileRecords({{4, 7, 3}}, {0x06AF, 0x04BE, 0x100D}), 1);
  EXPECT_EQ(Bytes(TxFrame, TxFrame + TxLength), Ascii(write));
  slave_.QueueReply({Ascii({0x01, 0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84})});
  std::vector<uint16_t> fifo;
  ASSERT_EQ(ReadFifoQueue(0x04DE, fifo), 2);
  EXPECT_EQ(fifo, (std::vector<uint16_t>{0x01B8, 0x1284}));
  slave_.QueueReply({Ascii({0x01, 0x08, 0x00, 0x01, 0xFF, 0x00})});
  EXPECT_EQ(RestartCommunications(true), 1);
  // A wrong LRC in the echo of a write is its family's fault.
  Bytes badLrc = Ascii(write);
  badLrc[badLrc.size() - 3] ^= 0x01;
  slave_.QueueReply({badLrc});
  EXPECT_EQ(WriteFileRecords({{4, 7, 3}}, {0x06AF, 0x04BE, 0x100D}),
            WriteFileAsciiFault - kAsciiLrc);
  const Bytes own = Ascii({0x01, 0x41, 0x02, 0xAB, 0xCD});
  slave_.QueueReply({own});
  EXPECT_GT(OwnRequest({0x41, 0x00, 0x01}), 0);
  EXPECT_EQ(std::string(TxFrame, TxFrame + TxLength), ":01410001BD\r\n");
  EXPECT_EQ(Bytes(RxFrame, RxFrame + RxLength), own);
  slave_.QueueReply({Ascii({0x01, 0xC1, 0x01})});
  EXPECT_EQ(OwnRequest({0x41, 0x00, 0x01}), OwnRequestExceptionBase - 1);
}

// A read of two registers at 0 of slave 1, answered with each malformed
// ASCII answer: the code its fault gives, and the values kept.
TEST_F(AsciiLine, MalformedAnswersJudged) {
  const Bytes good = Ascii({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
  auto edited = [&](size_t at, size_t erase, const std::string& insert) {
    Bytes answer = good;
    answer.erase(answer.begin() + long(at), answer.begin() + long(at + erase));
    answer.insert(answer.begin() + long(at), insert.begin(), insert.end());
    return answer;
  };
  std::string lower(good.begin(), good.end());
  for (char& c : lower) c = char(std::tolower(c));
  Bytes badLrc = good;
  badLrc[good.size() - 3] = badLrc[good.size() - 3] == '0' ? '1' : '0';
  std::vector<AnswerCase> cases = {
      {"upper case", good, 2},
      {"lower case", Chars(lower), 2},
      {"noise before the colon", edited(0, 0, std::string("\x00\xFF?x\r\n", 6)), 2},
      {"a colon in the noise before", edited(0, 0, ":01\x13"), 2},
      {"bytes after CR LF", edited(good.size(), 0, std::string("\x00:", 2)), 2},
      {"no colon", edited(0, 1, ""), ReadAsciiFault - kAsciiNoStart},
      {"CR lost", edited(good.size() - 2, 1, ""), ReadAsciiFault - kAsciiNoEnd},
      {"LF lost", edited(good.size() - 1, 1, ""), ReadAsciiFault - kAsciiNoEnd},
      {"CR and LF swapped", edited(good.size() - 2, 2, "\n\r"), ReadAsciiFault - kAsciiNoEnd},
      {"a digit that is no hex digit", edited(5, 1, "G"), ReadAsciiFault - kAsciiNotHex},
      {"a blank between the digits", edited(5, 0, " "), ReadAsciiFault - kAsciiNotHex},
      {"a digit lost", edited(5, 1, ""), ReadAsciiFault - kAsciiOddDigits},
      {"a wrong LRC", badLrc, ReadAsciiFault - kAsciiLrc},
      {"another slave", Ascii({0x02, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD}), ReadOtherSlave},
      {"another function", Ascii({0x01, 0x04, 0x04, 0x12, 0x34, 0xAB, 0xCD}), ReadOtherFunction},
      {"a byte count of 3", Ascii({0x01, 0x03, 0x03, 0x12, 0x34, 0xAB, 0xCD}), ReadBadByteCount},
      {"a register short", Ascii({0x01, 0x03, 0x04, 0x12, 0x34}), ReadBadLength},
      {"exception 02", Ascii({0x01, 0x83, 0x02}), ReadExceptionBase - 2},
      {"a frame of two bytes", Ascii({0x01, 0x03}), ReadTooShort},
      {"an empty frame", Chars(":\r\n"), ReadTooShort},
  };
  // Cut short at every character: no CR LF to end it.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    cases.push_back(
        {"cut", Bytes(good.begin(), good.begin() + long(cut)), ReadAsciiFault - kAsciiNoEnd});
  }
  for (const AnswerCase& c : cases) {
    Answer(c.answer);
    std::vector<uint16_t> values = {7};
    EXPECT_EQ(ReadRegisters(3, 0, 2, values), c.code)
        << c.what << ": " << std::string(c.answer.begin(), c.answer.end());
    if (c.code == 2) {
      EXPECT_EQ(values, (std::vector<uint16_t>{0x1234, 0xABCD})) << c.what;
    } else {
      EXPECT_EQ(values, (std::vector<uint16_t>{7})) << c.what;
    }
  }
}

// The answer ends at its CR LF however long its characters take to come,
// while none is more than the inter-character timeout (here the receive
// timeout of 150 ms, shorter than 1 s) after the one before: an answer
// dripping in over three times the timeout is taken, one that stops for
// longer than that is cut off there, at a slow rate too.
TEST_F(AsciiLine, TheInterCharacterTimeoutEndsAnAnswer) {
  const Bytes good = Ascii({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
  slave_.QueueReply({.bytes = good, .dripMs = 25});
  std::vector<uint16_t> values;
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), 2);
  slave_.QueueReply({.bytes = good, .splitAt = 9, .pauseMs = 400});
  EXPECT_EQ(ReadRegisters(3, 0, 2, values), ReadAsciiFault - kAsciiNoEnd);
  EXPECT_EQ(RxLength, 9);
  // At 1200 baud the rest of a read of 125 registers has 4 s of wire time,
  // which the exchange sleeps through, but never past the gap: a pause
  // there still cuts the answer off.
  CloseToolPort();
  ASSERT_TRUE(OpenToolPort(slave_.Path(), 150, 1200));
  OpenPortAscii = true;
  Bytes full = {0x01, 0x03, 250};
  full.resize(full.size() + 250, 0x42);
  slave_.QueueReply({.bytes = Ascii(full), .splitAt = 9, .pauseMs = 400});
  EXPECT_EQ(ReadRegisters(3, 0, 125, values), ReadAsciiFault - kAsciiNoEnd);
  EXPECT_EQ(RxLength, 9);
}

// Each fault of the characters reads as a sentence of its own, named with
// the family.
TEST(AsciiFraming, EachFaultHasItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ReadAsciiFault - kAsciiLrc, "LRC-Fehler (FC03/04)."},
      {WriteSingleAsciiFault - kAsciiNoStart, "Antwort ohne \u201E:\u201C am Anfang (FC06)."},
      {ReadBitsAsciiFault - kAsciiNoEnd, "Antwort ohne CR LF am Ende (FC01/02)."},
      {DeviceIdAsciiFault - kAsciiNotHex, "Zeichen in der Antwort ist keine Hex-Ziffer (FC43/14)."},
      {DiagnosticAsciiFault - kAsciiOddDigits,
       "Ungerade Anzahl Hex-Ziffern in der Antwort (FC08)."},
  };
  for (const auto& c : cases) EXPECT_EQ(ResultText(c.code), c.text);
  // Wrong line settings garble the characters as they garble a CRC; an
  // answer cut short is no sign of them.
  EXPECT_TRUE(IsCrcFailure(ReadAsciiFault - kAsciiLrc));
  EXPECT_TRUE(IsCrcFailure(ReadAsciiFault - kAsciiNotHex));
  EXPECT_FALSE(IsCrcFailure(ReadAsciiFault - kAsciiNoEnd));
}

}  // namespace
