// The identity of a device from its own objects (FC 43/14) or its server id
// (FC 17), into the log.
#include "commands/device_identity.h"

#include <algorithm>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/port_commands.h"
#include "commands/read_command.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"

namespace {

using Objects = std::vector<std::pair<uint8_t, std::string>>;

// The first object of the regular ones, the vendor URL.
constexpr uint8_t kFirstRegularObject = 3;
// A stream of objects has at most 256; a device that keeps saying more
// follows past them is cut off there.
constexpr int kMostPages = 256;

// One stream from first, page by page, each logged; objects already read
// are not taken twice. 0 or the failure of the page that failed.
int ReadStream(uint8_t readCode, uint8_t first, Objects& objects, uint8_t& conformity) {
  uint8_t next = first;
  for (int page = 0; page < kMostPages; ++page) {
    DeviceIdPage read;
    const int result = ReadDeviceIdentification(readCode, next, read, LogRequest);
    if (result < 0) {
      LogFailure(result);
      return result;
    }
    LogFrame("RX", RxFrame, RxLength);
    conformity = read.conformity;
    for (const auto& object : read.objects) {
      const bool known = std::any_of(objects.begin(), objects.end(),
                                     [&](const auto& have) { return have.first == object.first; });
      if (!known) objects.push_back(object);
    }
    if (!read.moreFollows) break;
    next = read.nextObjectId;
  }
  return 0;
}

std::string ValueOf(const Objects& objects, uint8_t id) {
  for (const auto& [have, value] : objects) {
    if (have == id) return PrintableText(value);
  }
  return "";
}

}  // namespace

std::string ObjectName(uint8_t id) {
  static const char* const kNames[] = {"Hersteller",  "Produkt", "Version",  "Hersteller-URL",
                                       "Produktname", "Modell",  "Anwendung"};
  if (id < std::size(kNames)) return kNames[id];
  return "Objekt 0x" + HexBytes(&id, 1);
}

std::string ServerIdText(const std::vector<uint8_t>& data) {
  std::string text = HexBytes(data.data(), int64_t(data.size()));
  const bool runIndicator = data.size() >= 2 && (data[1] == 0x00 || data[1] == 0xFF);
  const size_t from = runIndicator ? 2 : 1;
  if (data.size() > from && std::all_of(data.begin() + long(from), data.end(),
                                        [](uint8_t byte) { return byte >= 0x20 && byte < 0x7F; })) {
    text += " (\u201E" + std::string(data.begin() + long(from), data.end()) + "\u201C)";
  }
  if (runIndicator) text += data[1] == 0xFF ? ", läuft" : ", angehalten";
  return text;
}

std::string IdentifyDevice() {
  Objects objects;
  uint8_t conformity = 0;
  if (ReadStream(kDeviceIdBasic, 0, objects, conformity) == 0) {
    if ((conformity & 0x7F) >= kDeviceIdRegular) {
      ReadStream(kDeviceIdRegular, kFirstRegularObject, objects, conformity);
    }
    std::sort(objects.begin(), objects.end());
    for (const auto& [id, value] : objects) {
      LogLine("    " + ObjectName(id) + ": " + PrintableText(value));
    }
    std::string cell;
    for (uint8_t id : {0, 1, 2}) {
      const std::string value = ValueOf(objects, id);
      if (!value.empty()) cell += (cell.empty() ? "" : ", ") + value;
    }
    return cell;
  }
  std::vector<uint8_t> data;
  const int result = ReportServerId(data, LogRequest);
  if (result < 0) {
    LogFailure(result);
    return ResultText(result);
  }
  LogFrame("RX", RxFrame, RxLength);
  const std::string text = ServerIdText(data);
  LogLine("    Server-ID (FC 17): " + text);
  return "FC 17: " + text;
}

void IdentifyCommand() {
  if (RefuseWithoutPort()) return;
  RefreshLinkSettings();
  if (RefuseBroadcast()) return;
  LogLine("Gerät identifizieren: Slave " + std::to_string(LinkSettings.slaveId));
  IdentifyDevice();
}
