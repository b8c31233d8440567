// The serial settings record and the one open port, with their start values.
#include "serial/link_settings.h"

#include "serial/exchange.h"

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
  };
}

}  // namespace

LinkSettingsRecord LinkSettings = StartValues();
SerialHandle PortHandle = kNoPort;
std::string OpenPortName;

void ResetLinkSettings() {
  LinkSettings = StartValues();
  PortHandle = kNoPort;
  OpenPortName.clear();
}

void ApplyPortTimeouts() {
  SerialSetTimeouts(PortHandle, LinkSettings.readIntervalTimeout, LinkSettings.receiveTimeout,
                    LinkSettings.readTotalMultiplier, LinkSettings.writeTotalConstant,
                    LinkSettings.writeTotalMultiplier);
}

bool OpenPort() {
  ClosePort();
  SerialHandle port = SerialOpen(LinkSettings.portName, LinkSettings.baudRate, LinkSettings.parity,
                                 LinkSettings.dataBits, LinkSettings.stopBits,
                                 LinkSettings.flowControl, kPortQueueSize, kPortQueueSize);
  if (port == kNoPort) return false;
  PortHandle = port;
  OpenPortName = LinkSettings.portName;
  ApplyPortTimeouts();
  DiscardInput();
  return true;
}

void ClosePort() {
  if (!PortIsOpen()) return;
  SerialClose(PortHandle);
  PortHandle = kNoPort;
  OpenPortName.clear();
}
