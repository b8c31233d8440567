// The port buttons: the line settings from the controls, opening and closing
// the one port, the status line that shows it, and the port scan.
#include "commands/port_commands.h"

#include <algorithm>
#include <vector>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/value_parsing.h"
#include "modbus/result_text.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/port_scan.h"
#include "toolkit/toolkit.h"

namespace {
// A list of data or stop bits reads as its last row unless its first is
// selected, also when nothing is.
const LineOption& OptionAtOrLast(std::span<const LineOption> options, int index) {
  const LineOption* option = OptionAt(options, index);
  return option ? *option : options.back();
}
}  // namespace

// ---- Settings, open and close -------------------------------------------

void RefreshExchangeSettings() {
  LinkSettings.slaveId = uint8_t(TkGetState(SlaveIdSpin) & 0xFF);
  LinkSettings.receiveTimeout = TkGetState(TimeoutSpin);
  LinkSettings.turnaroundMs = TkGetState(TurnaroundSpin);
  if (PortIsOpen()) ApplyPortTimeouts();
}

// The line settings of the top row into settings; a parity it cannot tell
// stays as it was there.
static void ReadTopRow(LinkSettingsRecord& settings) {
  settings.baudRate = ParseInteger(TkGetText(BaudCombo));
  if (const LineOption* parity = OptionAt(kParityOptions, TkGetState(ParityCombo))) {
    settings.parity = parity->code;
  }
  settings.dataBits = OptionAtOrLast(kDataBitsOptions, TkGetState(DataBitsCombo)).code;
  settings.stopBits = float(OptionAtOrLast(kStopBitsOptions, TkGetState(StopBitsCombo)).code);
}

void RefreshLinkSettings() {
  LinkSettings.portName = NormalizePortName(TkGetText(PortCombo));
  ReadTopRow(LinkSettings);
  LinkSettings.rs485 = TkMenuItemChecked(Rs485MenuItem);
  LinkSettings.skipEcho = TkMenuItemChecked(SkipEchoMenuItem);
  LinkSettings.ascii = TkMenuItemChecked(AsciiMenuItem);
  RefreshExchangeSettings();
}

// What the status line says of a network line that has no line settings of
// its own; nullptr for one that has them.
static const char* LineWithoutSettings(LineKind kind) {
  switch (kind) {
    case LineKind::kTcp:
      return OpenPortAscii ? "ASCII über TCP" : "RTU über TCP";
    case LineKind::kModbusTcp:
      return "Modbus TCP";
    case LineKind::kUdp:
      return "RTU über UDP";
    case LineKind::kModbusUdp:
      return "Modbus UDP";
    default:
      return nullptr;
  }
}

// Whether the top row shows other line settings than the open line has.
static bool TopRowDiffersFrom(const SerialLine& line) {
  LinkSettingsRecord row = LinkSettings;
  ReadTopRow(row);
  return row.baudRate != line.baudRate || row.parity != line.parity ||
         row.dataBits != line.dataBits || row.stopBits != line.stopBits;
}

void UpdateStatusLine() {
  if (!PortIsOpen()) {
    TkSetText(StatusLabel, "Status: Port geschlossen");
    return;
  }
  const std::string echo = OpenPortSkipsEcho ? ", Echo" : "";
  if (const char* line = LineWithoutSettings(SerialLineKind(PortHandle))) {
    TkSetTextEliding(StatusLabel, "Status: Offen (", PrintableText(OpenPortName),
                     std::string(", ") + line + echo + ")");
    return;
  }
  // The line as the port has it now, whatever the top row shows meanwhile.
  const SerialLine line = SerialLineOf(PortHandle);
  const LineOption* parity = OptionWithCode(kParityOptions, line.parity);
  // A code without a row is never stored; it would show as odd.
  const char* letter = parity ? parity->letter : "O";
  const char* stop = line.stopBits >= 2.0f ? "2" : "1";
  const char* pending =
      TopRowDiffersFrom(line) ? " \u2013 geänderte Einstellungen gelten nach „Öffnen“" : "";
  // A by-id name is long: it gives way in its middle, so that the settings
  // at the end stay readable.
  TkSetTextEliding(StatusLabel, "Status: Offen (", PrintableText(OpenPortName),
                   " @ " + std::to_string(line.baudRate) + " Baud, " +
                       std::to_string(line.dataBits) + letter + stop +
                       (OpenPortAscii ? ", ASCII" : "") + (OpenPortRs485 ? ", RS-485" : "") + echo +
                       ")" + pending);
}

static void RememberNetworkPort();

void OpenPortCommand() {
  RefreshLinkSettings();
  if (LinkSettings.portName.empty()) {
    TkMessageBox("Hinweis", "Bitte einen Port wählen/eingeben.");
    return;
  }
  // The field shows the name as it is opened, without the blanks around it.
  if (TkGetText(PortCombo) != LinkSettings.portName) TkSetText(PortCombo, LinkSettings.portName);
  // The name is opened as typed and shown with its control characters
  // spelled out, so that a line feed in it cannot make a line of its own.
  const std::string shownName = PrintableText(LinkSettings.portName);
  if (OpenPort()) {
    LogLine("Port geöffnet: " + shownName);
    RememberNetworkPort();
  } else {
    const std::string reason = PrintableText(OpenFailureReason(LastOpenFailure));
    LogLine("Konnte Port nicht öffnen: " + shownName);
    LogLine("    Grund: " + reason);
    TkMessageBox("Fehler", "Port konnte nicht geöffnet werden.\n\n" + reason);
  }
  UpdateStatusLine();
}

void ClosePortCommand() {
  ClosePort();
  UpdateStatusLine();
  LogLine("Port geschlossen.");
}

// ---- The port scan ------------------------------------------------------

// The network lines opened in this run, in the order first opened: the scan
// finds none, so they stay in the list to be picked again.
static std::vector<std::string> NetworkPorts;

std::string NormalizePortName(const std::string& name) {
  constexpr const char* kBlanks = " \t\n\r\v\f";
  const size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  const size_t last = name.find_last_not_of(kBlanks);
  return name.substr(first, last - first + 1);
}

// Linux names are case-sensitive: /dev/ttyUSB0 and /dev/ttyusb0 are two
// names, which may still lead to one device (a by-id link, another link).
bool PortListContains(const std::string& name) {
  const std::string wanted = NormalizePortName(name);
  const int count = TkItemCount(PortCombo);
  for (int i = 0; i < count; ++i) {
    const std::string listed = NormalizePortName(TkItemText(PortCombo, i));
    if (listed == wanted || SameDevice(listed, wanted)) return true;
  }
  return false;
}

// What the system says of a port, one fact a line: for USB the product,
// the serial number and the USB id, then the driver, then the stable names.
static std::string PortTooltip(const PortFacts& facts) {
  std::vector<std::string> lines;
  if (!facts.product.empty()) lines.push_back(facts.product);
  if (!facts.serialNumber.empty()) lines.push_back("Seriennummer: " + facts.serialNumber);
  if (!facts.usbId.empty()) lines.push_back("USB-ID: " + facts.usbId);
  if (!facts.driver.empty()) lines.push_back("Treiber: " + facts.driver);
  for (const std::string& stable : facts.stableNames) lines.push_back("Fester Name: " + stable);
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// A port at the end of the list, with what the system says of it as its tooltip.
static void AddPort(const std::string& name, const PortFacts& facts) {
  TkAddItem(PortCombo, name);
  const std::string tooltip = PortTooltip(facts);
  if (!tooltip.empty()) TkSetItemTooltip(PortCombo, TkItemCount(PortCombo) - 1, tooltip);
}

static void RememberNetworkPort() {
  if (SerialLineKind(PortHandle) == LineKind::kSerial) return;
  if (std::find(NetworkPorts.begin(), NetworkPorts.end(), OpenPortName) == NetworkPorts.end()) {
    NetworkPorts.push_back(OpenPortName);
  }
  if (!PortListContains(OpenPortName)) AddPort(OpenPortName, {});
}

void ScanPorts() {
  // The list's first item would take the field's place.
  const std::string typed = TkGetText(PortCombo);
  TkClearItems(PortCombo);
  if (PortIsOpen() && !OpenPortName.empty()) AddPort(OpenPortName, DescribePort(OpenPortName));
  for (const std::string& name : NetworkPorts) {
    if (!PortListContains(name)) AddPort(name, {});
  }
  for (const FoundPort& port : FindSerialPorts(PortListContains)) {
    if (!PortListContains(port.name)) AddPort(port.name, port.facts);
  }
  TkSetText(PortCombo, typed);
  if (TkItemCount(PortCombo) == 0) {
    LogLine("Keine verfügbaren Ports gefunden.");
  } else {
    LogLine("Gefundene Ports: " + std::to_string(TkItemCount(PortCombo)));
  }
}

void ScanAndSelectPorts() {
  ScanPorts();
  if (TkItemCount(PortCombo) > 0 && NormalizePortName(TkGetText(PortCombo)).empty()) {
    TkSetState(PortCombo, 0);
    LinkSettings.portName = TkItemText(PortCombo, 0);
  }
}

void ScanPortsCommand() {
  ScanAndSelectPorts();
  LogLine("Portliste aktualisiert.");
}
