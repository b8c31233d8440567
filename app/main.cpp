// Varlona: a Modbus RTU master for the workbench.
#include "app/event_loop.h"

// The command line reaches only the toolkit: the tool has no options of its own.
int main(int argc, char** argv) {
  StartUp(argc, argv);
  RunEventLoop();
  ShutDown();
  return 0;
}
