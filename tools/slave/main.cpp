// varlona-slave: a Modbus slave simulator on a pseudo-terminal, a serial
// device, a TCP port (as a device server, plain or with the Telnet COM port
// option, or as a Modbus TCP server) or a UDP port (RTU or MBAP in
// datagrams), in RTU or ASCII, with wire-time pacing and fault injection,
// for trying the tool without hardware and for its end-to-end tests.
//
// The rooms: options.h (the options and their one table), register_map.h
// (what a slave holds), answers.h (the answer per function), faults.h,
// line.h (the terminal and network roles), framing.h (RTU, ASCII and MBAP),
// serve.h (one turn from request to answer), pacing.h (the wire time), bus.h
// (the rest of the bus, for a listener).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/slave/bus.h"
#include "tools/slave/line.h"
#include "tools/slave/options.h"
#include "tools/slave/pacing.h"
#include "tools/slave/register_map.h"
#include "tools/slave/serve.h"

namespace {

void OnSignal(int) {
  Stopping = 1;
}

}  // namespace

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  // Caught from the start, so that a stop right after the path is printed
  // still removes the link.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;  // no SA_RESTART: poll and sleeps return on the signal
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  FillMaps();

  if (!Opt.logPath.empty() && !(RequestLog = std::fopen(Opt.logPath.c_str(), "a"))) {
    std::perror(Opt.logPath.c_str());
    return 1;
  }
  if (!OpenLine()) return 1;
  if (!Opt.link.empty() && !LinkTo(Line.name, Opt.link)) return 1;
  if (!Opt.busLink.empty() && !OpenBus()) return 1;
  std::printf("%s\n", Line.name.c_str());
  if (!Opt.busLink.empty()) std::printf("%s\n", Bus.name.c_str());
  std::fflush(stdout);

  ServeLine();
  CloseBus();
  if (!Opt.link.empty()) unlink(Opt.link.c_str());
  CloseLine();
  if (RequestLog) std::fclose(RequestLog);
  return 0;
}
