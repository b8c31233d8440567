// Fuzz target: the framings of network lines and Modbus ASCII.
//
// Byte 0, bit 0 clear: Telnet. The rest is a stream from a device server,
// read in one piece and again cut at byte 1 (modulo its length): the same
// data and events either way, and data escaped and read back is itself.
//
// Bit 0 set: a read of registers through the real exchange and transaction
// over the fake line, in the framing of bits 6-7 of byte 0: Modbus TCP,
// ASCII on a serial line, MBAP in datagrams (modbus-udp://) or RTU in them
// (udp://). Byte 1 is the unit id (0, the broadcast id, is refused unsent
// as on every framing), bytes 2-3 the address, byte 4 the count (1 to
// 125), bits 1-3 of byte 0 the arrival rate (1 to 8 bytes per ms); the
// rest, cut at 513 bytes, is what the server sends.
//
// Modbus TCP: whole answers of other transactions at the start of what was
// taken are dropped and told, and the read succeeds exactly when what is
// left is the right answer, byte for byte.
//
// ASCII: the request is its frame in upper-case hex; the read succeeds
// exactly when the characters taken hold, from the last ":" before the
// first CR LF after one, the hex digits (either case) of the right answer
// and its LRC.
//
// Datagrams: the rest is cut into datagrams, each a byte of its length (0
// counts as 1) and that many bytes; with bit 4 of byte 0 the first of them
// waits before the request goes, and is never its answer. Of the
// datagrams taken after the request, each but the last answers something
// else (another transaction id; another slave or function) and is dropped
// and told; the last is the answer when it answers the request, and the
// read succeeds exactly when it is the right answer. An answering datagram
// that came well within the deadline is taken.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fake_serial_port.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "serial/telnet.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "framing_fuzz: %s\n", what);
  std::abort();
}

bool SameEvents(const std::vector<TelnetEvent>& a, const std::vector<TelnetEvent>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.command == y.command && x.option == y.option && x.data == y.data;
  });
}

void FuzzTelnet(const uint8_t* stream, size_t n, size_t cut) {
  TelnetReader whole;
  Bytes data;
  std::vector<TelnetEvent> events;
  TelnetRead(whole, stream, n, data, events);
  Check(data.size() <= n, "more data than bytes");
  TelnetReader pieces;
  Bytes cutData;
  std::vector<TelnetEvent> cutEvents;
  TelnetRead(pieces, stream, cut, cutData, cutEvents);
  TelnetRead(pieces, stream + cut, n - cut, cutData, cutEvents);
  Check(cutData == data, "the data differ when the stream is cut");
  Check(SameEvents(cutEvents, events), "the events differ when the stream is cut");
  Bytes escaped;
  TelnetEscape(data.data(), data.size(), escaped);
  TelnetReader back;
  Bytes again;
  std::vector<TelnetEvent> none;
  TelnetRead(back, escaped.data(), escaped.size(), again, none);
  Check(again == data && none.empty(), "escaped data do not read back as themselves");
}

// The frames told as answers to something else.
std::vector<Bytes> LateFrames;

void KeepLateFrame(const uint8_t* frame, int64_t n) {
  LateFrames.emplace_back(frame, frame + n);
}

unsigned Get16(const Bytes& a, size_t at) {
  return a[at] << 8 | a[at + 1];
}

// The bytes that whole answers of other transactions than 1 take at the
// start of a, their ids appended to late when given.
size_t SkipLateAnswers(const Bytes& a, std::vector<uint16_t>* late) {
  size_t at = 0;
  while (a.size() - at >= 6 && Get16(a, at + 2) == 0) {
    const unsigned length = Get16(a, at + 4);
    if (length < 2 || length > 254 || Get16(a, at) == 1 || a.size() - at < 6 + length) break;
    if (late) late->push_back(static_cast<uint16_t>(Get16(a, at)));
    at += 6 + length;
  }
  return at;
}

// What every read of the target shares: the unit id, address and count of
// bytes 1-4, and the values before the read, which a failure leaves.
struct ReadAsked {
  uint8_t unit;
  unsigned address, count;
};
const std::vector<uint16_t> kBefore = {0xA5A5};

// The fake line of kind ready for the read asked in data, its answer (cut
// at 513 bytes) to be set by the caller.
ReadAsked SetUpRead(const uint8_t* data, LineKind kind) {
  ResetFakeLine();
  FakeLine.kind = kind;
  FakeLine.bytesPerMs = 1 + (data[0] >> 1 & 7);
  ResetLinkSettings();
  PortHandle = kFakePort;
  LinkSettings.slaveId = data[1];
  LinkSettings.receiveTimeout = 200;
  MbapTransactionId = 0;
  LateFrames.clear();
  OnLateAnswer = KeepLateFrame;
  return {data[1], unsigned(data[2] << 8 | data[3]), data[4] % 125u + 1};
}

int Read(const ReadAsked& asked, std::vector<uint16_t>& values) {
  values = kBefore;
  return ReadRegisters(3, static_cast<uint16_t>(asked.address), static_cast<uint16_t>(asked.count),
                       values);
}

// A read from the broadcast id goes nowhere on any framing: true for one,
// once checked.
bool RefusedAsBroadcast(const ReadAsked& asked, int result, const std::vector<uint16_t>& values) {
  if (asked.unit != kBroadcastId) return false;
  Check(result == BroadcastRefused && FakeLine.written.empty() && values == kBefore,
        "a read from the broadcast id was not refused unsent");
  return true;
}

// The values of a read that succeeded from the data of its answer, each
// register high byte first; a failure's untouched.
void CheckValues(int result, const ReadAsked& asked, const std::vector<uint16_t>& values,
                 const uint8_t* data) {
  if (result < 0) {
    Check(values == kBefore, "values changed on failure");
    return;
  }
  for (unsigned i = 0; i < asked.count; ++i) {
    Check(values[i] == (data[2 * i] << 8 | data[2 * i + 1]), "a value read wrong");
  }
}

// The slave id and the PDU of the read asked, in RTU without its CRC.
Bytes RequestOf(const ReadAsked& asked) {
  return {asked.unit,          3, uint8_t(asked.address >> 8), uint8_t(asked.address), 0,
          uint8_t(asked.count)};
}

void FuzzMbapRead(const uint8_t* data, size_t size) {
  const ReadAsked asked = SetUpRead(data, LineKind::kModbusTcp);
  const unsigned count = asked.count;
  FakeLine.answer.assign(data + 5, data + 5 + std::min<size_t>(size - 5, kRxFrameSize));
  std::vector<uint16_t> values;
  const int result = Read(asked, values);
  if (RefusedAsBroadcast(asked, result, values)) return;
  Bytes request = {0, 1, 0, 0, 0, 6};
  const Bytes pdu = RequestOf(asked);
  request.insert(request.end(), pdu.begin(), pdu.end());
  Check(FakeLine.written == request, "the MBAP request differs from its layout");

  // The whole answers of other transactions at the start of what was taken.
  const Bytes arrived(FakeLine.answer.begin(), FakeLine.answer.begin() + FakeLine.answerRead);
  std::vector<uint16_t> late;
  const size_t at = SkipLateAnswers(arrived, &late);
  const Bytes kept(arrived.begin() + long(at), arrived.end());
  std::vector<uint16_t> lateIds;
  for (const Bytes& frame : LateFrames) lateIds.push_back(static_cast<uint16_t>(Get16(frame, 0)));
  Check(lateIds == late, "the late answers told differ from those that came");
  Check(Bytes(RxFrame, RxFrame + RxLength) == kept, "RxFrame differs from the answer kept");

  const Bytes right = {0, 1, 0, 0, 0, uint8_t(3 + 2 * count), asked.unit, 3, uint8_t(2 * count)};
  auto isRight = [&](const Bytes& a, size_t from) {
    return a.size() - from == right.size() + 2 * count &&
           std::equal(right.begin(), right.end(), a.begin() + long(from));
  };
  Check((result == static_cast<int>(count)) == isRight(kept, 0),
        "success differs from a right answer");
  // Late answers and then the right one, all sent well within the deadline:
  // the exchange waits past the late ones, and the read succeeds.
  const size_t sentLate = SkipLateAnswers(FakeLine.answer, nullptr);
  if (FakeLine.answer.size() < 150 * FakeLine.bytesPerMs && isRight(FakeLine.answer, sentLate)) {
    Check(result == static_cast<int>(count), "a right answer after late ones was not taken");
  }
  CheckValues(result, asked, values, kept.data() + std::min<size_t>(kept.size(), 9));
}

// ---------------------------------------------------------------------------
// ASCII

int HexDigit(uint8_t c) {
  const char* digits = "0123456789abcdef";
  const char* at = c == 0 ? nullptr : std::strchr(digits, std::tolower(c));
  return at ? int(at - digits) : -1;
}

// The end (after its LF) of the first CR LF in chars that a ":" comes
// before, and in *colon the last ":" before it; 0 for none.
size_t AsciiFrameEnd(const Bytes& chars, size_t* colon) {
  for (size_t cr = 0; cr + 1 < chars.size(); ++cr) {
    if (chars[cr] != '\r' || chars[cr + 1] != '\n') continue;
    const auto last = std::find(chars.rend() - long(cr), chars.rend(), ':');
    if (last == chars.rend()) continue;
    *colon = size_t(chars.rend() - last) - 1;
    return cr + 2;
  }
  return 0;
}

// The bytes of the ASCII frame in chars; empty where they make none.
Bytes AsciiBytes(const Bytes& chars) {
  size_t colon = 0;
  const size_t end = AsciiFrameEnd(chars, &colon);
  if (end == 0 || (end - colon - 3) % 2 != 0) return {};
  Bytes bytes;
  for (size_t at = colon + 1; at + 2 < end; at += 2) {
    const int high = HexDigit(chars[at]), low = HexDigit(chars[at + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return bytes;
}

// The right answer's bytes: slave id, function, byte count, data, LRC.
bool IsRightAscii(const ReadAsked& asked, const Bytes& b) {
  uint8_t sum = 0;
  for (uint8_t x : b) sum = uint8_t(sum + x);
  return b.size() == 4 + 2 * asked.count && b[0] == asked.unit && b[1] == 3 &&
         b[2] == 2 * asked.count && sum == 0;
}

void FuzzAsciiRead(const uint8_t* data, size_t size) {
  const ReadAsked asked = SetUpRead(data, LineKind::kSerial);
  OpenPortAscii = true;
  FakeLine.answer.assign(data + 5, data + 5 + std::min<size_t>(size - 5, kRxFrameSize));
  std::vector<uint16_t> values;
  const int result = Read(asked, values);
  if (RefusedAsBroadcast(asked, result, values)) return;
  Bytes bytes = RequestOf(asked);
  uint8_t sum = 0;
  for (uint8_t x : bytes) sum = uint8_t(sum + x);
  bytes.push_back(uint8_t(-sum));
  std::string request = ":";
  for (uint8_t x : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", x);
    request += pair;
  }
  request += "\r\n";
  Check(FakeLine.written == Bytes(request.begin(), request.end()),
        "the ASCII request differs from its layout");

  const Bytes arrived(FakeLine.answer.begin(), FakeLine.answer.begin() + FakeLine.answerRead);
  Check(Bytes(RxFrame, RxFrame + RxLength) == arrived, "RxFrame differs from the characters taken");
  const Bytes taken = AsciiBytes(arrived);
  Check((result == static_cast<int>(asked.count)) == IsRightAscii(asked, taken),
        "success differs from a right answer");
  // The right frame ended well within the deadline: taken.
  size_t colon = 0;
  const size_t end = AsciiFrameEnd(FakeLine.answer, &colon);
  if (end > 0 && end < 150 * FakeLine.bytesPerMs &&
      IsRightAscii(asked, AsciiBytes(FakeLine.answer))) {
    Check(result == static_cast<int>(asked.count), "a right answer in time was not taken");
  }
  CheckValues(result, asked, values, taken.data() + std::min<size_t>(taken.size(), 3));
}

// ---------------------------------------------------------------------------
// Datagrams

// Whether datagram d answers the request: by its transaction id (MBAP), or
// from its slave with its function or its exception (RTU).
bool AnswersAsked(const ReadAsked& asked, bool mbap, const Bytes& d) {
  if (d.size() < 2) return false;
  return mbap ? d[0] == 0 && d[1] == 1 : d[0] == asked.unit && (d[1] & 0x7F) == 3;
}

bool IsRightDatagram(const ReadAsked& asked, bool mbap, const Bytes& d) {
  const size_t head = mbap ? 6 : 0;
  const size_t length = head + 3 + 2 * asked.count + (mbap ? 0 : 2);
  if (d.size() != length || d[head] != asked.unit || d[head + 1] != 3 ||
      d[head + 2] != 2 * asked.count) {
    return false;
  }
  return mbap ? Get16(d, 2) == 0 && Get16(d, 4) == 3 + 2 * asked.count
              : CrcMatches(d.data(), int64_t(d.size()));
}

void FuzzDatagramRead(const uint8_t* data, size_t size, bool mbap) {
  const ReadAsked asked = SetUpRead(data, mbap ? LineKind::kModbusUdp : LineKind::kUdp);
  FakeLine.datagrams = true;
  std::vector<Bytes> grams;
  const uint8_t* at = data + 5;
  const uint8_t* end = at + std::min<size_t>(size - 5, kRxFrameSize);
  while (at < end) {
    const size_t told = std::max<size_t>(*at++, 1);
    const size_t length = std::min(told, size_t(end - at));
    if (length == 0) break;
    grams.emplace_back(at, at + length);
    at += length;
  }
  if ((data[0] & 0x10) != 0 && !grams.empty()) {
    FakeLine.stale = grams.front();
    grams.erase(grams.begin());
  }
  for (const Bytes& gram : grams) {
    FakeLine.answer.insert(FakeLine.answer.end(), gram.begin(), gram.end());
    FakeLine.datagramSizes.push_back(gram.size());
  }
  std::vector<uint16_t> values;
  const int result = Read(asked, values);
  if (RefusedAsBroadcast(asked, result, values)) return;
  Bytes request = RequestOf(asked);
  if (mbap) {
    request.insert(request.begin(), {0, 1, 0, 0, 0, 6});
  } else {
    const uint16_t crc = Crc16(request.data(), int64_t(request.size()));
    request.insert(request.end(), {uint8_t(crc), uint8_t(crc >> 8)});
  }
  Check(FakeLine.written == request, "the request differs from its layout");

  // The datagrams taken after the request: each but the last dropped as no
  // answer to it, the last the answer where it is one.
  size_t taken = 0, bytes = 0;
  while (taken < grams.size() && bytes + grams[taken].size() <= FakeLine.answerRead) {
    bytes += grams[taken++].size();
  }
  Check(bytes == FakeLine.answerRead, "a datagram was taken in part");
  const bool answered = taken > 0 && AnswersAsked(asked, mbap, grams[taken - 1]);
  const std::vector<Bytes> dropped(grams.begin(), grams.begin() + long(taken - answered));
  Check(std::none_of(dropped.begin(), dropped.end(),
                     [&](const Bytes& d) { return AnswersAsked(asked, mbap, d); }),
        "a datagram that answers the request was dropped");
  Check(LateFrames == dropped, "the datagrams told differ from those dropped");
  const Bytes answer = answered ? grams[taken - 1] : Bytes{};
  if (answered) Check(Bytes(RxFrame, RxFrame + RxLength) == answer, "RxFrame is not the answer");
  Check((result == static_cast<int>(asked.count)) ==
            (answered && IsRightDatagram(asked, mbap, answer)),
        "success differs from a right answer");
  // The first answering datagram, come well within the deadline, is taken.
  size_t before = 0;
  for (size_t i = 0; i < grams.size(); ++i) {
    before += grams[i].size();
    if (!AnswersAsked(asked, mbap, grams[i])) continue;
    if (before < 150 * FakeLine.bytesPerMs) {
      Check(answered && taken == i + 1, "an answering datagram in time was not taken");
    }
    break;
  }
  CheckValues(result, asked, values, answer.data() + std::min<size_t>(answer.size(), mbap ? 9 : 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  if ((data[0] & 1) == 0) {
    const size_t n = size - 2;
    FuzzTelnet(data + 2, n, n == 0 ? 0 : data[1] % (n + 1));
  } else {
    switch (data[0] >> 6) {
      case 0:
        FuzzMbapRead(data, size);
        break;
      case 1:
        FuzzAsciiRead(data, size);
        break;
      case 2:
        FuzzDatagramRead(data, size, true);
        break;
      default:
        FuzzDatagramRead(data, size, false);
        break;
    }
  }
  return 0;
}
