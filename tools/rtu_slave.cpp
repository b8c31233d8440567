// rtu_slave: a Modbus RTU slave on a pseudo-terminal, for trying the tool by
// hand and for end-to-end tests. Serves slave id 1, functions 03, 04, 06, 16.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "tools/request_length.h"

static const char kUsage[] =
    "usage: rtu_slave [--log FILE] [--link PATH]\n"
    "\n"
    "Opens a pseudo-terminal, prints the device path to open as the serial port\n"
    "on stdout and answers as Modbus RTU slave 1 until SIGTERM or SIGINT.\n"
    "  --log FILE   append every request received as one line of hex bytes\n"
    "  --link PATH  make a symlink PATH to the device (removed at exit)\n"
    "\n"
    "Register map, addresses 0 to 999:\n"
    "  holding registers (03 read, 06 and 16 write)  start value = address\n"
    "  input registers   (04 read)                   value = 1000 + address\n"
    "Exceptions: 01 for any other function, 02 for addresses beyond 999,\n"
    "03 for a count outside 1..125 (03, 04) or 1..123 (16) or a wrong byte count.\n"
    "Requests to other slave ids and frames with a bad CRC get no answer.\n";

constexpr int kMapSize = 1000;
constexpr uint8_t kSlaveId = 1;
// A partial frame older than this is dropped: the master has given up on it.
constexpr int kStaleFragmentMs = 100;

static uint16_t Holding[kMapSize];
static uint16_t Input[kMapSize];
static volatile sig_atomic_t Stopping = 0;

static void OnSignal(int) {
  Stopping = 1;
}

static uint16_t U16At(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

static void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

static std::vector<uint8_t> Exception(const uint8_t* req, uint8_t code) {
  return {req[0], static_cast<uint8_t>(req[1] | 0x80), code};
}

// The answer without its CRC.
static std::vector<uint8_t> Answer(const uint8_t* req, size_t n) {
  uint8_t function = req[1];
  if (function != 3 && function != 4 && function != 6 && function != 16) {
    return Exception(req, 1);
  }
  // A fragment ended by silence can still carry a valid CRC.
  if (function == 16 ? n < 9 : n != 8) return Exception(req, 3);
  uint16_t address = U16At(req + 2);
  uint16_t second = U16At(req + 4);  // count, or the value of 06
  std::vector<uint8_t> out(req, req + 2);
  if (function == 3 || function == 4) {
    if (second < 1 || second > 125) return Exception(req, 3);
    if (address + second > kMapSize) return Exception(req, 2);
    const uint16_t* map = function == 3 ? Holding : Input;
    out.push_back(static_cast<uint8_t>(2 * second));
    for (int i = 0; i < second; ++i) PutU16(out, map[address + i]);
    return out;
  }
  if (function == 6) {
    if (address >= kMapSize) return Exception(req, 2);
    Holding[address] = second;
    return {req, req + 6};
  }
  if (second < 1 || second > 123 || req[6] != 2 * second || n != 9 + 2u * second) {
    return Exception(req, 3);
  }
  if (address + second > kMapSize) return Exception(req, 2);
  for (int i = 0; i < second; ++i) Holding[address + i] = U16At(req + 7 + 2 * i);
  return {req, req + 6};
}

static void LogRequest(FILE* log, const uint8_t* req, size_t n) {
  if (!log) return;
  for (size_t i = 0; i < n; ++i) std::fprintf(log, i ? " %02X" : "%02X", req[i]);
  std::fputc('\n', log);
  std::fflush(log);
}

static void Serve(const uint8_t* req, size_t n, int master, FILE* log) {
  LogRequest(log, req, n);
  if (n < 4 || !CrcMatches(req, static_cast<int64_t>(n)) || req[0] != kSlaveId) return;
  std::vector<uint8_t> out = Answer(req, n);
  uint16_t crc = Crc16(out.data(), static_cast<int64_t>(out.size()));
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<uint8_t>(crc >> 8));
  for (size_t done = 0; done < out.size();) {
    ssize_t w = write(master, out.data() + done, out.size() - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

int main(int argc, char** argv) {
  std::string logPath, linkPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--log" || arg == "--link") && i + 1 < argc) {
      (arg == "--log" ? logPath : linkPath) = argv[++i];
    } else {
      std::fputs(kUsage, arg == "--help" || arg == "-h" ? stdout : stderr);
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  for (int i = 0; i < kMapSize; ++i) {
    Holding[i] = static_cast<uint16_t>(i);
    Input[i] = static_cast<uint16_t>(1000 + i);
  }

  FILE* log = nullptr;
  if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "a"))) {
    std::perror(logPath.c_str());
    return 1;
  }
  // Raw from the start, so that nothing is echoed or translated before the
  // master sets its own line settings.
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  int master, slave;
  char name[256];
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The slave end stays open here too, so the master side never reads a
  // hang-up between two opens of the device by the tool.
  if (!linkPath.empty()) {
    unlink(linkPath.c_str());
    if (symlink(name, linkPath.c_str()) != 0) {
      std::perror(linkPath.c_str());
      return 1;
    }
  }
  std::printf("%s\n", name);
  std::fflush(stdout);

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;  // no SA_RESTART: poll returns on the signal
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::vector<uint8_t> buf;
  while (!Stopping) {
    struct pollfd pfd = {master, POLLIN, 0};
    int ready = poll(&pfd, 1, buf.empty() ? 500 : kStaleFragmentMs);
    if (ready < 0) continue;  // a signal; the loop test decides
    if (ready == 0) {
      // Silence: what is left is a fragment or a request of unknown length.
      if (!buf.empty()) Serve(buf.data(), buf.size(), master, log);
      buf.clear();
      continue;
    }
    uint8_t chunk[512];
    ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) {
      usleep(10000);
      continue;
    }
    buf.insert(buf.end(), chunk, chunk + got);
    for (size_t length; (length = RequestLength(buf)) != 0 && buf.size() >= length;) {
      Serve(buf.data(), length, master, log);
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(length));
    }
  }
  if (!linkPath.empty()) unlink(linkPath.c_str());
  close(slave);
  close(master);
  if (log) std::fclose(log);
  return 0;
}
