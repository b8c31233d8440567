// The port field's forms of a network line.
#include "serial/line_address.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr struct {
  const char* scheme;
  LineKind kind;
  bool portRequired;
} kSchemes[] = {
    {"tcp://", LineKind::kTcp, true},
    {"rfc2217://", LineKind::kRfc2217, true},
    {"modbus-tcp://", LineKind::kModbusTcp, false},
    {"udp://", LineKind::kUdp, true},
    {"modbus-udp://", LineKind::kModbusUdp, false},
};

bool StartsWithScheme(const std::string& field, const std::string& scheme) {
  return field.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), field.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// 1..65535 in plain decimal digits; 0 for anything else.
int PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  const int port = std::stoi(text);
  return port <= 65535 ? port : 0;
}

// A host as a name or an IPv4 address: no blank, no colon, no slash, no
// bracket, so that an IPv6 address without brackets or a path is refused.
bool PlainHost(const std::string& host) {
  return !host.empty() && host.find_first_of(" \t:/[]@?#") == std::string::npos;
}

}  // namespace

LineAddress ParseLineAddress(const std::string& field) {
  for (const auto& form : kSchemes) {
    const std::string scheme = form.scheme;
    if (!StartsWithScheme(field, scheme)) continue;
    LineAddress address{.kind = form.kind, .valid = false, .host = {}, .port = 0};
    const std::string rest = field.substr(scheme.size());
    std::string host, port;
    if (!rest.empty() && rest[0] == '[') {
      const size_t close = rest.find(']');
      if (close == std::string::npos) return address;
      host = rest.substr(1, close - 1);
      const std::string after = rest.substr(close + 1);
      if (!after.empty() && after[0] != ':') return address;
      if (host.empty() || host.find(':') == std::string::npos ||
          host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
        return address;
      }
      if (!after.empty()) port = after.substr(1);
      if (!after.empty() && port.empty()) return address;
    } else {
      const size_t colon = rest.find(':');
      host = rest.substr(0, colon);
      if (colon != std::string::npos) {
        port = rest.substr(colon + 1);
        if (port.empty()) return address;
      }
      if (!PlainHost(host)) return address;
    }
    if (port.empty()) {
      if (form.portRequired) return address;
      address.port = kModbusTcpPort;
    } else if ((address.port = PortNumber(port)) == 0) {
      return address;
    }
    address.host = host;
    address.valid = true;
    return address;
  }
  return {};
}
