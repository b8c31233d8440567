// Taking the settings from the controls, opening and closing the port, and
// the status line.
#pragma once

void RefreshLinkSettings();
bool OpenPort();
void ClosePort();
void UpdateStatusLine();
void OpenPortCommand();
void ClosePortCommand();
