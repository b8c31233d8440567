// Opens the port its argument names as the tool opens a port, and prints
// what the open kept: the SerialOpenError as a number on one line, the
// reason text on the next. The serial tests run it as another user.
#include <cstdio>

#include "modbus/result_text.h"
#include "serial/serial_port.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const SerialHandle port = SerialOpen(argv[1], 9600, 0, 8, 1.0f, 0, 4096, 4096);
  SerialClose(port);
  std::printf("%d\n%s\n", static_cast<int>(LastOpenFailure.error),
              OpenFailureReason(LastOpenFailure).c_str());
  return 0;
}
