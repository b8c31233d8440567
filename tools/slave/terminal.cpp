// The terminal role: a pseudo-terminal of the simulator's own, or a serial
// device, and the check of the settings a master set on a pseudo-terminal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "tools/slave/framing.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"

namespace {

// A serial device in raw mode with the line settings of the options.
int OpenDevice(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios tio;
  if (tcgetattr(fd, &tio) != 0) {
    close(fd);
    return -1;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, OwnSpeed());
  cfsetospeed(&tio, OwnSpeed());
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | (Opt.dataBits == 7 ? CS7 : CS8);
  if (Opt.parity != kParityNone) tio.c_cflag |= PARENB | (Opt.parity == kParityOdd ? PARODD : 0);
  if (Opt.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

bool OpenTerminal() {
  if (!Opt.device.empty()) {
    Line.name = Opt.device;
    if ((Line.fd = OpenDevice(Opt.device)) >= 0) return true;
    std::fprintf(stderr, "varlona-slave: %s: %s\n", Opt.device.c_str(), std::strerror(errno));
    return false;
  }
  return OpenRawPty(Line.fd, Line.farEnd, Line.name);
}

LineFit FitOfTerminal() {
  return FitOfFarEnd(Line.farEnd);
}

}  // namespace

bool OpenRawPty(int& fd, int& farEnd, std::string& name) {
  termios raw;
  std::memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  char path[256];
  if (openpty(&fd, &farEnd, path, &raw, nullptr) != 0) {
    std::perror("varlona-slave: openpty");
    return false;
  }
  name = path;
  return true;
}

bool LinkTo(const std::string& target, const std::string& link) {
  unlink(link.c_str());
  if (symlink(target.c_str(), link.c_str()) == 0) return true;
  std::fprintf(stderr, "varlona-slave: %s: %s\n", link.c_str(), std::strerror(errno));
  return false;
}

// A pseudo-terminal keeps the speed, PARODD and CSTOPB that the master set,
// not PARENB. Even parity does not read two stop bits (the second would be
// taken for the parity bit); two stop bits of its own want two from the
// master; odd parity wants odd. A device has no far end to read.
LineFit FitOfFarEnd(int farEnd) {
  termios line;
  if (farEnd < 0 || tcgetattr(farEnd, &line) != 0) return LineFit::Match;
  if (cfgetispeed(&line) != OwnSpeed()) return LineFit::OtherSpeed;
  const bool odd = (line.c_cflag & PARODD) != 0, twoStops = (line.c_cflag & CSTOPB) != 0;
  const bool fits = odd == (Opt.parity == kParityOdd) && !(Opt.parity == kParityEven && twoStops) &&
                    !(Opt.stopBits == 2 && !twoStops);
  return fits ? LineFit::Match : LineFit::OtherFraming;
}

const LineRole kTerminalRole = {nullptr,      "",           false,        false,
                                &kRtuFraming, OpenTerminal, FitOfTerminal};

// The C library takes a rate in baud as well as its B constant.
static_assert(std::is_same_v<speed_t, unsigned>);
unsigned OwnSpeed() {
  termios scratch{};
  cfsetspeed(&scratch, speed_t(Opt.baud > 0 ? Opt.baud : 9600));
  return cfgetospeed(&scratch);
}
