// The RTU and MBAP framings of the simulator's side of the line.
#include "tools/slave/framing.h"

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

}  // namespace

const RequestFraming kRtuFraming = {
    [](std::vector<uint8_t>& bytes) { return RequestLength(bytes); },
    true,
    false,
    [](const uint8_t* request, size_t n) { return std::vector<uint8_t>(request, request + n); },
    [](std::vector<uint8_t>& answer, const uint8_t*) { AppendCrc(answer); },
};

const RequestFraming kMbapFraming = {MbapRequestLength, false, true, MbapToRtu, FrameMbapAnswer};
