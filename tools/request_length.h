// How a slave finds the end of a request: by the length its function implies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Length of the request that starts bytes, or 0 while it is not yet known.
// Unknown functions have no length of their own; a slave ends them on silence.
inline size_t RequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
      return 8;
    case 17:
      return 4;
    case 43:
      return 7;
    case 15:
    case 16:
      return bytes.size() < 7 ? 0 : 9 + size_t{bytes[6]};
    case 22:
      return 10;
    case 23:
      return bytes.size() < 11 ? 0 : 13 + size_t{bytes[10]};
    default:
      return 0;
  }
}
