// The checks of a data point's parts, in the order of the entry fields.
#include "commands/data_point.h"

#include "commands/point_scaling.h"
#include "commands/value_parsing.h"

namespace {

// Characters, not bytes: every byte but a UTF-8 continuation byte begins one.
int64_t Characters(const std::string& text) {
  int64_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A name or a unit: "" when it fits, else why not.
std::string CheckText(const std::string& text, const char* what, int64_t most) {
  if (HasControl(text)) return std::string(what) + " enthält ein Steuerzeichen";
  if (Characters(text) <= most) return "";
  return std::string(what) + " \u201E" + text + "\u201C hat mehr als " + std::to_string(most) +
         " Zeichen";
}

}  // namespace

int PointWidth(const DataPoint& point) {
  if (IsBitArea(point.area)) return 1;
  return IsTextFormat(point.format) ? kTextPointRegisters : FormatRegisters(point.format);
}

std::string AreaName(int area) {
  const std::string caption = kPointAreas[area].caption;
  return caption.substr(0, caption.find(" ("));
}

std::string CheckPoint(const PointEntry& entry, DataPoint& point) {
  DataPoint checked;
  checked.name = Unpadded(entry.name);
  if (checked.name.empty()) return "Name fehlt";
  if (std::string note = CheckText(checked.name, "Name", kMaxPointName); !note.empty()) {
    return note;
  }
  if (entry.slave < kLowestSlave || entry.slave > kHighestSlave) {
    return "Slave-ID " + std::to_string(entry.slave) + " liegt außerhalb 1\u2013247";
  }
  checked.slave = uint8_t(entry.slave);
  AddressForm form;
  if (std::string note = ReadAddress(entry.address, entry.addressName, entry.plcColumn, form);
      !note.empty()) {
    return note;
  }
  checked.area = form.area >= 0 ? form.area : entry.area;
  if (entry.areaNamed && checked.area != entry.area) {
    return entry.addressName + " " + std::string(Unpadded(entry.address)) + " liegt im Bereich " +
           AreaName(checked.area) + ", nicht " + AreaName(entry.area);
  }
  checked.address = form.offset;
  const bool bits = IsBitArea(checked.area);
  if (bits && entry.formatNamed) return AreaName(checked.area) + " haben kein Format";
  checked.format = bits ? ValueFormat::HexDecimal : entry.format;
  if (const int width = PointWidth(checked); int(checked.address) + width - 1 > 65535) {
    return entry.addressName + " " + std::string(Unpadded(entry.address)) +
           (width == 2
                ? ": der zweite Teil des 32-Bit-Werts läge hinter 65535"
                : ": die " + std::to_string(width) + " Register des Werts reichen über 65535");
  }
  if (std::string note = ReadFactor(entry.factor, checked.factor); !note.empty()) return note;
  if (checked.factor != 1 && bits) return AreaName(checked.area) + " nehmen keinen Faktor";
  if (checked.factor != 1 &&
      (checked.format == ValueFormat::Binary || IsTextFormat(checked.format))) {
    return "\u201E" + std::string(FormatCaption(checked.format)) + "\u201C nimmt keinen Faktor";
  }
  checked.unit = Unpadded(entry.unit);
  if (std::string note = CheckText(checked.unit, "Einheit", kMaxPointUnit); !note.empty()) {
    return note;
  }
  point = checked;
  return "";
}
