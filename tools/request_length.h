// How a slave finds the end of a request: by the length its function implies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modbus/transaction_families.h"

// Length of the request that starts bytes, or 0 while it is not yet known,
// by the family table's rule of its function. Unknown functions have no
// length of their own; a slave ends them on silence.
inline size_t RequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  const TransactionFamily* family = FamilyServing(bytes[1]);
  if (family == nullptr) return 0;
  return size_t(RequestLengthOf(*family, bytes.data(), int64_t(bytes.size())));
}
