// The capture file of the frames heard, as Debian's tshark opens it: every
// frame at its time to the microsecond, requests and answers told apart,
// each decoded as Modbus RTU with its CRC checked.
#include "modbus/pcap_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "tests/frame_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Heard {
  Bytes bytes;
  PcapDirection direction;
  // What tshark makes of it: "Query" or "Response" and the function, or
  // "" for a frame it does not take for Modbus RTU; its CRC's status.
  const char* type;
  int function;
  const char* crc;
};

Bytes Built(int (*build)(uint8_t*)) {
  uint8_t frame[300];
  return Bytes(frame, frame + build(frame));
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

TEST(PcapFile, TsharkDecodesEveryFrameAsModbusRtuWithItsCrcChecked) {
  Bytes spoilt = Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 10); });
  spoilt[3] ^= 1;
  const std::vector<Heard> heard = {
      {Built([](uint8_t* f) { return BuildReadRequest(f, 1, 3, 0, 2); }), PcapDirection::kToSlave,
       "Query", 3, "1"},
      {WithCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x01, 0x02}), PcapDirection::kFromSlave, "Response",
       3, "1"},
      // Echoes, which Wireshark tells apart only by the port.
      {Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 17, 1, 3); }),
       PcapDirection::kToSlave, "Query", 6, "1"},
      {Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 17, 1, 3); }),
       PcapDirection::kFromSlave, "Response", 6, "1"},
      {Built([](uint8_t* f) { return BuildWriteSingleCoilRequest(f, 2, 0xAC, true); }),
       PcapDirection::kToSlave, "Query", 5, "1"},
      {Built([](uint8_t* f) { return BuildWriteSingleCoilRequest(f, 2, 0xAC, true); }),
       PcapDirection::kFromSlave, "Response", 5, "1"},
      {Built([](uint8_t* f) {
         const uint16_t values[2] = {0x000A, 0x0102};
         return BuildWriteMultipleRequest(f, 1, 1, values, 2);
       }),
       PcapDirection::kToSlave, "Query", 16, "1"},
      {WithCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02}), PcapDirection::kFromSlave, "Response", 16,
       "1"},
      {Built([](uint8_t* f) { return BuildDeviceIdRequest(f, 1, 1, 0); }), PcapDirection::kToSlave,
       "Query", 43, "1"},
      {WithCrc({0x01, 0x83, 0x02}), PcapDirection::kFromSlave, "Response", 3, "1"},
      {Built([](uint8_t* f) { return BuildWriteSingleRequest(f, 0, 1, 3); }),
       PcapDirection::kToSlave, "Query", 6, "1"},
      {spoilt, PcapDirection::kToSlave, "Query", 3, "0"},
      // Bytes of no shape, and the request of function 17, whose four bytes
      // Wireshark takes for no Modbus RTU frame.
      {{0x01, 0x41, 0x02, 0x03}, PcapDirection::kUnknown, "", 0, ""},
      {Built([](uint8_t* f) { return BuildReportServerIdRequest(f, 1); }), PcapDirection::kToSlave,
       "", 0, ""},
  };
  std::string file = PcapHeader();
  const int64_t first = 1798977600123456;  // 2027-01-04 12:00:00.123456 UTC
  for (size_t i = 0; i < heard.size(); ++i) {
    AppendPcapRecord(file, heard[i].bytes.data(), int64_t(heard[i].bytes.size()),
                     first + int64_t(i) * 1001, heard[i].direction, heard[i].bytes[0]);
  }
  char path[] = "/tmp/varlona-pcap-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
  close(fd);

  const std::string lines =
      Output("tshark -o mbrtu.udp.port:502 -o mbrtu.crc_verification:TRUE -r " + std::string(path) +
             " -T fields -E separator='|' -e frame.time_epoch -e mbrtu.unit_id -e modbus.func_code"
             " -e mbrtu.crc16.status -e _ws.col.Info 2>/dev/null");
  unlink(path);
  std::vector<std::string> rows = Split(lines, '\n');
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  ASSERT_EQ(rows.size(), heard.size()) << lines;
  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + rows[i]);
    const std::vector<std::string> fields = Split(rows[i], '|');
    ASSERT_EQ(fields.size(), 5u);
    const int64_t micros = first + int64_t(i) * 1001;
    char time[32];
    std::snprintf(time, sizeof time, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                  static_cast<long long>(micros % 1000000));
    EXPECT_EQ(fields[0].substr(0, 17), time);
    if (*heard[i].type == '\0') {
      EXPECT_EQ(fields[1], "");
      continue;
    }
    EXPECT_EQ(fields[1], std::to_string(heard[i].bytes[0]));
    EXPECT_EQ(fields[2], std::to_string(heard[i].function));
    EXPECT_EQ(fields[3], heard[i].crc);
    EXPECT_NE(fields[4].find(heard[i].type), std::string::npos);
  }
}

}  // namespace
