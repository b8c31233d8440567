// A column of values that grows without ever moving them: what the plot's
// readings and the log's index of its lines are kept in, so that appending
// costs the same however many there are and memory grows with the values
// alone. Plain C++ without Qt.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

// Values of one kind, appended in chunks that never move: the first ones
// small and doubling, so that a short curve takes little, then of a fixed
// size.
template <class T>
struct ChunkedColumn {
  static constexpr int64_t kFirst = 64; /* size of the first chunk */
  static constexpr int kGrowing = 11;   /* chunks of 64, 128, ... 65,536 */
  static constexpr int64_t kChunk = kFirst << (kGrowing - 1);
  static constexpr int64_t kInGrowing = kFirst * ((int64_t(1) << kGrowing) - 1);
  std::vector<std::unique_ptr<T[]>> chunks;
  int64_t size = 0;

  // The chunk of value i and its place in it.
  static void Locate(int64_t i, size_t& chunk, size_t& at) {
    if (i < kInGrowing) {
      chunk = size_t(std::bit_width(uint64_t(i / kFirst + 1)) - 1);
      at = size_t(i - kFirst * ((int64_t(1) << chunk) - 1));
    } else {
      chunk = size_t(kGrowing + (i - kInGrowing) / kChunk);
      at = size_t((i - kInGrowing) % kChunk);
    }
  }
  void Append(T value) {
    size_t chunk, at;
    Locate(size, chunk, at);
    if (at == 0) {
      const int64_t n = chunk < size_t(kGrowing) ? kFirst << chunk : kChunk;
      chunks.push_back(std::make_unique<T[]>(size_t(n)));
    }
    chunks[chunk][at] = value;
    ++size;
  }
  T operator[](int64_t i) const {
    size_t chunk, at;
    Locate(i, chunk, at);
    return chunks[chunk][at];
  }
  // Value i in place; the values after it up to the next multiple of
  // kFirst lie behind it, as every chunk starts on one.
  const T* At(int64_t i) const {
    size_t chunk, at;
    Locate(i, chunk, at);
    return chunks[chunk].get() + at;
  }
};
