// Records in compressed blocks.
#include "toolkit/packed_records.h"

#include <algorithm>

namespace {

// A block is packed once it holds this much: large enough that the
// compressor finds the repetitions, small enough to unpack for a paint.
constexpr qsizetype kBlockBytes = qsizetype{1} << 18;

void AppendLength(QByteArray& bytes, size_t n) {
  for (; n >= 0x80; n >>= 7) bytes.append(char(0x80 | (n & 0x7F)));
  bytes.append(char(n));
}

size_t ReadLength(const QByteArray& bytes, uint32_t& at) {
  size_t n = 0;
  for (int shift = 0; at < uint32_t(bytes.size()); shift += 7) {
    const auto byte = uint8_t(bytes[qsizetype(at++)]);
    n |= size_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return n;
}

}  // namespace

void PackedRecords::Append(std::string_view record) {
  if (blocks_.empty() || blocks_.back().bytes.size() >= kBlockBytes) {
    if (!blocks_.empty()) {
      Block& full = blocks_.back();
      full.packed = qCompress(full.bytes);
      full.bytes = QByteArray();
    }
    blocks_.push_back({count_, {}, {}});
    blocks_.back().bytes.reserve(kBlockBytes + qsizetype(record.size()) + 8);
    openOffsets_.clear();
  }
  QByteArray& bytes = blocks_.back().bytes;
  openOffsets_.push_back(uint32_t(bytes.size()));
  AppendLength(bytes, record.size());
  bytes.append(record.data(), qsizetype(record.size()));
  ++count_;
}

void PackedRecords::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  count_ = 0;
  openOffsets_ = {};
  unpackedBlock_ = SIZE_MAX;
  unpacked_ = QByteArray();
  unpackedOffsets_ = {};
}

const QByteArray& PackedRecords::BlockBytes(size_t b) const {
  if (b + 1 == blocks_.size()) return blocks_[b].bytes;
  if (unpackedBlock_ != b) {
    unpacked_ = qUncompress(blocks_[b].packed);
    unpackedBlock_ = b;
    unpackedOffsets_.clear();
    for (uint32_t at = 0; at < uint32_t(unpacked_.size());) {
      unpackedOffsets_.push_back(at);
      at += uint32_t(ReadLength(unpacked_, at));
    }
  }
  return unpacked_;
}

const std::vector<uint32_t>& PackedRecords::OffsetsOf(size_t b) const {
  return b + 1 == blocks_.size() ? openOffsets_ : unpackedOffsets_;
}

std::string_view PackedRecords::At(int64_t i) const {
  if (i < 0 || i >= count_) return {};
  const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                      [](int64_t at, const Block& b) { return at < b.first; });
  const size_t b = size_t(block - blocks_.begin()) - 1;
  const QByteArray& bytes = BlockBytes(b);
  uint32_t at = OffsetsOf(b)[size_t(i - blocks_[b].first)];
  const size_t n = ReadLength(bytes, at);
  return {bytes.constData() + at, n};
}
