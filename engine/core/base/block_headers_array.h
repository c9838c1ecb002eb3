#pragma once
// The block headers of a compressed BLOB stream and where each lies in the base stream.
#include <cstdint>
#include <vector>

namespace vel {

// One stored block header of a compressed BLOB stream: 20 bytes, little-endian:
//   0 int32 compressed size C, 4 int32 uncompressed size U, 8 uint32 CRC32 of the U bytes,
//   12 int64 distance from this header to the next one (C + 20).
struct TVelCompressedBlockHeader {
  static constexpr int32_t kStoredSize = 20;
  int32_t compressed_size = 0;
  int32_t uncompressed_size = 0;
  uint32_t crc32 = 0;
  int64_t distance = 0;

  void Encode(uint8_t out[kStoredSize]) const;
  static TVelCompressedBlockHeader Decode(const uint8_t in[kStoredSize]);
};

// Every block header of one stream and, per block, where its header lies in the base
// stream (ascending). Both arrays always have the same length, the capacity.
class TVelCompressedStreamBlockHeadersArray {
 public:
  void SetSize(int64_t n);
  void Append(const TVelCompressedBlockHeader& header, int64_t position);
  // The last entry whose position is at or before position; 0 when empty or before the
  // first; the last index past the last.
  int64_t FindBlock(int64_t position) const;

  int64_t Count() const { return count_; }
  int64_t Capacity() const { return capacity_; }
  TVelCompressedBlockHeader& Header(int64_t i) { return headers_[i]; }
  const TVelCompressedBlockHeader& Header(int64_t i) const { return headers_[i]; }
  int64_t& Position(int64_t i) { return positions_[i]; }
  int64_t Position(int64_t i) const { return positions_[i]; }

 private:
  int64_t grow_step_ = 10;
  int64_t shrink_step_ = 10;
  int64_t maximum_step_ = 10000;
  int64_t capacity_ = 0;
  std::vector<TVelCompressedBlockHeader> headers_;
  std::vector<int64_t> positions_;
  int64_t count_ = 0;
};

}  // namespace vel
