// Taking the settings from the controls, opening and closing the port, and
// the status line.
#pragma once

#include <cstdint>

// The input and output queue sizes an opened port is given (SerialOpen).
constexpr int64_t kPortQueueSize = 4096;

void RefreshLinkSettings();
bool OpenPort();
void ClosePort();
void UpdateStatusLine();
void OpenPortCommand();
void ClosePortCommand();
