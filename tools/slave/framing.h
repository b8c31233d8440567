// How requests and answers are framed on the line: RTU (slave id, PDU,
// CRC), ASCII (":", slave id, PDU and LRC as hex digits, CR LF), or MBAP
// (transaction id, protocol id, length, unit id, PDU) from a Modbus TCP or
// UDP client. The answers are worked out on the RTU frame of each request
// whatever the framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A framing; a new one is a row like these.
struct RequestFraming {
  // The length of the request that starts bytes, 0 while it is not known
  // yet; bytes that start no request of the framing may be dropped.
  size_t (*requestLength)(std::vector<uint8_t>& bytes);
  // A request of no length of its own, or a fragment, is served when the
  // line falls silent.
  bool servesOnSilence;
  // A gateway: a unit id of no slave here gets exception 0B, not silence.
  bool gateway;
  // The RTU frame of the n-byte request.
  std::vector<uint8_t> (*toRtu)(const uint8_t* request, size_t n);
  // The answer (slave id and PDU) framed for the line, after request.
  void (*frameAnswer)(std::vector<uint8_t>& answer, const uint8_t* request);
};

extern const RequestFraming kRtuFraming;
extern const RequestFraming kMbapFraming;
extern const RequestFraming kAsciiFraming;
