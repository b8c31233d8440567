// The frames heard on a bus as a capture file that Wireshark and tshark
// open: the classic pcap format with time stamps to the microsecond, link
// type LINKTYPE_IPV4 (228). Each frame is the payload of a UDP datagram of
// its own, without a checksum: a request from the master, 127.0.0.1 port
// 49152, to port 502 of the slave, 127.0.1.ID; an answer back the other
// way; bytes of no known shape from 127.0.0.2 to the master, both on port
// 49153, so that they are shown as data. Wireshark's Modbus RTU dissector
// tells requests from answers by port 502 alone, and checks the CRC when
// asked: tshark -o mbrtu.udp.port:502 -o mbrtu.crc_verification:TRUE.
#pragma once

#include <cstdint>
#include <string>

enum class PcapDirection {
  kToSlave,   /* a request */
  kFromSlave, /* an answer */
  kUnknown,   /* bytes of no known shape */
};

// Link type, and the UDP port of the slaves.
constexpr uint32_t kPcapLinkTypeIpv4 = 228;
constexpr uint16_t kPcapModbusPort = 502;

// The file's header.
std::string PcapHeader();
// One frame of n bytes (at most 65507) heard at unixMicros (microseconds
// since 1970, UTC), with slave id slave, appended to file as a record.
void AppendPcapRecord(std::string& file, const uint8_t* bytes, int64_t n, int64_t unixMicros,
                      PcapDirection direction, uint8_t slave);
