#pragma once
// A bit array with rank and select, and bit access on plain byte arrays (the null bitmaps
// of record buffers).
#include <cstdint>

#include "engine/core/base/vel_stream.h"

namespace vel {

// Bit n lies in byte n div 8 at bit n mod 8 from the least significant. The buffer is a
// memory-manager block of ceil(bit count / 8) bytes. Invariant: set_count_ is the number
// of set bits below the bit count. Bits of the last byte beyond the bit count may be set
// (SetAll sets whole bytes, as stored files have them); they never count, and growing
// clears them before they come into range.
// Stream form: int32 bit count, int32 set-bit count, then the bytes.
class TVelBitsArray {
 public:
  TVelBitsArray() = default;
  ~TVelBitsArray();
  TVelBitsArray(const TVelBitsArray&) = delete;
  TVelBitsArray& operator=(const TVelBitsArray&) = delete;

  void SetSize(int32_t n);
  bool GetBit(int32_t n) const;
  void SetBit(int32_t n, bool value);
  int32_t CountSetBits() const;
  void SetAll();
  bool FindFirst(bool value, int32_t& position) const;
  bool FindNext(bool from_end, bool forward, int32_t& position) const;
  int32_t FindNthSetBit(int32_t k) const;
  int32_t GetSetBitRank(int32_t n) const;
  void SaveToStream(TVelStream& stream) const;
  void LoadFromStream(TVelStream& stream);

  int32_t BitCount() const { return bit_count_; }
  int32_t SetBitCount() const { return set_count_; }
  const uint8_t* Bits() const { return bits_; }

 private:
  bool RawBit(int32_t n) const { return (bits_[n >> 3] >> (n & 7)) & 1; }

  uint8_t* bits_ = nullptr;
  int32_t bit_count_ = 0;
  int32_t set_count_ = 0;
};

// Bits of a plain byte array (a record buffer's null bitmap: set = null).
bool GetBit(int32_t bit, const void* bytes);
void SetBit(bool value, int32_t bit, void* bytes);

}  // namespace vel
