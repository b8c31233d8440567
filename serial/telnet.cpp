// Telnet's framing of a device server's stream.
#include "serial/telnet.h"

#include "serial/line_options.h"

// A byte of the subnegotiation under way; past the bound none is kept.
static void KeepInSubnegotiation(TelnetReader& reader, uint8_t byte) {
  if (reader.overlong) return;
  if (reader.sub.size() == kTelnetSubnegotiationMax) {
    reader.overlong = true;
    reader.sub.clear();
    return;
  }
  reader.sub.push_back(byte);
}

void TelnetRead(TelnetReader& reader, const uint8_t* bytes, size_t n, std::vector<uint8_t>& data,
                std::vector<TelnetEvent>& events) {
  using State = TelnetReader::State;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = bytes[i];
    switch (reader.state) {
      case State::kData:
        if (byte == kTelnetIac) {
          reader.state = State::kIac;
        } else {
          data.push_back(byte);
        }
        break;
      case State::kIac:
        if (byte == kTelnetIac) {
          data.push_back(byte);
          reader.state = State::kData;
        } else if (byte >= kTelnetWill) {
          reader.command = byte;
          reader.state = State::kOption;
        } else if (byte == kTelnetSb) {
          reader.sub.clear();
          reader.overlong = false;
          reader.state = State::kSub;
        } else {
          // NOP, GA, a break or any other command of two bytes.
          reader.state = State::kData;
        }
        break;
      case State::kOption:
        events.push_back({reader.command, byte, {}});
        reader.state = State::kData;
        break;
      case State::kSub:
        if (byte == kTelnetIac) {
          reader.state = State::kSubIac;
        } else {
          KeepInSubnegotiation(reader, byte);
        }
        break;
      case State::kSubIac:
        if (byte == kTelnetIac) {
          KeepInSubnegotiation(reader, byte);
          reader.state = State::kSub;
          break;
        }
        // IAC SE ends it; any other command after IAC ends it too, as a
        // subnegotiation that was cut off. One that ran past the bound is
        // dropped either way: its start is gone.
        if (!reader.overlong && !reader.sub.empty()) {
          events.push_back({kTelnetSb, reader.sub[0], {reader.sub.begin() + 1, reader.sub.end()}});
        }
        reader.sub.clear();
        reader.state = State::kData;
        break;
    }
  }
}

void TelnetEscape(const uint8_t* bytes, size_t n, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n; ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] == kTelnetIac) out.push_back(kTelnetIac);
  }
}

std::vector<uint8_t> TelnetNegotiation(uint8_t command, uint8_t option) {
  return {kTelnetIac, command, option};
}

std::vector<uint8_t> ComPortCommand(uint8_t command, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> out = {kTelnetIac, kTelnetSb, kOptionComPort, command};
  TelnetEscape(value.data(), value.size(), out);
  out.push_back(kTelnetIac);
  out.push_back(kTelnetSe);
  return out;
}

std::vector<uint8_t> BaudRateValue(int64_t baudRate) {
  return {uint8_t(baudRate >> 24), uint8_t(baudRate >> 16), uint8_t(baudRate >> 8),
          uint8_t(baudRate)};
}

uint8_t ComPortParity(int64_t parity) {
  return parity == kParityOdd ? 2 : parity == kParityEven ? 3 : 1;
}

int64_t ParityFromComPort(uint8_t value) {
  switch (value) {
    case 1:
      return kParityNone;
    case 2:
      return kParityOdd;
    case 3:
      return kParityEven;
    default:
      return -1;
  }
}
