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
  };
}

}  // namespace

LinkSettingsRecord LinkSettings = StartValues();
SerialHandle PortHandle = kNoPort;

void ResetLinkSettings() {
  LinkSettings = StartValues();
  PortHandle = kNoPort;
}
