// The register and bit map, as the options set it up.
#include "tools/slave/register_map.h"

#include "tools/slave/options.h"

namespace {

SlaveMap Shared;

}  // namespace

SlaveMap& MapOf(int) {
  return Shared;
}

void FillMaps() {
  for (int i = 0; i < kRegisterCount; ++i) {
    Shared.holding[i] = static_cast<uint16_t>(i);
    Shared.input[i] = static_cast<uint16_t>(65535 - i);
    Shared.coils[i] = i % 2;
    Shared.discrete[i] = i % 3 == 0;
  }
  Shared.exceptionAt = Opt.exceptionAt;
  Shared.countUp = Opt.countUp;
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
