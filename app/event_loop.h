// Start-up, the event loop with its dispatch table, and shutdown.
#pragma once

#include "app/toolkit/toolkit.h"

// Start values, frame buffers and the main window.
void StartUp();
// Hand one event to its handler; false when the loop must end.
bool DispatchEvent(const TkEvent& event);
void RunEventLoop();
// Close the port without a log line and release every window.
void ShutDown();
