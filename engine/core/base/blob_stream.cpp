/*
 * Presents a BLOB value in a base stream as an ordinary seekable stream of uncompressed bytes,
 * either passed straight through (plain) or stored as a chain of separately compressed blocks,
 * each behind its own header. The constructor positions the base and, for a compressed value,
 * walks the chain to fill headers_; the later methods find blocks through that array. Read decodes
 * one block at a time into a single kept buffer, while Write appends to a compressed value only at
 * its end, refilling a partial last block first. SetSize grows a compressed value by writing zeros
 * through Write and shrinks it by packing the cut block again. UpdateTotals then brings the
 * descriptor in line with the headers.
 */
#include "engine/core/base/blob_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/mem_block.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

constexpr char kPositionMessage[] = "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr char kTooSmallMessage[] = "Stream size = %d too small. Should be at least = %d";
constexpr char kWriteMessage[] =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr char kSizeMessage[] = "Invalid stream size = %d. Should be = %d";
constexpr char kUncompSizeMessage[] =
    "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d";
constexpr int32_t kHeaderSize = TVelCompressedBlockHeader::kStoredSize;

// Positions a stream and raises code with the position message when it does not land.
void SetPositionOrRaise(TVelStream& stream, int64_t position, TVelErrorCode code) {
  // Taken before the move, so that the message can tell where the stream stood as well as where it
  // was sent.
  const int64_t before = stream.Position();
  stream.SetPosition(position);
  if (stream.Position() != position)
    RaiseFmt(code, kPositionMessage, {position, before, stream.GetSize()});
}

}  // namespace

// Fixed little-endian layout: block size at byte 0, block count at 4, uncompressed size at 12,
// start position at 20, algorithm at 28 and mode at 29. Decode must use the same offsets.
void TVelCompressedStreamDescriptor::Encode(uint8_t out[kStoredSize]) const {
  // Bytes that no field covers are stored as zero rather than as whatever the caller's buffer
  // held.
  std::memset(out, 0, kStoredSize);
  PutLittleEndian(out, static_cast<uint32_t>(block_size), 4);
  PutLittleEndian(out + 4, static_cast<uint64_t>(block_count), 8);
  PutLittleEndian(out + 12, static_cast<uint64_t>(uncompressed_size), 8);
  PutLittleEndian(out + 20, static_cast<uint64_t>(start_position), 8);
  out[28] = compression_algorithm;
  out[29] = compression_mode;
}

TVelCompressedStreamDescriptor TVelCompressedStreamDescriptor::Decode(
    const uint8_t in[kStoredSize]) {
  // Nothing is checked here, and negative figures come through the casts as negative. The stream's
  // constructor and LoadHeaders reject a negative start or block count.
  TVelCompressedStreamDescriptor d;
  d.block_size = static_cast<int32_t>(GetLittleEndian(in, 4));
  d.block_count = static_cast<int64_t>(GetLittleEndian(in + 4, 8));
  d.uncompressed_size = static_cast<int64_t>(GetLittleEndian(in + 12, 8));
  d.start_position = static_cast<int64_t>(GetLittleEndian(in + 20, 8));
  d.compression_algorithm = in[28];
  d.compression_mode = in[29];
  return d;
}

// Higher modes get larger blocks. A value of 300000 bytes takes three blocks in mode 0 (102400,
// 102400 and 95200 bytes) but a single one in mode 1.
int32_t BlobBlockSizeForMode(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

TVelCompressedBLOBStream::TVelCompressedBLOBStream(TVelStream& base, bool is_new,
                                                   const TVelCompressedStreamDescriptor& descriptor)
    : base_(base), descriptor_(descriptor) {
  algorithm_ = descriptor.compression_algorithm;
  mode_ = descriptor.compression_mode;
  const int64_t start = descriptor.start_position;
  {
    const int64_t before = base_.Position();
    base_.SetPosition(start);
    // The sign is tested apart from the landing position, so a negative start is refused whatever
    // the base does with it.
    if (start < 0 || base_.Position() != start)
      RaiseFmt(kErrBlobStreamStartNotReached, kPositionMessage, {start, before, base_.GetSize()});
  }
  base_offset_ = start;

  if (Plain()) {
    SetBlockSize(descriptor_.block_size > 0 ? descriptor_.block_size : 102400);
    // Plain reads and writes work from wherever the base stands, so it must still be at the start
    // of the value.
    if (base_.Position() != start)
      RaiseFmt(kErrBlobStreamStartLost, kPositionMessage,
               {start, base_.Position(), base_.GetSize()});
    if (is_new) {
      uncompressed_size_ = compressed_size_ = 0;
      descriptor_.uncompressed_size = 0;
    } else {
      // A plain value has one size for both figures; a negative stored size counts as empty.
      uncompressed_size_ = compressed_size_ = std::max<int64_t>(descriptor.uncompressed_size, 0);
      // The whole value must lie in the base: with start 100 and size 50, a base of 120 bytes is
      // refused because 150 are needed.
      if (base_.GetSize() - start < uncompressed_size_)
        RaiseFmt(kErrBlobStreamBaseTooSmall, kTooSmallMessage,
                 {base_.GetSize(), start + uncompressed_size_});
    }
    descriptor_.block_count = 0;
    return;
  }

  if (is_new) {
    if (descriptor_.block_size <= 0) descriptor_.block_size = BlobBlockSizeForMode(mode_);
    descriptor_.block_count = 0;
  } else if (descriptor_.block_size <= 0) {
    // Without blocks the size does not matter yet; with blocks nothing can be placed.
    if (descriptor_.block_count != 0)
      RaiseFmt(kErrBlobStreamBlockSize, kUncompSizeMessage, {descriptor_.block_size, 0});
    descriptor_.block_size = BlobBlockSizeForMode(mode_);
  }
  // Must come before LoadHeaders, which checks every header against BlockSize().
  SetBlockSize(descriptor_.block_size);
  LoadHeaders();
  current_block_ = 0;
  position_ = 0;
}

// Rebuilds headers_ and both sizes from the base. Only headers are read; each one's distance leads
// to the next, so the packed data is neither read nor verified until DecompressBlock needs it. A
// new value has a block count of 0 and ends up empty.
void TVelCompressedBLOBStream::LoadHeaders() {
  SetPositionOrRaise(base_, base_offset_, kErrBlobStreamHeadersStart);
  headers_.SetSize(0);
  uncompressed_size_ = compressed_size_ = 0;
  const int64_t count = descriptor_.block_count;
  if (count < 0)
    RaiseFmt(kErrBlobStreamHeaderTooShort, kTooSmallMessage,
             {base_.GetSize(), base_.Position() + kHeaderSize});
  const int32_t block_size = BlockSize();
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = base_.Position();
    const int64_t base_size = base_.GetSize();
    if (base_size - at < kHeaderSize)
      RaiseFmt(kErrBlobStreamHeaderTooShort, kTooSmallMessage, {base_size, at + kHeaderSize});
    uint8_t raw[kHeaderSize];
    ReadStreamChecked(raw, kHeaderSize, base_, kErrBlobStreamHeaderRead);
    const TVelCompressedBlockHeader h = TVelCompressedBlockHeader::Decode(raw);
    // Every block but the last is full; the last holds 1 to block-size bytes.
    const bool last = i == count - 1;
    if (h.uncompressed_size <= 0 || h.uncompressed_size > block_size ||
        (!last && h.uncompressed_size != block_size))
      RaiseFmt(kErrBlobStreamBlockSize, kUncompSizeMessage, {block_size, h.uncompressed_size});
    // The distance runs from header to header, so it must equal the packed size plus the header
    // size. Any other figure would send the walk into the middle of a block.
    const int64_t next = at + h.distance;
    if (h.compressed_size <= 0 ||
        h.distance != static_cast<int64_t>(h.compressed_size) + kHeaderSize)
      RaiseFmt(kErrBlobStreamNextHeader, kPositionMessage, {next, base_.Position(), base_size});
    // The packed data must end within the base too, which catches a value whose last block was cut
    // short.
    if (next > base_size)
      RaiseFmt(kErrBlobStreamHeaderTooShort, kTooSmallMessage, {base_size, next});
    uncompressed_size_ += h.uncompressed_size;
    compressed_size_ += h.compressed_size;
    headers_.Append(h, at);
    SetPositionOrRaise(base_, next, kErrBlobStreamNextHeader);
  }
  // The sum over the headers replaces the size the descriptor came with.
  descriptor_.uncompressed_size = uncompressed_size_;
  UpdateTotals();
}

// The packed size counts block data without headers. The rate is the percentage saved: 1000 bytes
// packed into 250 give 75, and data that grew when packed gives a negative rate.
void TVelCompressedBLOBStream::UpdateTotals() {
  descriptor_.block_count = Plain() ? 0 : headers_.Count();
  descriptor_.uncompressed_size = uncompressed_size_;
  // An empty value leaves here, as the rate below divides by the uncompressed size.
  if (Plain() || uncompressed_size_ == 0) {
    compressed_size_ = uncompressed_size_;
    compression_rate_ = 0;
    return;
  }
  int64_t sum = 0;
  for (int64_t i = 0; i < headers_.Count(); ++i) sum += headers_.Header(i).compressed_size;
  compressed_size_ = sum;
  compression_rate_ =
      (1.0 - static_cast<double>(compressed_size_) / static_cast<double>(uncompressed_size_)) * 100;
}

// Keeps a copy of block i as plain bytes, so that reading it next needs no decoding. This is a
// convenience: when memory runs out nothing is raised, and the block is decoded from the base when
// wanted.
void TVelCompressedBLOBStream::KeepBlock(int64_t i, const uint8_t* data, int32_t n) {
  if (!kept_ || kept_capacity_ < n) {
    // Room for a full block is taken even when n is smaller, so that a fuller block can reuse the
    // buffer.
    const int32_t capacity = std::max(BlockSize(), n);
    kept_.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(capacity, 1)))));
    kept_capacity_ = kept_ ? capacity : 0;
  }
  if (!kept_) {
    kept_index_ = -1;
    return;
  }
  std::memmove(kept_.get(), data, static_cast<size_t>(n));
  kept_index_ = i;
  kept_size_ = n;
}

// Returns block i decoded and checked. The pointer belongs to kept_ and holds only until another
// block is decoded or kept, so callers copy what they need before they write.
const uint8_t* TVelCompressedBLOBStream::DecompressBlock(int64_t i) {
  const TVelCompressedBlockHeader& h = headers_.Header(i);
  if (kept_index_ == i && kept_size_ == h.uncompressed_size) return kept_.get();
  // Cleared first, so that a failure below leaves no block marked as kept.
  kept_index_ = -1;
  const TVelMemBlock packed = TVelMemBlock::Get(h.compressed_size);
  SetPositionOrRaise(base_, headers_.Position(i) + kHeaderSize, kErrBlobStreamBlockSeek);
  ReadStreamChecked(packed.bytes(), h.compressed_size, base_, kErrBlobStreamBlockRead);
  TVelHeapBuffer out;
  int32_t size = h.uncompressed_size;
  if (!DecompressBuffer(algorithm_, packed.bytes(), h.compressed_size, out, size))
    RaiseFmt(kErrDecompressBufferFailedCompAlg,
             {static_cast<int>(algorithm_), h.compressed_size, size});
  if (size != h.uncompressed_size)
    RaiseFmt(kErrBlobStreamBlockSize, kUncompSizeMessage, {size, h.uncompressed_size});
  // The checksum covers the uncompressed bytes, as CompressInto computed it, so it checks the
  // decoding as well as the stored data. A mismatch is raised before kept_ changes.
  const uint32_t crc = CRC32(0, out.get(), size);
  if (crc != h.crc32)
    RaiseFmt(kErrDecompressBufferFailedCheckSum, {crc, h.crc32});
  // The decoded block becomes the kept one.
  kept_ = std::move(out);
  // This may be less than a full block; KeepBlock then allocates again when it gets a longer one.
  kept_capacity_ = size;
  kept_index_ = i;
  kept_size_ = size;
  return kept_.get();
}

// Packs n bytes and fills in the header to match, without touching the base. Callers can therefore
// compress first and change stored data only once that has succeeded.
TVelHeapBuffer TVelCompressedBLOBStream::CompressInto(const uint8_t* data, int32_t n,
                                                      TVelCompressedBlockHeader& header) {
  header.uncompressed_size = n;
  header.crc32 = CRC32(0, data, n);
  TVelHeapBuffer out;
  int32_t out_size = 0;
  if (!CompressBuffer(algorithm_, mode_, data, n, out, out_size))
    RaiseFmt(kErrCompressBufferFailedCompAlg,
             {static_cast<int>(algorithm_), static_cast<int>(mode_), n, out_size});
  header.compressed_size = out_size;
  header.distance = static_cast<int64_t>(out_size) + kHeaderSize;
  return out;
}

// Stores block i at the position headers_ already holds for it, so its entry must exist
// beforehand. A new packed length may differ from the old one and would run into a following
// block, so both calls in Write pass the last index. The base is left just behind the block, where
// Write places the next.
void TVelCompressedBLOBStream::WriteBlock(const uint8_t* data, int32_t n, int64_t i) {
  current_block_ = static_cast<int32_t>(i);
  // The header in the array changes only once the block is stored.
  TVelCompressedBlockHeader header = headers_.Header(i);
  TVelHeapBuffer packed = CompressInto(data, n, header);
  SetPositionOrRaise(base_, headers_.Position(i), kErrBlobStreamBlockPosition);
  uint8_t raw[kHeaderSize];
  header.Encode(raw);
  // Dropped before the first write: if storing fails halfway, the old copy no longer stands for
  // what the base holds.
  if (kept_index_ == i) kept_index_ = -1;
  WriteStreamChecked(raw, kHeaderSize, base_, kErrBlobStreamBlockHeaderWrite);
  WriteStreamChecked(packed.get(), header.compressed_size, base_, kErrBlobStreamBlockDataWrite);
  headers_.Header(i) = header;
  KeepBlock(i, data, n);
}

int32_t TVelCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (Plain()) {
    const int32_t got = base_.Read(buffer, count);
    position_ = base_.Position() - base_offset_;
    return got;
  }
  // A compressed stream may stand beyond its end after Seek; reading there gives 0 bytes, not an
  // error.
  if (count <= 0 || position_ < 0 || position_ >= uncompressed_size_) return 0;
  const int32_t block_size = BlockSize();
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  current_block_ = static_cast<int32_t>(position_ / block_size);
  while (position_ < uncompressed_size_ && delivered < count) {
    const uint8_t* block = DecompressBlock(current_block_);
    const int32_t offset = static_cast<int32_t>(position_ % block_size);
    // The smallest of what the caller still wants, what the block has left and what the value has
    // left. With blocks of 102400, reading 1000 bytes at position 102000 takes 400 from block 0
    // and 600 from block 1.
    const int64_t n = std::min<int64_t>({static_cast<int64_t>(count) - delivered,
                                         static_cast<int64_t>(kept_size_) - offset,
                                         uncompressed_size_ - position_});
    if (n <= 0) RaiseFmt(kErrCannotReadFromStreamRead, {n});
    std::memcpy(out + delivered, block + offset, static_cast<size_t>(n));
    delivered += static_cast<int32_t>(n);
    position_ += n;
    // Moves on only when another block is really needed, so the index never passes the last block.
    if (delivered < count && position_ < uncompressed_size_) ++current_block_;
  }
  return delivered;
}

// A compressed value can only be appended to: a write before its end stores nothing and returns 0.
// A plain value is written wherever the base stands.
int32_t TVelCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (Plain()) {
    const int32_t written = base_.Write(buffer, count);
    uncompressed_size_ = base_.GetSize() - base_offset_;
    position_ = base_.Position() - base_offset_;
    UpdateTotals();
    return written;
  }
  if (count <= 0 || position_ < uncompressed_size_) return 0;
  // Writing beyond the end first fills the gap with zeros. SetSize calls Write in turn, but from
  // the exact end, so this branch is not entered again.
  if (position_ > uncompressed_size_) {
    const int64_t target = position_;
    SetSize(target);
    if (uncompressed_size_ != target)
      RaiseFmt(kErrBlobStreamExtendSize, kSizeMessage, {uncompressed_size_, target});
    if (position_ != target)
      RaiseFmt(kErrBlobStreamExtendPosition, kPositionMessage,
               {target, position_, uncompressed_size_});
  }
  const int32_t block_size = BlockSize();
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  current_block_ = headers_.Count() > 0 ? static_cast<int32_t>(headers_.Count() - 1) : 0;

  // The position equals the size here, so r is the number of bytes in the last block, with 0
  // meaning that it is full or that there is none. A size of 250000 with blocks of 102400 gives r
  // = 45200 and room for 57200 more.
  const int32_t r = static_cast<int32_t>(position_ % block_size);
  if (headers_.Count() > 0 && r > 0) {
    // Fill the partial last block and store it again in place.
    const int64_t last = headers_.Count() - 1;
    const uint8_t* old = DecompressBlock(last);
    std::vector<uint8_t> block(static_cast<size_t>(block_size));
    // Copied out because WriteBlock replaces the kept block that old points into.
    std::memcpy(block.data(), old, static_cast<size_t>(r));
    const int32_t n = std::min(count, block_size - r);
    std::memcpy(block.data() + r, in, static_cast<size_t>(n));
    WriteBlock(block.data(), r + n, last);
    done = n;
    uncompressed_size_ += n;
    position_ += n;
  }
  if (done < count) {
    const int64_t rest = count - done;
    // Rounded up: 250000 remaining bytes with blocks of 102400 make three, the last holding 45200.
    const int64_t blocks = (rest + block_size - 1) / block_size;
    const int64_t first = headers_.Count();
    // New blocks follow the last block of the chain rather than the end of the base, since
    // LoadHeaders finds them by distance.
    const int64_t at = first > 0
                           ? headers_.Position(first - 1) + headers_.Header(first - 1).distance
                           : base_offset_;
    SetPositionOrRaise(base_, at, kErrBlobStreamAppendPosition);
    for (int64_t b = 0; b < blocks; ++b) {
      const int32_t n = std::min<int32_t>(block_size, count - done);
      // An empty header reserves the entry and records the position, both of which WriteBlock
      // looks up.
      headers_.Append(TVelCompressedBlockHeader{}, base_.Position());
      // Blocks stored before a failure stay part of the value; this one does not.
      ScopeGuard drop_unwritten([this]() noexcept {
        CleanupQuietly([&] {
          headers_.SetSize(headers_.Count() - 1);
          UpdateTotals();
        });
      });
      WriteBlock(in + done, n, headers_.Count() - 1);
      // From here the block is stored and its entry must stay, so the sizes are raised only now.
      drop_unwritten.Dismiss();
      done += n;
      uncompressed_size_ += n;
      position_ += n;
    }
  }
  UpdateTotals();
  return done;
}

int64_t TVelCompressedBLOBStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soBeginning:
      target = offset;
      break;
    case soCurrent:
      target = position_ + offset;
      break;
    case soEnd:
      target = uncompressed_size_ + offset;
      break;
    default:
      return position_;
  }
  // Positions before the start become 0. There is no upper limit for a compressed value, where a
  // later Write fills the gap; a plain one reports the position the base accepted.
  if (target < 0) target = 0;
  if (Plain()) {
    base_.SetPosition(base_offset_ + target);
    position_ = base_.Position() - base_offset_;
  } else {
    position_ = target;
  }
  return position_;
}

void TVelCompressedBLOBStream::SetSize(int64_t new_size) {
  if (new_size < 0) new_size = 0;
  if (Plain()) {
    base_.SetSize(base_offset_ + new_size);
    uncompressed_size_ = new_size;
  } else if (new_size > uncompressed_size_) {
    const int64_t extension = new_size - uncompressed_size_;
    if (extension <= 0)
      RaiseFmt(kErrInvalidExtensionSizeNewSize,
               {new_size, uncompressed_size_, extension});
    const int32_t block_size = BlockSize();
    const TVelMemBlock zeros = TVelMemBlock::Get(block_size);
    std::memset(zeros.bytes(), 0, static_cast<size_t>(block_size));
    // Write accepts data only at the end, so the position moves there and finishes at the new
    // size.
    position_ = uncompressed_size_;
    while (uncompressed_size_ < new_size) {
      // Pieces need not line up with blocks. Growing from 50000 to 200000 with blocks of 102400
      // writes 102400 zeros, which fill block 0 and begin block 1, and then 47600 more into block
      // 1.
      const int32_t n =
          static_cast<int32_t>(std::min<int64_t>(block_size, new_size - uncompressed_size_));
      const int64_t before = position_;
      const int32_t written = Write(zeros.bytes(), n);
      if (written != n)
        RaiseFmt(kErrBlobStreamExtendWrite, kWriteMessage,
                 {before, uncompressed_size_, n, written});
    }
  } else if (new_size < uncompressed_size_) {
    const int32_t block_size = BlockSize();
    // Block k holds the new end and r is how much of it remains. With blocks of 102400, a size of
    // 250000 keeps blocks 0 and 1 whole and 45200 bytes of block 2; a size of 204800 gives r = 0
    // and keeps just the two.
    const int64_t k = new_size / block_size;
    const int32_t r = static_cast<int32_t>(new_size % block_size);
    if (r > 0) {
      const uint8_t* old = DecompressBlock(k);
      std::vector<uint8_t> head(old, old + r);
      TVelCompressedBlockHeader header = headers_.Header(k);
      // Decoded and packed again before anything is cut, so a failure up to here leaves the value
      // as it was.
      TVelHeapBuffer packed = CompressInto(head.data(), r, header);
      headers_.SetSize(k + 1);
      headers_.Header(k) = header;
      const int64_t at = headers_.Position(k);
      // Cut at the start of block k, not its end, as the shortened block is written anew from
      // there.
      base_.SetSize(at);
      if (base_.GetSize() != at)
        RaiseFmt(kErrBlobStreamTruncateSize, kSizeMessage, {base_.GetSize(), at});
      SetPositionOrRaise(base_, at, kErrBlobStreamTruncatePosition);
      uint8_t raw[kHeaderSize];
      headers_.Header(k).Encode(raw);
      if (base_.Write(raw, kHeaderSize) != kHeaderSize) Raise(kErrStreamWriteSetSize);
      if (base_.Write(packed.get(), header.compressed_size) != header.compressed_size)
        Raise(kErrBlobStreamSizeNotWritten);
      // The copy kept so far was the longer block; this one matches the new header.
      KeepBlock(k, head.data(), r);
    } else {
      headers_.SetSize(k);
      // A dropped block must not stay kept, or its index could match a block appended there later.
      if (kept_index_ >= k) kept_index_ = -1;
    }
    uncompressed_size_ = new_size;
  }
  uncompressed_size_ = new_size;
  UpdateTotals();
  // Shrinking pulls the position back only when it would lie beyond the new end.
  if (position_ > new_size) position_ = new_size;
}

}  // namespace vel
