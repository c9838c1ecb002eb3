/*
 * Stores fixed-size records in chunks and tracks live slots in a bitmap of deleted bits. Inserts
 * append after the last live slot, growing by one chunk when needed; deletes only set a bit and
 * move the first and last bounds, leaving the bytes in place. Navigation and record numbering then
 * work from the bounds and the bitmap, so both must be updated together with the record count.
 * Numbering takes a shortcut while no record has ever been deleted.
 */
#include "engine/core/storage/memory_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

TVelMemoryRecords::TVelMemoryRecords(int32_t record_size, int32_t growth_step)
    : record_size_(record_size), growth_step_(ChunkRecords(growth_step, record_size)) {
  if (record_size <= 0) RaiseFmt(kErrInvalidRecordSizeTVelMemoryRecords, {record_size});
}

TVelMemoryRecords::~TVelMemoryRecords() { Clear(); }

void TVelMemoryRecords::Clear() {
  for (uint8_t*& chunk : chunks_) {
    void* block = chunk;
    MemoryManager().FreeAndNillMem(block);
  }
  chunks_.clear();
  deleted_.clear();
  deleted_.shrink_to_fit();
  capacity_ = 0;
  record_count_ = 0;
  first_ = last_ = 0;
}

uint8_t* TVelMemoryRecords::SlotAddress(int64_t index) const {
  // With 1000 records to a chunk, index 2345 is record 345 of chunk 2. The index is 64 bits wide,
  // so the byte offset is computed in 64 bits as well.
  return chunks_[index / growth_step_] + (index % growth_step_) * record_size_;
}

bool TVelMemoryRecords::IsLive(int64_t index) const {
  // The count comes first because an empty table has first = last = 0 and may have no bitmap at
  // all; the range test then keeps DeletedBit inside the bitmap.
  return record_count_ > 0 && index >= first_ && index <= last_ && !DeletedBit(index);
}

const uint8_t* TVelMemoryRecords::Slot(int64_t index) const {
  return IsLive(index) ? SlotAddress(index) : nullptr;
}

void TVelMemoryRecords::SetDeletedBit(int64_t index, bool value) {
  // Index 13 is bit 5 of byte 1, so the mask is 32.
  const uint8_t mask = static_cast<uint8_t>(1u << (index & 7));
  if (value) {
    deleted_[index >> 3] |= mask;
  } else {
    deleted_[index >> 3] &= static_cast<uint8_t>(~mask);
  }
}

bool TVelMemoryRecords::Grow() {
  // Keeps the capacity within int32, the type in which indexes are handed out.
  if (capacity_ > INT32_MAX - growth_step_) return false;
  void* chunk = MemoryManager().GetMem(static_cast<int64_t>(growth_step_) *
                                       static_cast<int64_t>(record_size_));
  try {
    chunks_.push_back(static_cast<uint8_t*>(chunk));
  } catch (...) {
    // The list does not hold the block yet, so Clear would not find it and it has to be freed
    // here.
    MemoryManager().FreeAndNillMem(chunk);
    throw;
  }
  capacity_ += growth_step_;
  // New slots start out deleted: a slot that never held a record must not count as live
  // when record numbers are counted over the bitmap.
  deleted_.resize((static_cast<size_t>(capacity_) + 7) / 8, 0xFF);
  return true;
}

bool TVelMemoryRecords::Insert(const void* buffer, int32_t& index) {
  // A failure to grow raises before anything changes.
  const int64_t next = record_count_ > 0 ? static_cast<int64_t>(last_) + 1 : 0;
  if (next > INT32_MAX) return false;
  if (next >= capacity_ && !Grow()) return false;
  std::memcpy(SlotAddress(next), buffer, record_size_);
  SetDeletedBit(next, false);
  ++record_count_;
  if (next < first_) first_ = static_cast<int32_t>(next);
  if (next > last_) last_ = static_cast<int32_t>(next);
  index = static_cast<int32_t>(next);
  return true;
}

bool TVelMemoryRecords::Update(const void* buffer, int32_t index) {
  // A deleted slot between first and last is a hole, not a record to overwrite.
  if (!IsLive(index)) return false;
  std::memcpy(SlotAddress(index), buffer, record_size_);
  return true;
}

int32_t TVelMemoryRecords::NeighbourOf(int64_t index, bool forward) const {
  // Slots outside first..last are all deleted, so the walk is clamped to that range.
  if (forward) {
    // The slot at index itself is left out, so the walk may start from a hole or from a record
    // just deleted. It goes slot by slot, and a long run of holes costs as many steps.
    for (int64_t i = std::max<int64_t>(index + 1, first_); i <= last_; ++i) {
      if (!DeletedBit(i)) return static_cast<int32_t>(i);
    }
  } else {
    for (int64_t i = std::min<int64_t>(index - 1, last_); i >= first_; --i) {
      if (!DeletedBit(i)) return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool TVelMemoryRecords::Delete(int32_t& index) {
  if (!IsLive(index)) return false;
  SetDeletedBit(index, true);
  --record_count_;
  if (record_count_ == 0) {
    // With nothing left the search for a neighbour would give -1, which must not end up in the
    // bounds.
    first_ = last_ = 0;
  } else {
    // Another live record remains here, so index cannot be both first and last, and the search in
    // either direction finds a slot.
    if (index == first_) first_ = NeighbourOf(index, true);
    if (index == last_) {
      last_ = NeighbourOf(index, false);
      index = last_;
    }
  }
  dense_ = false;
  return true;
}

void TVelMemoryRecords::Navigate(RecordStep& step, void* buffer) const {
  step.result = RecordStep::kNotFound;
  int64_t found = -1;
  if (record_count_ == 0) {
    // An empty table answers kEOF for every mode, kPrior included, and leaves position and flags
    // alone.
    step.result = RecordStep::kEOF;
    return;
  }
  if (step.bof) {
    if (step.mode == RecordStep::kNext) {
      found = first_;
    } else if (step.mode == RecordStep::kPrior) {
      step.result = RecordStep::kBOF;
    }
  } else if (step.eof) {
    if (step.mode == RecordStep::kPrior) {
      found = last_;
    } else if (step.mode == RecordStep::kNext) {
      step.result = RecordStep::kEOF;
    }
  } else {
    const int64_t i = step.position;
    switch (step.mode) {
      case RecordStep::kCurrent:
        if (IsLive(i)) found = i;
        break;
      case RecordStep::kNext:
        // Next and prior also work from a position whose record has been deleted, whereas kCurrent
        // needs a live one and otherwise leaves the result at kNotFound.
        found = i >= static_cast<int64_t>(capacity_) - 1 ? -1 : NeighbourOf(i, true);
        if (found < 0) step.result = RecordStep::kEOF;
        break;
      case RecordStep::kPrior:
        found = i < 1 ? -1 : NeighbourOf(i, false);
        if (found < 0) step.result = RecordStep::kBOF;
        break;
      default:
        break;
    }
  }
  if (found < 0) return;
  // Raised before position and flags change, so the step still describes the old place.
  if (!buffer) Raise(kErrRecordUnreadableNavigate);
  std::memcpy(buffer, SlotAddress(found), record_size_);
  step.position = found;
  step.bof = step.eof = false;
  step.result = RecordStep::kFound;
}

int32_t TVelMemoryRecords::RecordNoToIndex(int64_t n) const {
  if (n < 0 || n >= record_count_) return -1;
  if (dense_) return static_cast<int32_t>(n);
  // Live slots are clear bits; count them a byte at a time, then find the one within the
  // byte that has exactly n live slots before it.
  int64_t live = 0;
  for (size_t byte = 0; byte < deleted_.size(); ++byte) {
    const int clear = 8 - std::popcount(static_cast<unsigned>(deleted_[byte]));
    // The wanted record is in this byte. With only bit 2 deleted in byte 0, n = 2 passes bits 0
    // and 1, skips bit 2 and gives index 3.
    if (live + clear > n) {
      for (int bit = 0; bit < 8; ++bit) {
        if ((deleted_[byte] >> bit) & 1) continue;
        if (live == n) return static_cast<int32_t>(byte * 8 + bit);
        ++live;
      }
    }
    live += clear;
  }
  return -1;
}

int64_t TVelMemoryRecords::IndexToRecordNo(int64_t index) const {
  if (index < 0 || index >= capacity_) return -1;
  if (dense_) return index + 1;
  int64_t live = 0;
  const int64_t whole = index >> 3;
  for (int64_t byte = 0; byte < whole; ++byte) {
    live += 8 - std::popcount(static_cast<unsigned>(deleted_[byte]));
  }
  // Bits up to and including index are counted. For index 11 with slots 2 and 9 deleted, byte 0
  // gives 7 and slots 8, 10 and 11 give 3, so the number is 10. A hole gets the number of the live
  // record before it.
  for (int64_t bit = 0; bit <= (index & 7); ++bit) {
    if (!((deleted_[whole] >> bit) & 1)) ++live;
  }
  return live;
}

int64_t TVelMemoryRecords::ApproxRecordNo(int64_t index) const {
  if (record_count_ == 0 || index < first_ || index > last_) return -1;
  if (record_count_ == 1) return 1;
  // Works from the bounds and the count without reading the bitmap, so its cost does not depend on
  // the table size. For 100 records at 0 to 99, index 40 gives 40 / 100 * 99 = 39.6, rounded to
  // 40, and the answer is 41.
  const long double share = static_cast<long double>(index - first_) /
                            static_cast<long double>(record_count_) *
                            static_cast<long double>(last_ - first_);
  return static_cast<int64_t>(std::nearbyintl(share)) + 1;
}

}  // namespace vel
