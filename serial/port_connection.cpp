// Taking the line settings from the controls, opening and closing the one
// port, and the status line that shows it.
#include "serial/port_connection.h"

#include "app/toolkit/ids.h"
#include "app/toolkit/toolkit.h"
#include "commands/activity_log.h"
#include "commands/value_parsing.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"

namespace {
constexpr int64_t kQueueSize = 4096;

void ApplyTimeouts() {
  SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                    LinkSettings.readTotalMultiplier, LinkSettings.writeTotalConstant,
                    LinkSettings.writeTotalMultiplier);
}
}  // namespace

void RefreshLinkSettings() {
  LinkSettings.portName = TkGetText(PortCombo);
  LinkSettings.baudRate = ParseInteger(TkGetText(BaudCombo));
  switch (TkGetState(ParityCombo)) {
    case 0:
      LinkSettings.parity = 0;
      break;
    case 1:
      LinkSettings.parity = 2;
      break;
    case 2:
      LinkSettings.parity = 1;
      break;
    default:
      break;
  }
  LinkSettings.dataBits = TkGetState(DataBitsCombo) == 0 ? 7 : 8;
  LinkSettings.stopBits = TkGetState(StopBitsCombo) == 0 ? 1.0f : 2.0f;
  LinkSettings.slaveId = uint8_t(TkGetState(SlaveIdSpin) & 0xFF);
  LinkSettings.receiveTimeout = TkGetState(TimeoutSpin);
  if (PortIsOpen()) ApplyTimeouts();
}

bool OpenPort() {
  ClosePort();
  SerialHandle port = SerialOpen(LinkSettings.portName, LinkSettings.baudRate, LinkSettings.parity,
                                 LinkSettings.dataBits, LinkSettings.stopBits,
                                 LinkSettings.flowControl, kQueueSize, kQueueSize);
  if (port == kNoPort) return false;
  PortHandle = port;
  ApplyTimeouts();
  DiscardInput();
  return true;
}

void ClosePort() {
  if (!PortIsOpen()) return;
  SerialClose(PortHandle);
  PortHandle = kNoPort;
}

void UpdateStatusLine() {
  if (!PortIsOpen()) {
    TkSetText(StatusLabel, "Status: Port geschlossen");
    return;
  }
  const char* parity = LinkSettings.parity == 0 ? "N" : LinkSettings.parity == 2 ? "E" : "O";
  const char* stop = LinkSettings.stopBits >= 2.0f ? "2" : "1";
  TkSetText(StatusLabel, "Status: Offen (" + LinkSettings.portName + " @ " +
                             std::to_string(LinkSettings.baudRate) + " Baud, " +
                             std::to_string(LinkSettings.dataBits) + parity + stop + ")");
}

void OpenPortCommand() {
  RefreshLinkSettings();
  if (LinkSettings.portName.empty()) {
    TkMessageBox("Hinweis", "Bitte einen Port wählen/eingeben.");
    return;
  }
  if (OpenPort()) {
    LogLine("Port geöffnet: " + LinkSettings.portName);
  } else {
    LogLine("Konnte Port nicht öffnen: " + LinkSettings.portName);
    TkMessageBox("Fehler", "Port konnte nicht geöffnet werden.");
  }
  UpdateStatusLine();
}

void ClosePortCommand() {
  ClosePort();
  UpdateStatusLine();
  LogLine("Port geschlossen.");
}
