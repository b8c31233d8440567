// Capture files of the frames heard on a bus.
#include "modbus/pcap_file.h"

#include <utility>

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4; /* microsecond time stamps */
constexpr int kIpHeader = 20, kUdpHeader = 8;
constexpr uint16_t kMasterPort = 49152, kNoShapePort = 49153;
constexpr uint8_t kUdp = 17, kTimeToLive = 64;

// The pcap headers are in the writer's byte order, which the magic number
// tells; this one writes little-endian. IP and UDP are in network order.
void Little32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xFF));
}
void Little16(std::string& out, uint16_t value) {
  out.push_back(char(value & 0xFF));
  out.push_back(char(value >> 8));
}
void Big16(std::string& out, uint16_t value) {
  out.push_back(char(value >> 8));
  out.push_back(char(value & 0xFF));
}
void Address(std::string& out, uint8_t third, uint8_t fourth) {
  out += char(127);
  out += char(0);
  out += char(third);
  out += char(fourth);
}

// The ones' complement sum of the IP header, over its 16-bit words.
uint16_t HeaderChecksum(const std::string& header) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < header.size(); i += 2) {
    sum += uint32_t(uint8_t(header[i])) << 8 | uint8_t(header[i + 1]);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

}  // namespace

std::string PcapHeader() {
  std::string header;
  Little32(header, kPcapMagic);
  Little16(header, 2);  // version 2.4
  Little16(header, 4);
  Little32(header, 0);  // time zone: UTC
  Little32(header, 0);  // accuracy of the time stamps
  Little32(header, 65535);
  Little32(header, kPcapLinkTypeIpv4);
  return header;
}

void AppendPcapRecord(std::string& file, const uint8_t* bytes, int64_t n, int64_t unixMicros,
                      PcapDirection direction, uint8_t slave) {
  const uint32_t length = uint32_t(kIpHeader + kUdpHeader + n);
  Little32(file, uint32_t(unixMicros / 1000000));
  Little32(file, uint32_t(unixMicros % 1000000));
  Little32(file, length);
  Little32(file, length);

  uint8_t source[2] = {0, 1}, destination[2] = {1, slave};
  uint16_t sourcePort = kMasterPort, destinationPort = kPcapModbusPort;
  if (direction == PcapDirection::kFromSlave) {
    std::swap(source[0], destination[0]);
    std::swap(source[1], destination[1]);
    std::swap(sourcePort, destinationPort);
  } else if (direction == PcapDirection::kUnknown) {
    source[1] = 2;
    destination[0] = 0;
    destination[1] = 1;
    sourcePort = destinationPort = kNoShapePort;
  }
  std::string ip;
  ip += char(0x45);  // version 4, five words of header
  ip += char(0);
  Big16(ip, uint16_t(length));
  Big16(ip, 0);  // identification
  Big16(ip, 0);  // no fragments
  ip += char(kTimeToLive);
  ip += char(kUdp);
  Big16(ip, 0);  // the checksum, filled in below
  Address(ip, source[0], source[1]);
  Address(ip, destination[0], destination[1]);
  const uint16_t checksum = HeaderChecksum(ip);
  ip[10] = char(checksum >> 8);
  ip[11] = char(checksum & 0xFF);
  file += ip;
  Big16(file, sourcePort);
  Big16(file, destinationPort);
  Big16(file, uint16_t(kUdpHeader + n));
  Big16(file, 0);  // no UDP checksum
  file.append(reinterpret_cast<const char*>(bytes), size_t(n));
}
