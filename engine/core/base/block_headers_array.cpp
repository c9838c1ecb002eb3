/*
 * Converts block headers to and from their 20 stored bytes and keeps them in two parallel vectors,
 * headers and base-stream positions. Append grows both through SetSize, and FindBlock
 * binary-searches the positions, so they must be appended in ascending order.
 */
#include "engine/core/base/block_headers_array.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/vel_stream.h"

namespace vel {

void TVelCompressedBlockHeader::Encode(uint8_t out[kStoredSize]) const {
  PutLittleEndian(out, static_cast<uint32_t>(compressed_size), 4);
  PutLittleEndian(out + 4, static_cast<uint32_t>(uncompressed_size), 4);
  PutLittleEndian(out + 8, crc32, 4);
  PutLittleEndian(out + 12, static_cast<uint64_t>(distance), 8);
}

TVelCompressedBlockHeader TVelCompressedBlockHeader::Decode(const uint8_t in[kStoredSize]) {
  TVelCompressedBlockHeader h;
  // Sizes are not checked here: damaged bytes can give a negative one.
  h.compressed_size = static_cast<int32_t>(GetLittleEndian(in, 4));
  h.uncompressed_size = static_cast<int32_t>(GetLittleEndian(in + 4, 4));
  h.crc32 = static_cast<uint32_t>(GetLittleEndian(in + 8, 4));
  h.distance = static_cast<int64_t>(GetLittleEndian(in + 12, 8));
  return h;
}

void TVelCompressedStreamBlockHeadersArray::SetSize(int64_t n) {
  if (n <= 0) {
    count_ = capacity_ = 0;
    std::vector<TVelCompressedBlockHeader>().swap(headers_);
    std::vector<int64_t>().swap(positions_);
    return;
  }
  if (n > capacity_) {
    // The step doubles before use, so appending from empty gives capacities 20, 60, 140.
    grow_step_ = std::min(grow_step_ * 2, maximum_step_);
    capacity_ = capacity_ + grow_step_ > n ? capacity_ + grow_step_ : n;
    headers_.resize(static_cast<size_t>(capacity_));
    positions_.resize(static_cast<size_t>(capacity_));
  } else if (n < count_ && capacity_ - n > shrink_step_) {
    // Each shrink raises the slack the next one needs, from over 10 entries to over 20.
    shrink_step_ = std::min(shrink_step_ * 2, maximum_step_);
    capacity_ = n;
    headers_.resize(static_cast<size_t>(n));
    positions_.resize(static_cast<size_t>(n));
  }
  count_ = n;
}

void TVelCompressedStreamBlockHeadersArray::Append(const TVelCompressedBlockHeader& header,
                                                   int64_t position) {
  SetSize(count_ + 1);
  headers_[count_ - 1] = header;
  positions_[count_ - 1] = position;
}

int64_t TVelCompressedStreamBlockHeadersArray::FindBlock(int64_t position) const {
  if (count_ == 0 || position < positions_[0]) return 0;
  // Slots past count_ may hold zeros or old positions, so the search excludes them. With positions
  // 0, 120, 260, looking up 130 gives 2 - 1 = 1.
  auto end = positions_.begin() + count_;
  auto it = std::upper_bound(positions_.begin(), end, position);
  return (it - positions_.begin()) - 1;
}

}  // namespace vel
