// The serial line's own functions (07, 11, 12), the files of records (20,
// 21) and the FIFO queue (24), and each slave's event log and listen only
// mode that 08, 11 and 12 tell and change.
#include <map>

#include "modbus/transaction_families.h"
#include "tools/slave/answers.h"
#include "tools/slave/options.h"
#include "tools/slave/register_map.h"

namespace {

std::map<int, SerialLineState> LineStates; /* by slave id */

// The events of the Modbus serial line's event log.
constexpr uint8_t kReceiveEvent = 0x80;    /* with 0x20 in listen only mode, 0x40 broadcast */
constexpr uint8_t kSendEvent = 0x40;       /* with 0x20 in listen only mode, and the exception */
constexpr uint8_t kListenOnlyEvent = 0x04; /* listen only mode begun */
constexpr uint8_t kRestartEvent = 0x00;    /* communications restarted */
constexpr uint8_t kInListenOnly = 0x20;
constexpr uint8_t kBroadcastReceived = 0x40;

// The bit of a send event for the exception code sent: 01 for 1 to 3, 02
// for 4, 04 for 5 and 6, 08 for 7 and beyond.
uint8_t ExceptionSentBit(int code) {
  return code <= 3 ? 0x01 : code == 4 ? 0x02 : code <= 6 ? 0x04 : 0x08;
}

void AddEvent(SerialLineState& state, uint8_t event) {
  state.events.insert(state.events.begin(), event);
  if (state.events.size() > size_t(kMaxCommEvents)) state.events.pop_back();
}

// 08 / 01 and 08 / 0A, whose answers leave the event count cleared.
bool IsRestart(const std::vector<uint8_t>& answer) {
  return answer.size() >= 4 && answer[1] == 8 && GetU16(answer.data() + 2) == 1;
}
bool IsClear(const std::vector<uint8_t>& answer) {
  return answer.size() >= 4 && answer[1] == 8 && GetU16(answer.data() + 2) == 0x0A;
}

uint32_t RecordKey(int file, int record) {
  return uint32_t(file) << 16 | uint32_t(record);
}

uint16_t RecordValue(const SlaveMap& map, int file, int record) {
  auto it = map.fileRecords.find(RecordKey(file, record));
  return it != map.fileRecords.end() ? it->second : uint16_t(1000 * file + record);
}

// A sub-request's reference type, file and records are the slave's: 0, or
// exception 02.
int FileException(const uint8_t* sub) {
  const int file = GetU16(sub + 1), record = GetU16(sub + 3), length = GetU16(sub + 5);
  const bool fits = sub[0] == kFileReferenceType && file >= 1 && file <= Opt.files && length >= 1 &&
                    record + length <= Opt.fileRecords;
  return fits ? 0 : 2;
}

// A sub-request of 20 and 21: reference type, file, record, length.
constexpr size_t kFileSubRequest = 7;

}  // namespace

SerialLineState& LineStateOf(int slaveId) {
  return LineStates[slaveId];
}

void NoteReceived(int slaveId, const uint8_t* request) {
  SerialLineState& state = LineStateOf(slaveId);
  AddEvent(state, uint8_t(kReceiveEvent | (request[0] == kBroadcastId ? kBroadcastReceived : 0) |
                          (state.listenOnly ? kInListenOnly : 0)));
}

// The answer to a restart goes out before the restart, which then leaves
// its own event alone.
void NoteSent(int slaveId, const std::vector<uint8_t>& answer) {
  if (IsRestart(answer)) return;
  SerialLineState& state = LineStateOf(slaveId);
  const bool exception = !answer.empty() && (answer[1] & 0x80) != 0;
  AddEvent(state, uint8_t(kSendEvent | (state.listenOnly ? kInListenOnly : 0) |
                          (exception ? ExceptionSentBit(answer[2]) : 0)));
  // Function 11's own question does not count.
  if (!answer.empty() && !exception && answer[1] != 11 && !IsClear(answer)) ++state.eventCount;
}

void RestartLine(int slaveId, bool clearLog) {
  SerialLineState& state = LineStateOf(slaveId);
  state.listenOnly = false;
  state.eventCount = 0;
  Counters = {};
  if (clearLog) state.events.clear();
  AddEvent(state, kRestartEvent);
}

void EnterListenOnly(int slaveId) {
  SerialLineState& state = LineStateOf(slaveId);
  state.listenOnly = true;
  AddEvent(state, kListenOnlyEvent);
}

// The eight coils from 0 are the exception status, coil 0 its bit 0.
std::vector<uint8_t> ExceptionStatusAnswer(const uint8_t* request, size_t) {
  uint8_t status = 0;
  PackBits(MapOf(request[0]).coils, 8, &status);
  return {request[0], request[1], status};
}

// The status word is 0000: no program command is ever busy here.
std::vector<uint8_t> EventCounterAnswer(const uint8_t* request, size_t) {
  std::vector<uint8_t> out(request, request + 2);
  AppendU16(out, 0x0000);
  AppendU16(out, LineStateOf(request[0]).eventCount);
  return out;
}

// Status, event count, message count (the bus messages of 08 / 0B), then
// the events, newest first.
std::vector<uint8_t> EventLogAnswer(const uint8_t* request, size_t) {
  const SerialLineState& state = LineStateOf(request[0]);
  std::vector<uint8_t> out(request, request + 2);
  out.push_back(uint8_t(6 + state.events.size()));
  AppendU16(out, 0x0000);
  AppendU16(out, state.eventCount);
  AppendU16(out, Counters.busMessages);
  out.insert(out.end(), state.events.begin(), state.events.end());
  return out;
}

// The sub-requests of 7 bytes after the byte count, each answered in turn
// by its length, reference type and registers; the answer's data within
// the byte count's 245.
std::vector<uint8_t> ReadFileAnswer(const uint8_t* request, size_t n) {
  const size_t bytes = request[2];
  if (bytes < kFileSubRequest || bytes > size_t(kMaxFileBytes) || bytes % kFileSubRequest != 0 ||
      n != 5 + bytes) {
    return ExceptionAnswer(request, 3);
  }
  const uint8_t* end = request + 3 + bytes;
  size_t answerBytes = 0;
  for (const uint8_t* sub = request + 3; sub < end; sub += kFileSubRequest) {
    answerBytes += 2 + 2 * size_t(GetU16(sub + 5));
  }
  if (answerBytes > size_t(kMaxFileBytes)) return ExceptionAnswer(request, 3);
  for (const uint8_t* sub = request + 3; sub < end; sub += kFileSubRequest) {
    if (int code = FileException(sub)) return ExceptionAnswer(request, code);
  }
  const SlaveMap& map = MapOf(request[0]);
  std::vector<uint8_t> out = {request[0], request[1], uint8_t(answerBytes)};
  for (const uint8_t* sub = request + 3; sub < end; sub += kFileSubRequest) {
    const int file = GetU16(sub + 1), record = GetU16(sub + 3), length = GetU16(sub + 5);
    out.push_back(uint8_t(1 + 2 * length));
    out.push_back(kFileReferenceType);
    for (int i = 0; i < length; ++i) AppendU16(out, RecordValue(map, file, record + i));
  }
  return out;
}

// Each record with its registers after its 7 bytes, all checked before any
// is written; the answer repeats the request.
std::vector<uint8_t> WriteFileAnswer(const uint8_t* request, size_t n) {
  const size_t bytes = request[2];
  if (n != 5 + bytes || bytes < kFileSubRequest + 2) return ExceptionAnswer(request, 3);
  const uint8_t* data = request + 3;
  // The offset of the record after the one at offset at.
  auto next = [data](size_t at) {
    return at + kFileSubRequest + 2 * size_t(GetU16(data + at + 5));
  };
  for (size_t at = 0; at < bytes; at = next(at)) {
    if (bytes - at < kFileSubRequest || next(at) > bytes) return ExceptionAnswer(request, 3);
  }
  for (size_t at = 0; at < bytes; at = next(at)) {
    if (int code = FileException(data + at)) return ExceptionAnswer(request, code);
  }
  SlaveMap& map = MapOf(request[0]);
  for (size_t at = 0; at < bytes; at = next(at)) {
    const uint8_t* sub = data + at;
    const int file = GetU16(sub + 1), record = GetU16(sub + 3);
    for (int i = 0; i < GetU16(sub + 5); ++i) {
      map.fileRecords[RecordKey(file, record + i)] = GetU16(sub + kFileSubRequest + 2 * i);
    }
  }
  return {request, request + n - 2};
}

// The FIFO at a pointer address is the holding register there, its count,
// and the count registers after it.
std::vector<uint8_t> FifoAnswer(const uint8_t* request, size_t) {
  const int address = GetU16(request + 2);
  const SlaveMap& map = MapOf(request[0]);
  const int count = map.holding[address];
  if (count > kMaxFifoCount) return ExceptionAnswer(request, 3);
  if (address + count >= kRegisterCount) return ExceptionAnswer(request, 2);
  if (int code = NamedException(map, address, count + 1)) return ExceptionAnswer(request, code);
  std::vector<uint8_t> out(request, request + 2);
  AppendU16(out, uint16_t(2 + 2 * count));
  AppendU16(out, uint16_t(count));
  for (int i = 1; i <= count; ++i) AppendU16(out, map.holding[address + i]);
  return out;
}
