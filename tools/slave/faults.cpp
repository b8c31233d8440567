// The table of faults and where they act.
#include "tools/slave/faults.h"

#include <algorithm>

#include "tools/slave/options.h"

namespace {

// The piece of an n-byte answer that byte i goes in with split: its first
// byte, then up to its middle, then the rest.
int64_t SplitPiece(size_t i, size_t n) {
  return i < 1 ? 0 : i < std::max<size_t>(2, n / 2) ? 1 : 2;
}

const FaultRow kFaults[] = {
    {"silent", false, "keine Antwort", [](std::vector<uint8_t>& answer) { answer.clear(); },
     nullptr, nullptr},
    {"bad-crc", false, "die CRC der Antwort ist falsch",
     [](std::vector<uint8_t>& answer) { answer.back() ^= 0xFF; }, nullptr, nullptr},
    {"extra-byte", false, "ein Byte mehr nach der CRC",
     [](std::vector<uint8_t>& answer) { answer.push_back(0x00); }, nullptr, nullptr},
    {"short", false, "die Antwort ohne ihr letztes Byte",
     [](std::vector<uint8_t>& answer) { answer.pop_back(); }, nullptr, nullptr},
    {"late", true, "die Antwort beginnt MS Millisekunden später", nullptr, nullptr,
     [](size_t, size_t, int64_t micros) { return micros; }},
    {"drip", true, "MS Millisekunden zwischen den Bytes der Antwort", nullptr, nullptr,
     [](size_t i, size_t, int64_t micros) { return static_cast<int64_t>(i) * micros; }},
    {"split", true,
     "die Antwort in drei Stücken (ihr erstes Byte, bis zu\n"
     "ihrer Mitte, der Rest), MS Millisekunden auseinander",
     nullptr, nullptr,
     [](size_t i, size_t n, int64_t micros) { return SplitPiece(i, n) * micros; }},
    {"echo-cut", false, "mit --echo: das Echo ohne sein letztes Byte", nullptr,
     [](std::vector<uint8_t>& echo) { echo.pop_back(); }, nullptr},
    {"echo-altered", false, "mit --echo: das letzte Byte des Echos verändert", nullptr,
     [](std::vector<uint8_t>& echo) { echo.back() ^= 0xFF; }, nullptr},
};

// "silent", or "late=MS" for a fault that takes milliseconds.
std::string Label(const FaultRow& row) {
  return row.takesMs ? std::string(row.name).append("=MS") : row.name;
}

int64_t AnswersSoFar = 0;  // answers sent or withheld while a fault is set, for --fault-every

}  // namespace

void TakeFault(const char* name, const std::string& value) {
  std::vector<std::string> labels;
  for (const FaultRow& row : kFaults) {
    if (!row.takesMs && value == row.name) {
      Opt.fault = &row;
      return;
    }
    const std::string prefix = std::string(row.name) + "=";
    if (row.takesMs && value.starts_with(prefix)) {
      Opt.fault = &row;
      Opt.faultMs = NumberIn(value.substr(prefix.size()), 0, 60000,
                             std::string(name).append(" ").append(Label(row)));
      return;
    }
    labels.push_back(Label(row));
  }
  NotOneOf(name, labels, value);
}

void FaultUsage(std::string& text) {
  for (const FaultRow& row : kFaults)
    UsageEntry(text, std::string("--fault ").append(Label(row)), row.help);
}

const FaultRow* FaultOfNextAnswer() {
  return Opt.fault && ++AnswersSoFar % Opt.faultEvery == 0 ? Opt.fault : nullptr;
}

std::vector<uint8_t> EchoWith(const FaultRow* fault, const uint8_t* request, size_t n) {
  std::vector<uint8_t> echo(request, request + n);
  if (fault && fault->spoilEcho) fault->spoilEcho(echo);
  return echo;
}
