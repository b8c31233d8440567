// Opens the port its first argument names as the tool opens a port, within
// the connect timeout in ms its second argument gives (the default one
// without it), and prints what the open kept: the SerialOpenError as a
// number on one line, the reason text on the next. The serial tests run it
// as another user, the network tests with a name server of their own.
#include <cstdio>
#include <cstdlib>

#include "modbus/result_text.h"
#include "serial/serial_port.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const int64_t timeoutMs = argc == 3 ? std::atoll(argv[2]) : kDefaultConnectTimeout;
  const SerialHandle port = SerialOpen(argv[1], 9600, 0, 8, 1.0f, 0, 4096, 4096, false, timeoutMs);
  SerialClose(port);
  std::printf("%d\n%s\n", static_cast<int>(LastOpenFailure.error),
              OpenFailureReason(LastOpenFailure).c_str());
  return 0;
}
