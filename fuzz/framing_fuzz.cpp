// Fuzz target: the two framings of network lines.
//
// Byte 0, bit 0 clear: Telnet. The rest is a stream from a device server,
// read in one piece and again cut at byte 1 (modulo its length): the same
// data and events either way, and data escaped and read back is itself.
//
// Bit 0 set: a read of registers over a Modbus TCP line, through the real
// exchange and transaction over the fake line. Byte 1 is the unit id (0, the
// broadcast id, is refused unsent as on every framing), bytes 2-3 the
// address, byte 4 the count (1 to 125), bits 1-3 of byte 0 the arrival rate
// (1 to 8 bytes per ms); the rest, cut at 513 bytes, is what the server
// sends. Whole answers of other transactions at the start of what was taken
// are dropped and told, and the read succeeds exactly when what is left is
// the right answer, byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

std::vector<uint16_t> LateIds;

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

void FuzzMbapRead(const uint8_t* data, size_t size) {
  const uint8_t unit = data[1];
  const unsigned address = data[2] << 8 | data[3];
  const unsigned count = data[4] % 125 + 1;
  ResetFakeLine();
  FakeLine.kind = LineKind::kModbusTcp;
  FakeLine.bytesPerMs = 1 + (data[0] >> 1 & 7);
  FakeLine.answer.assign(data + 5, data + 5 + std::min<size_t>(size - 5, kRxFrameSize));
  ResetLinkSettings();
  PortHandle = kFakePort;
  LinkSettings.slaveId = unit;
  LinkSettings.receiveTimeout = 200;
  MbapTransactionId = 0;
  LateIds.clear();
  OnLateAnswer = [](const uint8_t* frame, int64_t) { LateIds.push_back(GetU16(frame)); };

  const std::vector<uint16_t> before = {0xA5A5};
  std::vector<uint16_t> values = before;
  const int result =
      ReadRegisters(3, static_cast<uint16_t>(address), static_cast<uint16_t>(count), values);

  if (unit == kBroadcastId) {
    Check(result == BroadcastRefused && FakeLine.written.empty() && values == before,
          "a read from the broadcast id was not refused unsent");
    return;
  }
  const Bytes request = {
      0, 1, 0, 0, 0, 6, unit, 3, uint8_t(address >> 8), uint8_t(address), 0, uint8_t(count)};
  Check(FakeLine.written == request, "the MBAP request differs from its layout");

  // The whole answers of other transactions at the start of what was taken.
  const Bytes arrived(FakeLine.answer.begin(), FakeLine.answer.begin() + FakeLine.answerRead);
  std::vector<uint16_t> late;
  const size_t at = SkipLateAnswers(arrived, &late);
  const Bytes kept(arrived.begin() + long(at), arrived.end());
  Check(LateIds == late, "the late answers told differ from those that came");
  Check(Bytes(RxFrame, RxFrame + RxLength) == kept, "RxFrame differs from the answer kept");

  const Bytes right = {0, 1, 0, 0, 0, uint8_t(3 + 2 * count), unit, 3, uint8_t(2 * count)};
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
  if (result < 0) {
    Check(values == before, "values changed on failure");
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    Check(values[i] == Get16(kept, 9 + 2 * i), "a value read wrong");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  if ((data[0] & 1) == 0) {
    const size_t n = size - 2;
    FuzzTelnet(data + 2, n, n == 0 ? 0 : data[1] % (n + 1));
  } else {
    FuzzMbapRead(data, size);
  }
  return 0;
}
