/*
 * Packs rows of variants into large byte blocks and decodes them again on demand. Append measures
 * a row, takes room in the last block and writes each value as a tag, its size plus one and its
 * bytes; rows_ keeps where each row starts. When the resident blocks pass a set size, older ones
 * move to a temporary file, and reading their rows goes through read-back buffers. TVelPackedRows
 * adds a width and an optional order on top. Views may borrow the stored bytes, so they must not
 * outlive them.
 */
#include "engine/sql/algebra/row_arena.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

// What a row costs beyond its bytes: its place in the index and its width.
constexpr int64_t kRowIndexBytes = sizeof(const uint8_t*) + sizeof(uint16_t);

// Has to agree with PutVarint, since Append reserves exactly the bytes counted here: 127 takes one
// byte, 128 takes two.
size_t VarintBytes(uint32_t n) {
  size_t bytes = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++bytes;
  }
  return bytes;
}

// Seven bits to a byte, the lowest first, with the high bit set on each byte but the last. 300
// becomes 0xAC 0x02, which GetVarint reads back as 44 + (2 << 7).
uint8_t* PutVarint(uint8_t* at, uint32_t n) {
  while (n >= 0x80) {
    *at++ = static_cast<uint8_t>(n | 0x80);
    n >>= 7;
  }
  *at++ = static_cast<uint8_t>(n);
  return at;
}

const uint8_t* GetVarint(const uint8_t* at, uint32_t& n) {
  n = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    n |= static_cast<uint32_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return at;
  }
}

// A text of one-byte characters keeps its trailing zero bytes (a CHAR column's padding) as
// their count, when there are at least this many.
constexpr uint32_t kLeastTrimmedZeros = 4;
// Shares the tag byte with the type, so the types stored must be below 0x80.
constexpr uint8_t kTrimmedFlag = 0x80;

bool IsTrimmable(TVelStorageType type) { return type == stChar || type == stString; }

// The trailing zero bytes of the value worth leaving out (0: none).
uint32_t TrailingZeros(const TVelVariant& value) {
  if (!IsTrimmable(value.DataType()) || value.Size() <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(value.Data());
  auto end = static_cast<uint32_t>(value.Size());
  // Eight bytes at a time: a CHAR column's padding is often most of its bytes.
  while (end >= 8) {
    uint64_t word = 0;
    // Copied rather than read through a cast pointer, because the address need not be aligned for
    // eight bytes.
    std::memcpy(&word, bytes + end - 8, sizeof word);
    if (word != 0) break;
    end -= 8;
  }
  while (end > 0 && bytes[end - 1] == 0) --end;
  // "ab" padded to ten bytes ends the scan at 2 and gives 8 zeros. Three zeros would be answered
  // as 0 and stored like other bytes.
  const uint32_t zeros = static_cast<uint32_t>(value.Size()) - end;
  return zeros >= kLeastTrimmedZeros ? zeros : 0;
}

// Reads the value at `at` into value (borrowing its bytes; a text stored without its
// trailing zeros is copied with them); answers the next value's place.
const uint8_t* ReadValue(const uint8_t* at, TVelVariant& value) {
  const uint8_t tag = *at++;
  const auto type = static_cast<TVelStorageType>(tag & ~kTrimmedFlag);
  uint32_t size_plus_one = 0;
  at = GetVarint(at, size_plus_one);
  // Sizes are stored plus one, so 0 is left to mean null and 1 is an empty value. A null still
  // carries its type.
  if (size_plus_one == 0) {
    value.Clear(type);
    return at;
  }
  const auto size = static_cast<int32_t>(size_plus_one - 1);
  if ((tag & kTrimmedFlag) == 0) {
    value.SetData(at, size, false, type);
    return at + size;
  }
  uint32_t zeros = 0;
  at = GetVarint(at, zeros);
  const uint32_t stored = static_cast<uint32_t>(size) - zeros;
  thread_local std::vector<uint8_t> padded;
  // Filling with zeros first restores the padding; only the stored front is copied over it. The
  // buffer is shared by all values this thread reads, so the value must take a copy.
  padded.assign(static_cast<size_t>(size), 0);
  if (stored > 0) std::memcpy(padded.data(), at, stored);
  value.SetData(padded.data(), size, true, type);
  // Moves on by the stored bytes, not the full size: a text of 10 with 8 zeros left out takes up 2
  // here.
  return at + stored;
}

}  // namespace

// When the last block lacks room, its rest stays unused and a new block is started, twice as large
// up to kLargestBlockBytes, or as large as the request if that is more. Blocks are not moved or
// resized, so places handed out earlier stay valid until Clear.
uint8_t* TVelByteArena::Take(size_t bytes) {
  if (blocks_.empty() || size_ - used_ < bytes) {
    const size_t next = blocks_.empty() ? kFirstBlockBytes : std::min(size_ * 2, kLargestBlockBytes);
    const size_t size = std::max(next, bytes);
    // Charged before the allocation, so going past the limit raises while the arena is still
    // unchanged.
    charge_.Add(static_cast<int64_t>(size));
    // Not zeroed: every byte handed out is written before it is read.
    blocks_.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[size]));
    size_ = size;
    used_ = 0;
  }
  uint8_t* at = blocks_.back().get() + used_;
  used_ += bytes;
  return at;
}

void TVelByteArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  used_ = 0;
  size_ = 0;
  charge_.Clear();
}

uint8_t* TVelRowArena::Take(size_t bytes, uint64_t& place) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
    const size_t next = blocks_.empty() ? kFirstBlockBytes
                                        : std::min(blocks_.back().size * 2, kLargestBlockBytes);
    const size_t size = std::max(next, bytes);
    block_charge_.Add(static_cast<int64_t>(size));
    Block block;
    // Not zeroed: every byte handed out is written before it is read.
    block.bytes.reset(new uint8_t[size]);
    block.size = size;
    blocks_.push_back(std::move(block));
    resident_ += static_cast<int64_t>(size);
    // Runs after the new block is pushed, so that block is among the last two, which WriteOut
    // keeps. A negative spill_past_ turns spilling off.
    if (spill_past_ >= 0 && resident_ > spill_past_) WriteOut();
  }
  Block& block = blocks_.back();
  // The block number is in the high 32 bits and the offset in the low 32: block 3, offset 0x40 is
  // 0x300000040. RowStart takes it apart the same way.
  place = (static_cast<uint64_t>(blocks_.size() - 1) << 32) | block.used;
  uint8_t* at = block.bytes.get() + block.used;
  block.used += bytes;
  return at;
}

void TVelRowArena::WriteOut() {
  if (!file_) {
    file_ = std::make_unique<platform::File>();
    try {
      *file_ = platform::OpenAnonymousTemporaryFile("VelRows");
    } catch (const std::exception&) {
      // Without this the empty file object would stay, and the next WriteOut would take it for an
      // open file.
      file_.reset();
      RaiseFmt(kErrTemporaryPageWrite, {0, 0, 0, 0});
    }
  }
  // Every block but the last two: their rows are complete and no longer viewed together
  // with the rows being appended.
  for (size_t b = 0; b + 2 < blocks_.size(); ++b) {
    Block& block = blocks_[b];
    // Written in an earlier pass; file_at already tells where.
    if (!block.bytes) continue;
    const auto used = static_cast<int64_t>(block.used);
    if (file_->WriteAt(file_size_, block.bytes.get(), used) != used) {
      RaiseFmt(kErrTemporaryPageWrite,
               {file_size_, file_size_, static_cast<int64_t>(block.size), used});
    }
    // Blocks lie end to end in the file by their used bytes, without the unused rest, so offsets
    // within a block stay the same on file.
    block.file_at = file_size_;
    file_size_ += used;
    // A block without bytes is what tells RowStart to read from the file.
    block.bytes.reset();
    resident_ -= static_cast<int64_t>(block.size);
    // A negative amount hands back this block's share while the charge for the other blocks stays.
    block_charge_.Add(-static_cast<int64_t>(block.size));
  }
}

const uint8_t* TVelRowArena::RowStart(size_t i) const {
  const uint64_t place = rows_[i];
  const size_t block = static_cast<size_t>(place >> 32);
  const size_t offset = static_cast<size_t>(place & 0xffffffffU);
  const Block& b = blocks_[block];
  if (b.bytes) return b.bytes.get() + offset;
  return ReadRow(i, block, offset);
}

// Although const, this changes the read-back buffers and last_row_read_, so reading a spilled row
// affects what later reads find.
const uint8_t* TVelRowArena::ReadRow(size_t i, size_t block, size_t offset) const {
  const size_t previous = last_row_read_;
  last_row_read_ = i;
  for (ReadBack& r : read_back_) {
    if (r.block == block) return r.bytes.data() + offset;
  }
  const Block& b = blocks_[block];
  // In turn (the row after the one read before, or the same): the whole block, which the
  // next rows read from memory; out of turn only the row (its end: the next row's start in
  // the block, or the block's end).
  const bool in_turn = previous != SIZE_MAX && (i == previous + 1 || i == previous);
  // Out of turn, a row at offset 100 whose next row starts at 160 reads only the 60 bytes between.
  // The next row's place counts only if it is in the same block, as offsets start again in each.
  size_t from = 0, to = b.used;
  if (!in_turn) {
    from = offset;
    if (i + 1 < rows_.size() && (rows_[i + 1] >> 32) == block) {
      to = static_cast<size_t>(rows_[i + 1] & 0xffffffffU);
    }
  }
  last_read_back_ ^= 1;
  ReadBack& slot = read_back_[last_read_back_];
  const int64_t before = static_cast<int64_t>(slot.bytes.capacity());
  slot.bytes.resize(to - from);
  // The charge follows capacity, not size, because a vector resized down keeps its memory.
  read_back_charge_.Add(static_cast<int64_t>(slot.bytes.capacity()) - before);
  // A buffer with a single row is not marked with its block: it begins at that row, so the lookup
  // above, which adds the offset within the block, would point to the wrong bytes.
  slot.block = in_turn ? block : SIZE_MAX;
  const auto count = static_cast<int64_t>(to - from);
  if (file_->ReadAt(b.file_at + static_cast<int64_t>(from), slot.bytes.data(), count) != count) {
    // The buffer may be partly overwritten, so no later lookup may find it.
    slot.block = SIZE_MAX;
    RaiseFmt(kErrTemporaryPageRead,
             {b.file_at + static_cast<int64_t>(from), file_size_, static_cast<int64_t>(b.size), count});
  }
  // For a whole block this adds the row's offset; for a single row it adds 0.
  return slot.bytes.data() + (offset - from);
}

// Works in two passes over the chosen columns: the first counts the exact bytes so that the row
// lies in one piece in one block, the second writes them. Both must size a value the same way. The
// answer is the row's number, as View takes it.
uint32_t TVelRowArena::Append(const std::vector<TVelVariant>& row,
                              const std::vector<int32_t>& columns) {
  size_t bytes = 0;
  zeros_.resize(columns.size());
  if (longest_texts_.size() < columns.size()) longest_texts_.resize(columns.size(), -1);
  for (size_t k = 0; k < columns.size(); ++k) {
    const TVelVariant& value = row[columns[k]];
    if (value.IsNull()) {
      // A null takes its type tag and a size of 0, one byte each.
      bytes += 2;
    } else {
      if (value.IsString()) {
        longest_texts_[k] = std::max(longest_texts_[k], value.GetStringLength());
      }
      const auto size = static_cast<uint32_t>(value.Size());
      const uint32_t zeros = TrailingZeros(value);
      zeros_[k] = zeros;
      // "ab" padded to ten bytes takes 1 for the tag, 1 for the size, 1 for the count of zeros and
      // 2 for the text: 5 bytes instead of 12.
      bytes += 1 + VarintBytes(size + 1) + (zeros > 0 ? VarintBytes(zeros) : 0) + (size - zeros);
    }
  }
  index_charge_.Add(kRowIndexBytes);
  uint64_t place = 0;
  uint8_t* const start = Take(bytes, place);
  uint8_t* at = start;
  for (size_t k = 0; k < columns.size(); ++k) {
    const TVelVariant& value = row[columns[k]];
    if (value.IsNull()) {
      *at++ = static_cast<uint8_t>(value.DataType());
      *at++ = 0;
      continue;
    }
    const auto size = static_cast<uint32_t>(value.Size());
    // Kept from the first pass to save a second scan. Entries of null columns are not set there,
    // so they must not be read.
    const uint32_t zeros = zeros_[k];
    *at++ = static_cast<uint8_t>(value.DataType() | (zeros > 0 ? kTrimmedFlag : 0));
    at = PutVarint(at, size + 1);
    if (zeros > 0) at = PutVarint(at, zeros);
    const uint32_t stored = size - zeros;
    if (stored > 0) std::memcpy(at, value.Data(), stored);
    at += stored;
  }
  rows_.push_back(place);
  widths_.push_back(static_cast<uint16_t>(columns.size()));
  return static_cast<uint32_t>(rows_.size() - 1);
}

void TVelRowArena::View(size_t i, std::vector<TVelVariant>& view, size_t count) const {
  // A row stored with fewer values than asked for gives a narrower view, so callers go by the
  // view's size.
  const size_t width = std::min<size_t>(widths_[i], count);
  if (view.size() != width) view.resize(width);
  const uint8_t* at = RowStart(i);
  for (size_t k = 0; k < width; ++k) at = ReadValue(at, view[k]);
}

// Values have no index of their own, so those before k are stepped over by reading their headers,
// without decoding their bytes. k must be below the row's width.
void TVelRowArena::ViewValue(size_t i, size_t k, TVelVariant& value) const {
  const uint8_t* at = RowStart(i);
  for (size_t skip = 0; skip < k; ++skip) {
    const bool trimmed = (*at++ & kTrimmedFlag) != 0;
    uint32_t size_plus_one = 0;
    at = GetVarint(at, size_plus_one);
    if (size_plus_one == 0) continue;
    uint32_t zeros = 0;
    if (trimmed) at = GetVarint(at, zeros);
    at += size_plus_one - 1 - zeros;
  }
  ReadValue(at, value);
}

// Drops the rows, the file and all charges, but leaves spill_past_ as set, so the arena spills at
// the same size when filled again.
void TVelRowArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  block_charge_.Clear();
  resident_ = 0;
  file_.reset();
  file_size_ = 0;
  for (ReadBack& r : read_back_) r = ReadBack();
  read_back_charge_.Clear();
  last_row_read_ = SIZE_MAX;
  rows_.clear();
  rows_.shrink_to_fit();
  widths_.clear();
  widths_.shrink_to_fit();
  longest_texts_.clear();
  index_charge_.Clear();
}

namespace {
std::atomic<int64_t> bytes_in_memory{0};
}  // namespace

int64_t TVelPackedRows::BytesInMemory() {
  const int64_t set = bytes_in_memory.load();
  return set > 0 ? set : kBytesInMemory;
}

void TVelPackedRows::SetBytesInMemory(int64_t bytes) { bytes_in_memory.store(bytes); }

TVelPackedRows::TVelPackedRows(size_t width) : width_(width) {
  for (size_t k = 0; k < width; ++k) columns_.push_back(static_cast<int32_t>(k));
  // The size is read once, here: a later SetBytesInMemory affects only rows constructed after it.
  rows_.SpillPast(BytesInMemory());
}

// Takes over rows already gathered and shows them in the given order. columns_ stays empty, and
// Append depends on it, so rows are not to be added to an ordered set.
TVelPackedRows::TVelPackedRows(TVelRowArena rows, std::vector<uint32_t> order, size_t width)
    : rows_(std::move(rows)), order_(std::move(order)), ordered_(true), width_(width) {
  order_charge_.Add(static_cast<int64_t>(order_.capacity() * sizeof(uint32_t)));
}

TVelPackedRows::TVelPackedRows(TVelRowArena rows, size_t width)
    : rows_(std::move(rows)), width_(width) {
  for (size_t k = 0; k < width; ++k) columns_.push_back(static_cast<int32_t>(k));
}

// An order that leaves rows out may leave out the one with the longest text, so no length is
// answered then.
std::optional<int32_t> TVelPackedRows::LongestText(size_t k) const {
  // An order shows each kept row at most once: as many as kept shows them all.
  if (ordered_ && order_.size() != rows_.Count()) return std::nullopt;
  return rows_.LongestText(k);
}

void TVelPackedRows::Append(const std::vector<TVelVariant>& row) {
  if (row.size() >= width_) {
    rows_.Append(row, columns_);
    return;
  }
  // A row shorter than the width is stored with the values it has: with width 3, a row of 2 uses
  // columns {0, 1}. A longer row is cut to the width above.
  const std::vector<int32_t> fewer(columns_.begin(),
                                   columns_.begin() + static_cast<std::ptrdiff_t>(row.size()));
  rows_.Append(row, fewer);
}

// Copies the bytes, so the target may outlive a source that only borrows from an arena. A null has
// no bytes to copy and passes on just its type.
void CopyValueReusing(TVelVariant& target, const TVelVariant& source) {
  if (source.IsNull()) {
    target.Clear(source.DataType());
    return;
  }
  target.SetData(source.Data(), source.Size(), true, source.DataType());
}

}  // namespace vel
