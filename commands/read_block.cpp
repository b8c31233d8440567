// One read of registers or bits as the read command and each read of the
// cyclic read take it: the transaction, its lines in the log, and its
// outcome handed to the recording and the trend.
#include "commands/read_block.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/recording.h"
#include "commands/trend_commands.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/transactions.h"
#include "serial/exchange.h"
#include "toolkit/toolkit.h"

namespace {
// The reads of the entries of ReadTypeCombo, in order: the function, and
// its name and unit in the summary line.
struct Read {
  uint8_t function;
  const char* label;
  const char* unit;
};
constexpr Read kReads[] = {
    {3, "FC03", "Register"},
    {4, "FC04", "Register"},
    {1, "FC01", "Coils"},
    {2, "FC02", "Eingänge"},
};
}  // namespace

const char* ReadUnit(uint8_t function) {
  for (const Read& read : kReads) {
    if (read.function == function) return read.unit;
  }
  return "Register";
}

uint8_t ChosenReadFunction() {
  const int index = TkGetState(ReadTypeCombo);
  return index >= 0 && index < int(std::size(kReads)) ? kReads[index].function : 4;
}

int64_t WallClockMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values, int64_t logFrom, bool cyclic) {
  const int64_t now = WallClockMilliseconds();
  return {function,
          start,
          count,
          result,
          result < 0 ? std::vector<uint16_t>{} : values,
          LastRoundTripMicros,
          now,
          logFrom,
          cyclic};
}

void NoteRead(const ReadOutcome& outcome) {
  RecordRead(outcome);
  TrendRead(outcome);
}

int ReadBlock(uint8_t function, uint16_t start, uint16_t count, std::vector<uint16_t>& values,
              void (*beforeSend)(int64_t requestLength)) {
  if (!ReadsBits(function)) return ReadRegisters(function, start, count, values, beforeSend);
  std::vector<uint8_t> bits;
  const int result = ReadBits(function, start, count, bits, beforeSend);
  if (result >= 0) values.assign(bits.begin(), bits.end());
  return result;
}

namespace {

// The data of an answer's lines: the function, start and count
// (big-endian), where the slave id stands in the answer (big-endian),
// whether the answer is ASCII's characters, then the answer as it came.
constexpr size_t kAnswerHead = 8;

// Line k of an answer's lines from its data: the "RX" line, the summary,
// then the value lines, each decoding only its own values.
std::string AnswerLine(std::string_view data, int k) {
  if (data.size() < kAnswerHead) return {};
  const auto* head = reinterpret_cast<const uint8_t*>(data.data());
  const uint8_t function = head[0];
  const uint16_t start = uint16_t(head[1] << 8 | head[2]);
  const int count = head[3] << 8 | head[4];
  const int64_t idAt = head[5] << 8 | head[6];
  const bool characters = head[7] != 0;
  const uint8_t* rx = head + kAnswerHead;
  const int64_t n = int64_t(data.size() - kAnswerHead);
  if (k == 0) return "RX " + FrameText(rx, n, characters);
  if (k == 1) {
    for (const Read& read : kReads) {
      if (read.function == function) return BlockSummary(read.label, count, start, read.unit);
    }
    return {};
  }
  // Byte i of the frame from its slave id on, 0 past the answer: in ASCII
  // the two hex digits that stand for it.
  const auto byteOf = [&](int64_t i) -> uint8_t {
    const int64_t at = idAt + (characters ? 2 * i : i);
    if (at + (characters ? 1 : 0) >= n) return 0;
    return characters ? uint8_t(HexByte(rx + at)) : rx[at];
  };
  const bool bits = ReadsBits(function);
  const int first = (k - 2) * ValuesPerLine(bits);
  const int values = std::max(0, std::min(ValuesPerLine(bits), count - first));
  // The data of the values begins after the slave id, function and byte count.
  uint16_t line[32];
  for (int i = 0; i < values; ++i) {
    const int v = first + i;
    const int64_t byte = 3 + (bits ? v / 8 : 2 * v);
    line[i] = bits ? (byteOf(byte) >> (v % 8)) & 1 : uint16_t(byteOf(byte) << 8 | byteOf(byte + 1));
  }
  return ValueLine(uint16_t(start + first), line, values, bits);
}

}  // namespace

void LogReadAnswer(uint8_t function, uint16_t start, int count) {
  std::string data(kAnswerHead, '\0');
  data[0] = char(function);
  data[1] = char(start >> 8);
  data[2] = char(start);
  data[3] = char(count >> 8);
  data[4] = char(count);
  const int64_t idAt = AnswerIdAt();
  data[5] = char(idAt >> 8);
  data[6] = char(idAt);
  data[7] = char(TxFraming == Framing::kAscii);
  data.append(reinterpret_cast<const char*>(RxFrame), size_t(std::max<int64_t>(0, RxLength)));
  LogMadeLines(AnswerLine, data, 2 + ValueLineCount(count, ReadsBits(function)));
}
