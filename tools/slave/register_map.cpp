// The register and bit map, as the options set it up.
#include "tools/slave/register_map.h"

#include <memory>

#include "tools/slave/options.h"

namespace {

SlaveMap Shared;
std::map<int, std::unique_ptr<SlaveMap>> Own; /* by slave id, with --own-maps */

// Each id's registers start apart by this: slaves 1 to 65 differ.
constexpr int kOwnOffset = 1000;

void Fill(SlaveMap& map, int offset) {
  for (int i = 0; i < kRegisterCount; ++i) {
    map.holding[i] = static_cast<uint16_t>(i + offset);
    map.input[i] = static_cast<uint16_t>(65535 - i + offset);
    map.coils[i] = i % 2;
    map.discrete[i] = i % 3 == 0;
  }
  map.exceptionAt = Opt.exceptionAt;
  map.countUp = Opt.countUp;
}

}  // namespace

SlaveMap& MapOf(int slaveId) {
  auto own = Own.find(slaveId);
  return own != Own.end() ? *own->second : Shared;
}

void FillMaps() {
  Fill(Shared, 0);
  if (!Opt.ownMaps) return;
  for (int id : Opt.ids) {
    auto& map = Own[id] = std::make_unique<SlaveMap>();
    Fill(*map, kOwnOffset * (id - 1));
  }
}

int NamedException(const SlaveMap& map, int address, int count) {
  auto it = map.exceptionAt.lower_bound(address);
  return it != map.exceptionAt.end() && it->first < address + count ? it->second : 0;
}

void CountUpAfterRead(SlaveMap& map, int address, int count) {
  for (auto it = map.countUp.lower_bound(address); it != map.countUp.end() && *it < address + count;
       ++it) {
    ++map.holding[*it];
  }
}
