#pragma once
// TVelCompressedBLOBStream: one BLOB value as a stream of uncompressed bytes, kept in a
// base stream as independently compressed blocks. The stored form is part of the
// database file (the disk table keeps it on its BLOB pages):
//
//   from StartPosition, one block after another, each a 20-byte TVelCompressedBlockHeader
//   (C, U, CRC32 of the U bytes, distance C + 20) followed by C compressed bytes. Every
//   block but the last holds exactly BlockSize uncompressed bytes; the last 1 to BlockSize.
//   With algorithm NONE the base stream holds the bytes as they are, without headers.
//
// Writes only append (a write before the end writes nothing); SetSize extends with zeros
// or truncates. Every stored header is checked before use (0 < C, 0 < U <= BlockSize, U =
// BlockSize for all but the last block, distance = C + 20, the data inside the base
// stream), so a damaged header raises instead of feeding an allocation or a division.
// The last decompressed block is kept, so small reads decompress each block once.
#include <cstdint>

#include "engine/core/base/block_headers_array.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/vel_stream.h"

namespace vel {

// The 32-byte record through which an owner hands a stored BLOB to the stream:
//   0 int32 BlockSize, 4 int64 BlockCount, 12 int64 UncompressedSize, 20 int64
//   StartPosition, 28 byte CompressionAlgorithm, 29 byte CompressionMode, 30 2 bytes unused.
struct TVelCompressedStreamDescriptor {
  static constexpr int32_t kStoredSize = 32;
  int32_t block_size = 0;
  int64_t block_count = 0;
  int64_t uncompressed_size = 0;
  int64_t start_position = 0;
  uint8_t compression_algorithm = caNone;
  uint8_t compression_mode = 0;

  void Encode(uint8_t out[kStoredSize]) const;
  static TVelCompressedStreamDescriptor Decode(const uint8_t in[kStoredSize]);
};

// Uncompressed block size for a new stream given block size 0.
int32_t BlobBlockSizeForMode(uint8_t mode);

class TVelCompressedBLOBStream : public TVelStream {
 public:
  // base is borrowed and must outlive the stream. Raises 10103/10079/10080/10083 when the
  // base cannot be positioned, 10081/10082 when it is too short, 10088 for a header whose
  // sizes do not fit the block size.
  TVelCompressedBLOBStream(TVelStream& base, bool is_new,
                           const TVelCompressedStreamDescriptor& descriptor);
  ~TVelCompressedBLOBStream() override = default;

  int64_t GetSize() override { return uncompressed_size_; }
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  int64_t GetStoredSize() { return base_.GetSize(); }
  const TVelCompressedStreamDescriptor& Descriptor() const { return descriptor_; }
  int64_t UncompressedSize() const { return uncompressed_size_; }
  int64_t CompressedSize() const { return compressed_size_; }
  double CompressionRate() const { return compression_rate_; }
  int32_t CurrentBlock() const { return current_block_; }
  const TVelCompressedStreamBlockHeadersArray& Headers() const { return headers_; }

 private:
  bool Plain() const { return algorithm_ == caNone; }
  void LoadHeaders();
  // The uncompressed bytes of block i (the kept block when it is i).
  const uint8_t* DecompressBlock(int64_t i);
  // Compresses n bytes into header i (U, CRC, C) and returns the compressed bytes.
  TVelHeapBuffer CompressInto(const uint8_t* data, int32_t n, TVelCompressedBlockHeader& header);
  void WriteBlock(const uint8_t* data, int32_t n, int64_t i);
  void KeepBlock(int64_t i, const uint8_t* data, int32_t n);
  void UpdateTotals();

  TVelStream& base_;
  TVelCompressedStreamDescriptor descriptor_;
  TVelCompressedStreamBlockHeadersArray headers_;
  int64_t uncompressed_size_ = 0;
  int64_t compressed_size_ = 0;
  int64_t base_offset_ = 0;
  int32_t current_block_ = 0;
  int64_t position_ = 0;
  uint8_t mode_ = 0;
  uint8_t algorithm_ = caNone;
  double compression_rate_ = 0;

  // The last block decompressed or written, uncompressed.
  int64_t kept_index_ = -1;
  TVelHeapBuffer kept_;
  int32_t kept_size_ = 0;
  int32_t kept_capacity_ = 0;
};

}  // namespace vel
