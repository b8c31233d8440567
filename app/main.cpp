// Varlona: a Modbus RTU master for the workbench.
#include "app/event_loop.h"

int main() {
  StartUp();
  RunEventLoop();
  ShutDown();
  return 0;
}
