// The line in use: opened by its role, read into requests by its framing,
// written whole.
#include "tools/slave/line.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "serial/clock.h"
#include "serial/telnet.h"
#include "tools/slave/bus.h"
#include "tools/slave/framing.h"
#include "tools/slave/options.h"
#include "tools/slave/pacing.h"
#include "tools/slave/serve.h"

LineRecord Line;

namespace {

// A partial frame older than this is dropped: the master has given up on it.
// A frame of a function without a length of its own ends the same way.
constexpr int kStaleFragmentMs = 100;

}  // namespace

bool OpenLine() {
  return Opt.role->open();
}

const RequestFraming& LineFraming() {
  return Opt.ascii && Opt.role->framing == &kRtuFraming ? kAsciiFraming : *Opt.role->framing;
}

// A datagram in, served as one request whatever its length, its sender
// the one the answer goes to.
static void ServeDatagram() {
  uint8_t datagram[1024];
  Line.peerLength = sizeof Line.peer;
  const ssize_t got = recvfrom(Line.fd, datagram, sizeof datagram, 0,
                               reinterpret_cast<sockaddr*>(&Line.peer), &Line.peerLength);
  if (got <= 0) return;
  const int64_t now = ElapsedMicroseconds();
  ServeRequest(datagram, size_t(got), now, now);
}

LineFit FitOfLine() {
  return Opt.lineCheck && Opt.role->fit ? Opt.role->fit() : LineFit::Match;
}

void ServeLine() {
  const RequestFraming& framing = LineFraming();
  std::vector<uint8_t> buf;
  int64_t firstMicros = 0, lastMicros = 0;
  while (!Stopping) {
    struct pollfd pfd[2] = {{Line.fd, POLLIN, 0}, {Line.listener, POLLIN, 0}};
    int ready = poll(pfd, Line.listener >= 0 ? 2 : 1, buf.empty() ? 500 : kStaleFragmentMs);
    if (ready < 0) continue;  // a signal; the loop test decides
    if (Line.listener >= 0 && (pfd[1].revents & POLLIN) != 0) {
      if (TakeNextClient()) buf.clear();
      continue;
    }
    if (ready == 0) {
      // Silence: what is left is a fragment or a request of unknown length.
      if (!buf.empty() && framing.servesOnSilence) {
        ServeRequest(buf.data(), buf.size(), firstMicros, lastMicros);
      }
      buf.clear();
      continue;
    }
    if (Line.fd < 0) continue;
    if (Opt.role->datagrams) {
      ServeDatagram();
      continue;
    }
    uint8_t chunk[512];
    ssize_t got = read(Line.fd, chunk, sizeof chunk);
    if (got <= 0 && Line.listener >= 0) {
      // The client closed or reset the connection: wait for the next.
      close(Line.fd);
      Line.fd = -1;
      buf.clear();
      continue;
    }
    if (got <= 0) {
      usleep(10000);
      continue;
    }
    lastMicros = ElapsedMicroseconds();
    HearOnBus(chunk, static_cast<size_t>(got));
    if (buf.empty()) firstMicros = lastMicros;
    if (Opt.role->telnet) {
      TakeTelnet(chunk, static_cast<size_t>(got), buf);
    } else {
      buf.insert(buf.end(), chunk, chunk + got);
    }
    for (size_t length; (length = framing.requestLength(buf)) != 0 && buf.size() >= length;) {
      ServeRequest(buf.data(), length, firstMicros, lastMicros);
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(length));
      firstMicros = lastMicros = ElapsedMicroseconds();
    }
  }
}

bool WriteLine(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> escaped;
  if (Opt.role->telnet) {
    TelnetEscape(bytes, n, escaped);
    bytes = escaped.data();
    n = escaped.size();
  }
  if (Opt.role->datagrams) {
    return sendto(Line.fd, bytes, n, 0, reinterpret_cast<const sockaddr*>(&Line.peer),
                  Line.peerLength) == ssize_t(n);
  }
  for (size_t done = 0; done < n;) {
    const ssize_t w = write(Line.fd, bytes + done, n - done);
    if (w < 0 && errno == EAGAIN) {
      pollfd room = {Line.fd, POLLOUT, 0};
      poll(&room, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    HearOnBus(bytes + done, static_cast<size_t>(w));
    done += static_cast<size_t>(w);
  }
  return true;
}

void CloseLine() {
  for (int* fd : {&Line.listener, &Line.farEnd, &Line.fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}
