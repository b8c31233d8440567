// Records of bytes kept end to end in blocks, each compressed once it is
// full: records that repeat themselves, as the frames of a polled bus do,
// cost a fraction of their bytes, and one costs no index of its own. Part
// of the toolkit layer, which has the compressor.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PackedRecords {
 public:
  void Append(std::string_view record);
  void Clear();
  int64_t Count() const { return count_; }
  // Record i, valid until the next call; empty outside 0..Count()-1.
  std::string_view At(int64_t i) const;

 private:
  // A block holds records one after the other, each after its length as a
  // variable-length number. Its record offsets are known only for the open
  // block and the one unpacked last.
  struct Block {
    int64_t first;     /* index of its first record */
    QByteArray bytes;  /* the open block's records; none once packed */
    QByteArray packed; /* the full block, compressed */
  };
  const QByteArray& BlockBytes(size_t b) const;
  const std::vector<uint32_t>& OffsetsOf(size_t b) const;

  std::vector<Block> blocks_;
  int64_t count_ = 0;
  std::vector<uint32_t> openOffsets_; /* record offsets in the open block */
  mutable size_t unpackedBlock_ = SIZE_MAX;
  mutable QByteArray unpacked_;
  mutable std::vector<uint32_t> unpackedOffsets_;
};
