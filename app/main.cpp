// Varlona: a Modbus RTU master for the workbench.
#include "app/command_line.h"
#include "app/event_loop.h"

// --help and --version are the tool's own; every other argument goes to the
// toolkit.
int main(int argc, char** argv) {
  if (int code = TakeCommandLine(argc, argv); code >= 0) return code;
  StartUp(argc, argv);
  RunEventLoop();
  ShutDown();
  return 0;
}
