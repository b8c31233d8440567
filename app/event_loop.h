// Start-up, the event loop with its dispatch table, and shutdown.
#pragma once

#include "toolkit/toolkit.h"

// Start values, frame buffers and the main window. argc and argv are the
// process's command line: the toolkit's own options, then the port.
void StartUp(int argc = 0, char** argv = nullptr);
// Hand one event to its handler; false when the loop must end.
bool DispatchEvent(const TkEvent& event);
void RunEventLoop();
// Close the port without a log line and release every window.
void ShutDown();
