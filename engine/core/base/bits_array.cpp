#include "engine/core/base/bits_array.h"

#include <bit>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

TVelBitsArray::~TVelBitsArray() {
  if (bits_) {
    void* block = bits_;
    // A broken guard cannot be reported from a destructor; the manager counted it.
    CleanupQuietly([&block] { MemoryManager().FreeAndNillMem(block); });
  }
}

void TVelBitsArray::SetSize(int32_t n) {
  if (n <= 0) {
    if (bits_) {
      void* block = bits_;
      MemoryManager().FreeAndNillMem(block);
      bits_ = nullptr;
    }
    bit_count_ = set_count_ = 0;
    return;
  }
  const int64_t bytes = (static_cast<int64_t>(n) + 7) / 8;
  if (bits_) {
    void* block = bits_;
    MemoryManager().ReallocMemZeroed(block, bytes);
    bits_ = static_cast<uint8_t*>(block);
  } else {
    bits_ = static_cast<uint8_t*>(MemoryManager().AllocMem(bytes));
  }
  if (n > bit_count_) {
    // Bits of the old last byte beyond the old count (left by SetAll or by a stored form)
    // must not come into range as set bits the count does not know of.
    if (bit_count_ & 7)
      bits_[bit_count_ >> 3] &= static_cast<uint8_t>((1u << (bit_count_ & 7)) - 1);
    bit_count_ = n;
  } else {
    bit_count_ = n;
    set_count_ = CountSetBits();
  }
}

bool TVelBitsArray::GetBit(int32_t n) const {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(kErrInvalidBitNoNumberGetBit, {n, bit_count_});
  return RawBit(n);
}

void TVelBitsArray::SetBit(int32_t n, bool value) {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(kErrInvalidBitNoNumberSetBit, {n, bit_count_});
  if (RawBit(n) == value) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (n & 7));
  if (value) {
    bits_[n >> 3] |= mask;
    ++set_count_;
  } else {
    bits_[n >> 3] &= static_cast<uint8_t>(~mask);
    --set_count_;
  }
}

int32_t TVelBitsArray::CountSetBits() const {
  if (!bits_) return 0;
  int32_t count = 0;
  const int32_t whole = bit_count_ >> 3;
  for (int32_t i = 0; i < whole; ++i) count += std::popcount(bits_[i]);
  for (int32_t n = whole << 3; n < bit_count_; ++n) count += RawBit(n);
  return count;
}

void TVelBitsArray::SetAll() {
  if (!bits_) return;
  std::memset(bits_, 0xFF, static_cast<size_t>((static_cast<int64_t>(bit_count_) + 7) / 8));
  set_count_ = bit_count_;
}

bool TVelBitsArray::FindFirst(bool value, int32_t& position) const {
  for (int32_t n = 0; n < bit_count_; ++n) {
    if (RawBit(n) == value) {
      position = n;
      return true;
    }
  }
  return false;
}

bool TVelBitsArray::FindNext(bool from_end, bool forward, int32_t& position) const {
  int32_t n = from_end ? (forward ? 0 : bit_count_ - 1) : (forward ? position + 1 : position - 1);
  const int32_t step = forward ? 1 : -1;
  while (n >= 0 && n < bit_count_) {
    // Sparse bitmaps of large tables: whole zero words and bytes are passed in one step.
    if ((n & 63) == (forward ? 0 : 63) && (forward ? n + 64 <= bit_count_ : n >= 63)) {
      uint64_t word;
      std::memcpy(&word, bits_ + ((forward ? n : n - 63) >> 3), sizeof word);
      if (word == 0) {
        n += 64 * step;
        continue;
      }
    }
    if ((n & 7) == (forward ? 0 : 7) && bits_[n >> 3] == 0) {
      n += 8 * step;
      continue;
    }
    if (RawBit(n)) {
      position = n;
      return true;
    }
    n += step;
  }
  return false;
}

int32_t TVelBitsArray::FindNthSetBit(int32_t k) const {
  if (k < 0 || k >= set_count_)
    RaiseFmt(kErrInvalidBitNoNumberFindNthSetBit, {k, set_count_});
  if (set_count_ == bit_count_) return k;
  int32_t seen = 0;
  const int32_t bytes = (bit_count_ + 7) >> 3;
  for (int32_t i = 0; i < bytes; ++i) {
    const int32_t in_byte = std::popcount(bits_[i]);
    if (seen + in_byte > k) {
      for (int32_t n = i << 3; n < bit_count_ && n < (i + 1) << 3; ++n) {
        if (RawBit(n) && ++seen > k) return n;
      }
      break;  // only bits past the count were set in this byte
    }
    seen += in_byte;
  }
  // Unreachable while the set-bit count is right.
  RaiseFmt(kErrInvalidBitNoNumberFindNthSetBit, {k, set_count_});
}

int32_t TVelBitsArray::GetSetBitRank(int32_t n) const {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(kErrInvalidBitNoNumberGetSetBitRank, {n, bit_count_});
  if (set_count_ == bit_count_) return n;
  int32_t rank = -1;
  for (int32_t i = 0; i < (n >> 3); ++i) rank += std::popcount(bits_[i]);
  const uint8_t upto = static_cast<uint8_t>(0xFFu >> (7 - (n & 7)));
  return rank + std::popcount(static_cast<uint8_t>(bits_[n >> 3] & upto));
}

void TVelBitsArray::SaveToStream(TVelStream& stream) const {
  WriteStreamChecked(&bit_count_, 4, stream, kErrBitsCountWrite);
  WriteStreamChecked(&set_count_, 4, stream, kErrBitsSetCountWrite);
  if (bit_count_ > 0) {
    if (!bits_) Raise(kErrNullInternalSaveToStream);
    WriteStreamChecked(bits_, (bit_count_ + 7) / 8, stream, kErrBitsWrite);
  }
}

void TVelBitsArray::LoadFromStream(TVelStream& stream) {
  int32_t bit_count = 0, stored_set_count = 0;
  ReadStreamChecked(&bit_count, 4, stream, kErrBitsCountRead);
  ReadStreamChecked(&stored_set_count, 4, stream, kErrBitsSetCountRead);
  if (bit_count < 0)
    RaiseFmt(kErrInvalidBitNoNumberLoadFromStream, {bit_count, bit_count});
  const int32_t bytes = static_cast<int32_t>((static_cast<int64_t>(bit_count) + 7) / 8);
  // A damaged count must not make us allocate far more than the stream can fill.
  const int64_t left = stream.GetSize() - stream.Position();
  if (bytes > left)
    RaiseFmt(kErrBitsArrayShortRead,
             {stream.Position(), stream.GetSize(), bytes, left < 0 ? 0 : left});
  SetSize(0);
  SetSize(bit_count);
  if (bit_count > 0) ReadStreamChecked(bits_, bytes, stream, kErrBitsArrayShortRead);
  // The count is taken from the bytes, never from the stored figure, which a damaged or
  // older file may have wrong.
  set_count_ = CountSetBits();
}

// ---------------------------------------------------------------------------------------
// Byte-array bits

bool GetBit(int32_t bit, const void* bytes) {
  return (static_cast<const uint8_t*>(bytes)[bit >> 3] >> (bit & 7)) & 1;
}

void SetBit(bool value, int32_t bit, void* bytes) {
  uint8_t& b = static_cast<uint8_t*>(bytes)[bit >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  b = value ? (b | mask) : (b & static_cast<uint8_t>(~mask));
}

}  // namespace vel
