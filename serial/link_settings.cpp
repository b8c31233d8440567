// The serial settings record and the one open port, with their start values.
#include "serial/link_settings.h"

namespace {

LinkSettingsRecord StartValues() {
  return {
      .portName = "COM3",
      .baudRate = 9600,
      .parity = 0,
      .dataBits = 8,
      .stopBits = 1.0f,
      .flowControl = 0,
      .readIntervalTimeout = 30,
      .receiveTimeout = 800,
      .readTotalMultiplier = 10,
      .writeTotalConstant = kDefaultWriteConstant,
      .writeTotalMultiplier = kDefaultWriteMultiplier,
      .slaveId = 1,
      .turnaroundMs = kStartTurnaroundMs,
      .rs485 = false,
      .skipEcho = false,
      .ascii = false,
  };
}

}  // namespace

LinkSettingsRecord LinkSettings = StartValues();
SerialHandle PortHandle = kNoPort;
std::string OpenPortName;
bool OpenPortRs485 = false;
bool OpenPortSkipsEcho = false;
bool OpenPortAscii = false;

// No port open: the handle and what was kept of its open.
static void ForgetOpenPort() {
  PortHandle = kNoPort;
  OpenPortName.clear();
  OpenPortRs485 = false;
  OpenPortSkipsEcho = false;
  OpenPortAscii = false;
}

void ResetLinkSettings() {
  LinkSettings = StartValues();
  ForgetOpenPort();
}

void ApplyPortTimeouts() {
  SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                    LinkSettings.readTotalMultiplier, LinkSettings.writeTotalConstant,
                    LinkSettings.writeTotalMultiplier);
}

bool OpenPort() {
  ClosePort();
  SerialHandle port =
      SerialOpen(LinkSettings.portName, LinkSettings.baudRate, LinkSettings.parity,
                 LinkSettings.dataBits, LinkSettings.stopBits, LinkSettings.flowControl,
                 kPortQueueSize, kPortQueueSize, LinkSettings.rs485, LinkSettings.receiveTimeout);
  if (port == kNoPort) return false;
  PortHandle = port;
  OpenPortName = LinkSettings.portName;
  OpenPortRs485 = LinkSettings.rs485;
  // A Modbus TCP or UDP server answers in frames of its own: no echo of the
  // bus's adapter reaches them.
  const LineKind kind = SerialLineKind(port);
  OpenPortSkipsEcho =
      LinkSettings.skipEcho && kind != LineKind::kModbusTcp && kind != LineKind::kModbusUdp;
  // ASCII goes where the bytes of a serial line go: on the line itself and
  // through a device server's TCP port; UDP carries RTU frames.
  OpenPortAscii = LinkSettings.ascii && (kind == LineKind::kSerial || kind == LineKind::kTcp ||
                                         kind == LineKind::kRfc2217);
  ApplyPortTimeouts();
  DiscardInput(PortHandle);
  return true;
}

void ClosePort() {
  if (!PortIsOpen()) return;
  SerialClose(PortHandle);
  ForgetOpenPort();
}
