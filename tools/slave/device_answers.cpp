// The device queries: 08 diagnostics with the bus counters, 17 report
// server id and 43 / MEI 14 read device identification, and the identity
// they tell, bounded so that each of their answers fits its frame.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tools/slave/answers.h"
#include "tools/slave/options.h"

namespace {

// The longest object of the identity. Alone it fits an answer of 43 / 14
// with room to spare; a stream of more goes on with "more follows".
constexpr size_t kLongestObject = 200;
// Slave id, function, MEI type, read code, conformity, more follows, next
// object, number of objects; then each object's id, length and bytes.
constexpr size_t kDeviceIdHead = 8;
static_assert(kDeviceIdHead + 2 + kLongestObject <= kLongestAnswer);
// Slave id, function, byte count, the slave id again, FF for running; then
// the text.
constexpr size_t kServerIdHead = 5;

// Function 17's text: the vendor and the product.
std::string ServerIdText() {
  return Opt.identity[0] + " " + Opt.identity[1];
}

}  // namespace

void TakeIdentity(const char* name, const std::string& value) {
  const std::string what = name;
  Opt.identity.clear();
  std::stringstream list(value);
  for (std::string item; std::getline(list, item, ';');) Opt.identity.push_back(item);
  if (Opt.identity.size() < 3 || Opt.identity.size() > 7) {
    BadOption(what + " braucht HERSTELLER;PRODUKT;REVISION und höchstens vier Objekte mehr");
  }
  for (size_t i = 0; i < Opt.identity.size(); ++i) {
    if (Opt.identity[i].size() <= kLongestObject) continue;
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i);
    BadOption(what + ": Objekt " + number + " hat " + std::to_string(Opt.identity[i].size()) +
              " Bytes, erlaubt sind höchstens " + std::to_string(kLongestObject));
  }
  const size_t most = kLongestAnswer - kServerIdHead - 1;  // the blank between them
  if (kServerIdHead + ServerIdText().size() > kLongestAnswer) {
    BadOption(what + ": HERSTELLER und PRODUKT haben zusammen " +
              std::to_string(ServerIdText().size() - 1) + " Bytes, erlaubt sind höchstens " +
              std::to_string(most) + ", so dass die Antwort auf Funktion 17 in einen Frame passt");
  }
}

// 00 echoes its data, 01 restarts (FF 00 clears the event log too), 02
// gives the diagnostic register (always 0), 04 answers nothing from then on
// but a restart, 0A clears the counters and the event count, 0B to 12 give
// a counter.
std::vector<uint8_t> DiagnosticAnswer(const uint8_t* request, size_t) {
  const int sub = GetU16(request + 2);
  const int data = GetU16(request + 4);
  const uint16_t counters[] = {Counters.busMessages, Counters.crcErrors, Counters.exceptions,
                               Counters.ownMessages, Counters.noAnswers, Counters.naks,
                               Counters.busy,        Counters.overruns};
  if (sub == 0) return {request, request + 6};
  if (sub == 1) {
    if (data != 0x0000 && data != 0xFF00) return ExceptionAnswer(request, 3);
    RestartLine(request[0], data == 0xFF00);
    return {request, request + 6};
  }
  if (sub == 2) {
    std::vector<uint8_t> out(request, request + 4);
    AppendU16(out, 0);
    return out;
  }
  if (sub == 4) {
    EnterListenOnly(request[0]);
    return {};
  }
  if (sub == 0x0A) {
    Counters = {};
    LineStateOf(request[0]).eventCount = 0;
    return {request, request + 6};
  }
  if (sub < 0x0B || sub > 0x12) return ExceptionAnswer(request, 1);
  std::vector<uint8_t> out(request, request + 4);
  AppendU16(out, counters[sub - 0x0B]);
  return out;
}

// The byte count counts the slave id, FF and the text.
std::vector<uint8_t> ServerIdAnswer(const uint8_t* request, size_t) {
  const std::string text = ServerIdText();
  std::vector<uint8_t> out(kServerIdHead + text.size());
  out[0] = request[0];
  out[1] = request[1];
  out[2] = static_cast<uint8_t>(out.size() - 3);
  out[3] = request[0];
  out[4] = 0xFF;
  std::copy(text.begin(), text.end(), out.begin() + kServerIdHead);
  return out;
}

// Read codes 1 (basic), 2 (regular) and 4 (one object). A stream whose
// objects do not fit one frame goes on with "more follows".
std::vector<uint8_t> DeviceIdAnswer(const uint8_t* request, size_t) {
  if (request[2] != kMeiDeviceId) return ExceptionAnswer(request, 3);
  const int readCode = request[3], first = request[4];
  const int objects = static_cast<int>(Opt.identity.size());
  if (readCode != 1 && readCode != 2 && readCode != 4) return ExceptionAnswer(request, 3);
  if (readCode == 4 && first >= objects) return ExceptionAnswer(request, 2);
  const int last = readCode == 4 ? first : readCode == 1 ? 2 : objects - 1;
  const uint8_t conformity = objects > 3 ? 0x82 : 0x81;
  std::vector<uint8_t> out = {request[0], request[1], kMeiDeviceId, request[3], conformity, 0,
                              0,          0};
  // An object the stream does not hold starts it from the beginning.
  int object = first <= last ? first : 0;
  for (; object <= last; ++object) {
    const std::string& value = Opt.identity[static_cast<size_t>(object)];
    if (out[7] > 0 && out.size() + 2 + value.size() > kLongestAnswer) break;
    out.push_back(static_cast<uint8_t>(object));
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    ++out[7];
  }
  if (object <= last) {
    out[5] = 0xFF;
    out[6] = static_cast<uint8_t>(object);
  }
  return out;
}
