// Taking the line settings from the controls, opening and closing the one
// port, and the status line that shows it.
#include "serial/port_connection.h"

#include "app/toolkit/ids.h"
#include "app/toolkit/toolkit.h"
#include "commands/activity_log.h"
#include "commands/value_parsing.h"
#include "serial/exchange.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"

namespace {
// A list of data or stop bits reads as its last row unless its first is
// selected, also when nothing is.
const LineOption& OptionAtOrLast(std::span<const LineOption> options, int index) {
  const LineOption* option = OptionAt(options, index);
  return option ? *option : options.back();
}

void ApplyTimeouts() {
  SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                    LinkSettings.readTotalMultiplier, LinkSettings.writeTotalConstant,
                    LinkSettings.writeTotalMultiplier);
}
}  // namespace

void RefreshLinkSettings() {
  LinkSettings.portName = TkGetText(PortCombo);
  LinkSettings.baudRate = ParseInteger(TkGetText(BaudCombo));
  if (const LineOption* parity = OptionAt(kParityOptions, TkGetState(ParityCombo))) {
    LinkSettings.parity = parity->code;
  }
  LinkSettings.dataBits = OptionAtOrLast(kDataBitsOptions, TkGetState(DataBitsCombo)).code;
  LinkSettings.stopBits = float(OptionAtOrLast(kStopBitsOptions, TkGetState(StopBitsCombo)).code);
  LinkSettings.slaveId = uint8_t(TkGetState(SlaveIdSpin) & 0xFF);
  LinkSettings.receiveTimeout = TkGetState(TimeoutSpin);
  if (PortIsOpen()) ApplyTimeouts();
}

bool OpenPort() {
  ClosePort();
  SerialHandle port = SerialOpen(LinkSettings.portName, LinkSettings.baudRate, LinkSettings.parity,
                                 LinkSettings.dataBits, LinkSettings.stopBits,
                                 LinkSettings.flowControl, kPortQueueSize, kPortQueueSize);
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
  const LineOption* parity = OptionWithCode(kParityOptions, LinkSettings.parity);
  // A code without a row is never stored; it would show as odd.
  const char* letter = parity ? parity->letter : "O";
  const char* stop = LinkSettings.stopBits >= 2.0f ? "2" : "1";
  TkSetText(StatusLabel, "Status: Offen (" + LinkSettings.portName + " @ " +
                             std::to_string(LinkSettings.baudRate) + " Baud, " +
                             std::to_string(LinkSettings.dataBits) + letter + stop + ")");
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
