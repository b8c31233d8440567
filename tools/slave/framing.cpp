// The RTU, MBAP and ASCII framings of the simulator's side of the line.
#include "tools/slave/framing.h"

#include <algorithm>

#include "modbus/frame.h"
#include "tools/request_length.h"
#include "tools/slave/answers.h"

namespace {

void AppendCrc(std::vector<uint8_t>& frame) {
  const uint16_t crc = Crc16(frame.data(), static_cast<int64_t>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

// A length no request has drops the bytes.
size_t MbapRequestLength(std::vector<uint8_t>& bytes) {
  if (bytes.size() < size_t(kMbapHeaderLength)) return 0;
  const size_t length = GetU16(bytes.data() + 4);
  if (length < 2 || length > kLongestAnswer) {
    bytes.clear();
    return 0;
  }
  return size_t(kMbapHeaderLength) + length;
}

// The unit id and PDU, with the CRC they would have in RTU.
std::vector<uint8_t> MbapToRtu(const uint8_t* request, size_t n) {
  std::vector<uint8_t> rtu(request + kMbapHeaderLength, request + n);
  AppendCrc(rtu);
  return rtu;
}

// The same transaction id as the request's.
void FrameMbapAnswer(std::vector<uint8_t>& answer, const uint8_t* request) {
  uint8_t header[kMbapHeaderLength];
  PutU16(header, GetU16(request));
  PutU16(header + 2, 0);
  PutU16(header + 4, static_cast<uint16_t>(answer.size()));
  answer.insert(answer.begin(), header, header + sizeof header);
}

// ASCII: a request runs from its ":" to the LF after it; what comes before
// the ":" is no request. One that never ends is dropped at the length of
// the longest frame.
size_t AsciiRequestLength(std::vector<uint8_t>& bytes) {
  const auto colon = std::find(bytes.begin(), bytes.end(), ':');
  bytes.erase(bytes.begin(), colon);
  const auto lf = std::find(bytes.begin(), bytes.end(), '\n');
  if (lf != bytes.end()) return size_t(lf - bytes.begin()) + 1;
  if (bytes.size() >= size_t(kLongestAsciiFrame)) bytes.clear();
  return 0;
}

// The bytes of the hex digits between ":" and CR LF with their CRC, the
// LRC checked: a request whose characters make no frame or whose LRC does
// not match gets a CRC that does not match either, and is ignored as one
// with a bad CRC.
std::vector<uint8_t> AsciiToRtu(const uint8_t* request, size_t n) {
  std::vector<uint8_t> bytes;
  bool whole = n >= 7 && request[n - 2] == '\r' && (n - 3) % 2 == 0;
  for (size_t i = 1; whole && i + 2 < n - 1; i += 2) {
    const int byte = HexByte(request + i);
    whole = byte >= 0;
    bytes.push_back(uint8_t(byte));
  }
  if (!whole || bytes.empty()) bytes.assign(request, request + n);
  const uint8_t lrc = bytes.back();
  if (whole) bytes.pop_back();
  const bool lrcMatches = whole && Lrc(bytes.data(), int64_t(bytes.size())) == lrc;
  AppendCrc(bytes);
  if (!lrcMatches) bytes.back() ^= 0x01;
  return bytes;
}

void FrameAsciiAnswer(std::vector<uint8_t>& answer, const uint8_t*) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  answer.push_back(Lrc(answer.data(), int64_t(answer.size())));
  std::vector<uint8_t> chars = {':'};
  for (uint8_t b : answer) {
    chars.push_back(uint8_t(kDigits[b >> 4]));
    chars.push_back(uint8_t(kDigits[b & 0x0F]));
  }
  chars.push_back('\r');
  chars.push_back('\n');
  answer = std::move(chars);
}

}  // namespace

const RequestFraming kRtuFraming = {
    [](std::vector<uint8_t>& bytes) { return RequestLength(bytes); },
    true,
    false,
    [](const uint8_t* request, size_t n) { return std::vector<uint8_t>(request, request + n); },
    [](std::vector<uint8_t>& answer, const uint8_t*) { AppendCrc(answer); },
};

const RequestFraming kMbapFraming = {MbapRequestLength, false, true, MbapToRtu, FrameMbapAnswer};

const RequestFraming kAsciiFraming = {AsciiRequestLength, false, false, AsciiToRtu,
                                      FrameAsciiAnswer};
