/*
 * Compresses a byte buffer by predicting each byte from those before it with a PPM context model,
 * codes the predictions with a range coder, and reverses the process. PpmCompress and
 * PpmDecompress each build a Model in its own arena and drive it one symbol at a time. The model
 * tries its current longest context, follows Suffix links to shorter ones on escapes, then updates
 * counts and grows contexts. The stream carries only the order and memory size, so both directions
 * must perform the same arithmetic, allocations and restarts in the same order, or their models
 * drift apart and decoding fails.
 */
#include "engine/core/base/ppm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace vel {

namespace {

// ---------------------------------------------------------------------------------------
// Constants of the model

constexpr uint32_t kUnitSize = 12;
constexpr int kNumIndexes = 38;
// A frequency above this makes Rescale halve its context. Frequencies are single bytes: an update
// can reach 124 + 4 = 128 before the check, and Rescale adds 4 more, so the largest value is 132.
constexpr int kMaxFreq = 124;
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr uint32_t kBinScale = 1u << (kIntBits + kPeriodBits);  // 2^14
constexpr int kMaxOrder = 64;
constexpr int kSeeRows = 43;
constexpr int kSeeColumns = 8;
constexpr int kBinRows = 128;
constexpr int kBinColumns = 16;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr int32_t kVariant = 6;

constexpr uint16_t kInitBinEsc[kBinColumns] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545,
                                               0x63D1, 0x5D9D, 0x64A1, 0x5ABC, 0x6632, 0x6051,
                                               0x68F6, 0x549B, 0x6BCA, 0x3AB0};
// Indexed by prob >> 10, which is 0 to 15 because binary probabilities stay below 2^14. The
// likelier the missed symbol was, the smaller the escape share given to a context that gains its
// second symbol.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct ModeParameters {
  int order;
  int memory_mib;
};
// Indexed by mode. Row 0 only fills the slot, as PpmParametersForMode accepts 1 to 9.
constexpr ModeParameters kModes[10] = {{0, 0},  {2, 2},  {3, 3},   {4, 7},    {5, 16},
                                       {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100}};

// ---------------------------------------------------------------------------------------
// Carry-less range coder. Invariant: low + range never passes 2^32, so no carry ever
// reaches bytes already written. Before each division the coder makes sure the range is
// at least the total (see EnsureRange), so a quotient is never 0.
//
// The encoder and the decoder must normalise and cut the range identically, so both steps
// live here once. shift moves the top byte of low out of the coder (the encoder writes it,
// the decoder reads the next code byte) just before low and range move up a byte.
template <typename Shift>
inline void NormalizeRange(uint32_t& low, uint32_t& range, Shift shift) {
  for (;;) {
    // Equal top bytes at both ends of the interval mean that this byte is settled and can leave.
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBot) break;
      // The top bytes differ but the range is too small, so it is cut to end at the next multiple
      // of 2^15. With low 0x00FFF000 and range 0x2000 the range becomes 0x1000, the end becomes
      // 0x01000000, and byte 00 can go out. The result is never 0: from a multiple of 2^15, so
      // small a range could not have crossed a top-byte boundary.
      range = (0u - low) & (kBot - 1);
    }
    shift();
    low <<= 8;
    range <<= 8;
  }
}

// The range after normalising is at least 2^15, but a total may pass that. Then the
// interval, which straddles a boundary of the top byte, is cut to its larger side of that
// boundary (at least half), and one byte is shifted out; the decoder makes the same choice
// from the same low and range.
template <typename Shift>
inline void EnsureRangeFor(uint32_t total, uint32_t& low, uint32_t& range, Shift shift) {
  if (range >= total) return;
  // The sum needs 64 bits because low + range may be exactly 2^32; in 32 bits it would wrap to 0
  // and the boundary would come out wrong.
  const uint64_t end = static_cast<uint64_t>(low) + range;
  const uint64_t boundary = end & ~static_cast<uint64_t>(kTop - 1);
  const uint64_t lower = boundary - low, upper = end - boundary;
  if (upper > lower) {
    low = static_cast<uint32_t>(boundary);
    range = static_cast<uint32_t>(upper);
  } else {
    range = static_cast<uint32_t>(lower);
  }
  // The kept side is at least 2^14 wide, so after this shift the range is at least 2^22, well
  // above the total that did not fit.
  shift();
  low <<= 8;
  range <<= 8;
  NormalizeRange(low, range, shift);
}

class RangeEncoder {
 public:
  RangeEncoder(uint8_t* out, int32_t capacity) : out_(out), capacity_(capacity) {}

  // Gives the symbol the slice [cum, cum + freq) of total equal parts. The remainder of the
  // division is left unused at the top of the interval. The decoder repeats the same division, so
  // cum, freq and total must be the values from before the model is updated.
  void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
    EnsureRange(total);
    const uint32_t r = range_ / total;
    low_ += cum * r;
    range_ = freq * r;
    Normalize();
  }
  // size0 is the probability of bit 0 in units of 1/2^14. Bit 0 takes the lower part of the
  // interval and bit 1 the rest, including what the shift rounds off.
  void EncodeBit0(uint32_t size0) {
    range_ = (range_ >> 14) * size0;
    Normalize();
  }
  void EncodeBit1(uint32_t size0) {
    const uint32_t bound = (range_ >> 14) * size0;
    low_ += bound;
    range_ -= bound;
    Normalize();
  }
  // Writes all four bytes of low, matching the four bytes the decoder keeps in code_. Call it
  // once, after the last symbol and before reading Written.
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      ShiftOutTopByte();
      low_ <<= 8;
    }
  }
  bool Overflow() const { return overflow_; }
  int32_t Written() const { return written_; }

 private:
  // A full buffer sets a flag instead of writing, and coding continues harmlessly for the buffer;
  // callers must test Overflow before using the output.
  void Put(uint8_t byte) {
    if (written_ < capacity_)
      out_[written_++] = byte;
    else
      overflow_ = true;
  }
  void ShiftOutTopByte() { Put(static_cast<uint8_t>(low_ >> 24)); }
  void Normalize() {
    NormalizeRange(low_, range_, [this] { ShiftOutTopByte(); });
  }
  void EnsureRange(uint32_t total) {
    EnsureRangeFor(total, low_, range_, [this] { ShiftOutTopByte(); });
  }

  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t* out_;
  int32_t capacity_;
  int32_t written_ = 0;
  bool overflow_ = false;
};

class RangeDecoder {
 public:
  // code_ starts with the first four bytes, so it has the same width as low_ and stays aligned
  // with it as bytes are shifted.
  RangeDecoder(const uint8_t* in, int32_t size) : in_(in), size_(size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Get();
  }

  // The cumulative count of the next symbol for a total; false on corrupt data.
  bool GetThreshold(uint32_t total, uint32_t& count) {
    EnsureRange(total);
    // Leaves range_ divided by total, and Decode relies on that: each successful GetThreshold must
    // be followed by exactly one Decode, with no other call between them.
    range_ /= total;
    count = (code_ - low_) / range_;
    // code_ can fall in the remainder that the encoder never uses, which gives a count of total or
    // more.
    return count < total;
  }
  void Decode(uint32_t cum, uint32_t freq) {
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }
  // Compares the offset code_ - low_ with the same bound the encoder computed; the branches mirror
  // EncodeBit0 and EncodeBit1.
  int DecodeBit(uint32_t size0) {
    const uint32_t bound = (range_ >> 14) * size0;
    int bit;
    if (code_ - low_ < bound) {
      range_ = bound;
      bit = 0;
    } else {
      low_ += bound;
      range_ -= bound;
      bit = 1;
    }
    Normalize();
    return bit;
  }

 private:
  uint8_t Get() {
    // Past the end the input reads as all ones.
    if (position_ < size_) return in_[position_++];
    return 0xFF;
  }
  void Normalize() {
    NormalizeRange(low_, range_, [this] { code_ = (code_ << 8) | Get(); });
  }
  void EnsureRange(uint32_t total) {
    EnsureRangeFor(total, low_, range_, [this] { code_ = (code_ << 8) | Get(); });
  }

  const uint8_t* in_;
  int32_t size_;
  int32_t position_ = 0;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
};

// ---------------------------------------------------------------------------------------
// The model. Every object lives in one zero-filled arena and is named by its 32-bit
// offset (0 = none); fields are read and written through memcpy, so the layout is exact
// and free of alignment and aliasing assumptions.
//
// Arena: [kOrigin, units_start) the text area (the symbols seen, for successors that are
// not contexts yet), growing up from text; [units_start, lo_unit) statistics allocated
// upwards; [hi_unit, end) contexts allocated downwards; free blocks in 38 size classes.
//
// Context, 12 bytes: 0 uint16 NumStats, 2 uint16 SummFreq, 4 uint32 Stats, 8 uint32 Suffix.
// A context with one symbol keeps that symbol's state in place at offset 2.
// State, 6 bytes: 0 Symbol, 1 Freq, 2 uint32 Successor (a context, or a text position).

constexpr uint32_t kStateSize = 6;
constexpr uint32_t kOrigin = kUnitSize;

// Adaptive escape estimate for contexts that already have masked symbols: summ >> shift is the
// expected escape frequency. MakeEscFreq takes one such share out of summ, and an escape puts back
// the whole total that was coded, so the estimate falls on hits and rises on escapes.
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;

  void Update() {
    // Doubling summ while raising shift keeps the estimate but averages it over a longer run. From
    // shift 3 and count 4, the next counts are 24, 48, 96 and 192; at shift 7 it stops changing.
    if (shift < kPeriodBits && --count == 0) {
      summ = static_cast<uint16_t>(summ << 1);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

// Lookup tables shared by all models. A block class is an index into indx2units; units2indx[n - 1]
// is the smallest class holding n units.
struct Tables {
  uint8_t indx2units[kNumIndexes];
  uint8_t units2indx[128];
  uint8_t ns2indx[256];
  uint8_t ns2bsindx[256];
  uint8_t hb2flag[256];

  Tables() {
    for (int i = 0, k = 0; i < kNumIndexes; ++i) {
      // Class sizes are 1 to 4 in steps of 1, 6 to 12 in steps of 2, 15 to 24 in steps of 3, then
      // 28 to 128 in steps of 4. A request for 5 units therefore gets class 4, which holds 6.
      int step = i >= 12 ? 4 : (i >> 2) + 1;
      do {
        units2indx[k++] = static_cast<uint8_t>(i);
      } while (--step);
      indx2units[i] = static_cast<uint8_t>(k);
    }
    ns2bsindx[0] = 0;
    ns2bsindx[1] = 2;
    std::memset(ns2bsindx + 2, 4, 9);
    std::memset(ns2bsindx + 11, 6, 256 - 11);
    // Secondary-escape rows by the number of unmasked symbols: one row each for 1 to 4,
    // then rows covering ever wider runs, up to the last of the 43 rows.
    int i = 0;
    for (; i < 4; ++i) ns2indx[i] = static_cast<uint8_t>(i);
    // Each row width is used for three rows before it grows by one: counts 5, 6 and 7 get rows 4,
    // 5 and 6, then counts 8 and 9 share row 7.
    for (int row = 4, width = 1, repeat = 0; i < 256; ++row) {
      for (int w = 0; w < width && i < 256; ++w)
        ns2indx[i++] = static_cast<uint8_t>(std::min(row, kSeeRows - 1));
      if (++repeat == 3) {
        repeat = 0;
        ++width;
      }
    }
    std::memset(hb2flag, 0, 0x40);
    std::memset(hb2flag + 0x40, 8, 0x100 - 0x40);
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// Context tree, its allocator and the adaptive estimators. Allocate must succeed before the first
// symbol. After that, each EncodeSymbol or DecodeSymbol call codes one symbol and leaves the model
// in the context for the next.
class Model {
 public:
  Model(int max_order, uint32_t size, PpmStats* stats)
      : t_(GetTables()), max_order_(max_order), size_(size), stats_(stats) {}

  bool Allocate() {
    // The unit before kOrigin keeps offset 0 out of use, so 0 can mean "none" in links and
    // allocation results.
    base_.reset(static_cast<uint8_t*>(std::calloc(kOrigin + size_ + kUnitSize, 1)));
    if (!base_) return false;
    b_ = base_.get();
    Restart();
    return true;
  }

  void EncodeSymbol(RangeEncoder& rc, int symbol);
  int DecodeSymbol(RangeDecoder& rc);

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  // --- field access
  uint16_t Ld16(uint32_t at) const {
    uint16_t v;
    std::memcpy(&v, b_ + at, 2);
    return v;
  }
  uint32_t Ld32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, b_ + at, 4);
    return v;
  }
  void St16(uint32_t at, uint32_t v) {
    const uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(b_ + at, &x, 2);
  }
  void St32(uint32_t at, uint32_t v) { std::memcpy(b_ + at, &v, 4); }

  uint32_t NumStats(uint32_t c) const { return Ld16(c); }
  void SetNumStats(uint32_t c, uint32_t v) { St16(c, v); }
  uint32_t SummFreq(uint32_t c) const { return Ld16(c + 2); }
  void SetSummFreq(uint32_t c, uint32_t v) { St16(c + 2, v); }
  uint32_t Stats(uint32_t c) const { return Ld32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { St32(c + 4, v); }
  uint32_t Suffix(uint32_t c) const { return Ld32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { St32(c + 8, v); }
  // The in-place state covers bytes 2 to 7, the same bytes as SummFreq and Stats. Turning a
  // context from one form into the other must copy the old contents out before writing the new
  // fields.
  static uint32_t OneState(uint32_t c) { return c + 2; }

  uint8_t& Symbol(uint32_t s) { return b_[s]; }
  uint8_t& Freq(uint32_t s) { return b_[s + 1]; }
  uint32_t Successor(uint32_t s) const { return Ld32(s + 2); }
  void SetSuccessor(uint32_t s, uint32_t v) { St32(s + 2, v); }
  void CopyState(uint32_t to, uint32_t from) { std::memmove(b_ + to, b_ + from, kStateSize); }
  void SwapStates(uint32_t a, uint32_t c) {
    uint8_t tmp[kStateSize];
    std::memcpy(tmp, b_ + a, kStateSize);
    std::memcpy(b_ + a, b_ + c, kStateSize);
    std::memcpy(b_ + c, tmp, kStateSize);
  }

  uint32_t I2U(int indx) const { return t_.indx2units[indx]; }
  // nu must be 1 to 128; 0 would read before the table.
  int U2I(uint32_t nu) const { return t_.units2indx[nu - 1]; }
  static uint32_t U2B(uint32_t nu) { return nu * kUnitSize; }

  // --- sub-allocator
  void InsertNode(uint32_t node, int indx) {
    // A free block stores the offset of the next one in its first four bytes, so freeing a block
    // destroys the start of its contents.
    St32(node, free_list_[indx]);
    free_list_[indx] = node;
  }
  uint32_t RemoveNode(int indx) {
    const uint32_t node = free_list_[indx];
    free_list_[indx] = Ld32(node);
    return node;
  }
  // Puts the units of a free run into the lists, largest classes first.
  void InsertRun(uint32_t node, uint32_t nu) {
    for (; nu > 128; nu -= 128, node += U2B(128)) InsertNode(node, kNumIndexes - 1);
    int i = U2I(nu);
    if (I2U(i) != nu) {
      // No class has exactly nu units, so the run is cut into the next smaller class and a rest of
      // 1 to 3 units, whose class is its size minus 1. For 5 units: 4 units in class 3 and 1 unit
      // in class 0.
      const uint32_t k = I2U(--i);
      InsertNode(node + U2B(k), static_cast<int>(nu - k - 1));
    }
    InsertNode(node, i);
  }
  void SplitBlock(uint32_t ptr, int old_indx, int new_indx) {
    // The front of the block stays with the caller and only the tail goes back to the lists.
    const uint32_t nu = I2U(old_indx) - I2U(new_indx);
    InsertRun(ptr + U2B(I2U(new_indx)), nu);
  }
  // Merges neighbouring free blocks so that larger requests can be met again.
  void GlueFreeBlocks() {
    // After a merge pass, 255 more searches must run through all larger classes in vain before the
    // next pass, which keeps the sorting cost rare.
    glue_count_ = 255;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (int i = 0; i < kNumIndexes; ++i) {
      for (uint32_t n = free_list_[i]; n != 0; n = Ld32(n)) blocks.emplace_back(n, I2U(i));
      free_list_[i] = 0;
    }
    if (blocks.empty()) return;
    // Sorting by offset puts adjacent blocks next to each other, and makes the rebuilt lists
    // depend only on the set of free blocks.
    std::sort(blocks.begin(), blocks.end());
    uint32_t start = blocks[0].first, nu = blocks[0].second;
    for (size_t i = 1; i < blocks.size(); ++i) {
      if (start + U2B(nu) == blocks[i].first) {
        nu += blocks[i].second;
      } else {
        InsertRun(start, nu);
        start = blocks[i].first;
        nu = blocks[i].second;
      }
    }
    InsertRun(start, nu);
  }
  // Slow path once the class list and the middle gap cannot serve the request: merge free blocks
  // if due, then split a larger one, then take space from above the text area. Returns 0 when all
  // of that fails, and callers then restart the model.
  uint32_t AllocUnitsRare(int indx) {
    if (glue_count_ == 0) {
      GlueFreeBlocks();
      if (free_list_[indx] != 0) return RemoveNode(indx);
    }
    int i = indx;
    do {
      if (++i == kNumIndexes) {
        const uint32_t bytes = U2B(I2U(indx));
        --glue_count_;
        // Moves the start of the units down into the gap above the text. The strict comparison
        // keeps text_ below units_start_.
        if (units_start_ - text_ > bytes) return units_start_ -= bytes;
        return 0;
      }
    } while (free_list_[i] == 0);
    const uint32_t block = RemoveNode(i);
    SplitBlock(block, i, indx);
    return block;
  }
  uint32_t AllocUnits(int indx) {
    if (free_list_[indx] != 0) return RemoveNode(indx);
    const uint32_t bytes = U2B(I2U(indx));
    if (bytes <= hi_unit_ - lo_unit_) {
      const uint32_t block = lo_unit_;
      lo_unit_ += bytes;
      return block;
    }
    return AllocUnitsRare(indx);
  }
  uint32_t AllocContext() {
    // Contexts come from the top of the gap and statistics from its bottom, so the two grow
    // towards each other.
    if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
    if (free_list_[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
  }
  // Returns the block that now holds the first new_nu units, which may be at a new offset; the
  // caller must store the result. Without a free block of the smaller class, the old one is split
  // in place.
  uint32_t ShrinkUnits(uint32_t old_ptr, uint32_t old_nu, uint32_t new_nu) {
    const int i0 = U2I(old_nu), i1 = U2I(new_nu);
    if (i0 == i1) return old_ptr;
    if (free_list_[i1] != 0) {
      const uint32_t ptr = RemoveNode(i1);
      std::memmove(b_ + ptr, b_ + old_ptr, U2B(new_nu));
      InsertNode(old_ptr, i0);
      return ptr;
    }
    SplitBlock(old_ptr, i0, i1);
    return old_ptr;
  }

  // --- model
  void Restart();
  uint32_t CreateSuccessors(bool skip);
  void UpdateModel();
  void Rescale();
  void NextContext();
  void Update1();
  void Update1_0();
  void UpdateBin();
  void Update2();
  See* MakeEscFreq(uint32_t num_masked, uint32_t& esc_freq);
  uint16_t& BinSumm();
  // The encoder and the decoder update the model identically; the steps both take on an
  // escape or in a binary context live here once.
  //
  // After an escape from the last state s of a context with several symbols, every one of
  // its symbols is masked out of the shorter contexts.
  void MaskAllSymbols(uint8_t (&char_mask)[256], uint32_t s) {
    // 0xFF marks a symbol still possible and 0 an excluded one, so Freq & mask yields either the
    // frequency or 0 without a branch.
    std::memset(char_mask, 0xFF, sizeof(char_mask));
    char_mask[Symbol(s)] = 0;
    // s must be the last state and the context must hold at least two symbols, since the loop body
    // runs before the count is tested.
    uint32_t i = NumStats(min_context_) - 1;
    do {
      s -= kStateSize;
      char_mask[Symbol(s)] = 0;
    } while (--i);
  }
  // A binary context's probability after its symbol was coded.
  static void BinHit(uint16_t& prob) {
    // Moves prob about 1/128 of the way towards 2^14: 8192 becomes 8192 + 128 - 64 = 8256. The
    // rounding stops it at 16352, so an escape always keeps some room.
    prob = static_cast<uint16_t>(prob + (1 << kIntBits) - ((prob + 32) >> kPeriodBits));
  }
  // A binary context's probability after an escape, which also sets the initial escape
  // estimate.
  void BinEscape(uint16_t& prob) {
    // The opposite step: 8192 becomes 8128, and index 7 then gives init_esc_ 4. The rounding stops
    // the fall at 95, so the symbol never gets probability 0.
    prob = static_cast<uint16_t>(prob - ((prob + 32) >> kPeriodBits));
    init_esc_ = kExpEscape[prob >> 10];
  }
  // The state of symbol in context c (which must hold it).
  uint32_t FindState(uint32_t c, uint8_t symbol) {
    if (NumStats(c) == 1) return OneState(c);
    uint32_t s = Stats(c);
    for (uint32_t i = NumStats(c); i > 1 && Symbol(s) != symbol; --i) s += kStateSize;
    return s;
  }

  const Tables& t_;
  int max_order_;
  uint32_t size_;
  PpmStats* stats_;
  std::unique_ptr<uint8_t[], Free> base_;
  uint8_t* b_ = nullptr;

  // Between symbols min_context_ and max_context_ are equal. While a symbol is coded, min_context_
  // moves down the suffixes and max_context_ stays at the longest context, so UpdateModel can add
  // the symbol to those in between.
  uint32_t min_context_ = 0, max_context_ = 0, found_state_ = 0;
  // order_fall_ is how far min_context_ lies below the maximum order: each suffix step adds 1,
  // each step to a longer context takes 1 away, and 0 means full order.
  uint32_t order_fall_ = 0, init_esc_ = 0, prev_success_ = 0;
  int32_t run_length_ = 0, init_rl_ = 0;
  uint32_t glue_count_ = 0;
  // Kept in the order text_, units_start_, lo_unit_, hi_unit_. NextContext and UpdateModel depend
  // on it to tell a text position from a context by comparing offsets.
  uint32_t lo_unit_ = 0, hi_unit_ = 0, text_ = 0, units_start_ = 0;
  uint32_t free_list_[kNumIndexes] = {};
  See see_[kSeeRows][kSeeColumns];
  // Used for the order-0 context. Its shift is already kPeriodBits, so Update leaves it alone, and
  // its summ is never read.
  See dummy_see_{0, kPeriodBits, 64};
  uint16_t bin_summ_[kBinRows][kBinColumns];
  // Starts at -1 so that the first Restart, made by Allocate, is not counted as one.
  int restarts_seen_ = -1;
};

// Drops everything learned and starts again at order 0. It is also the answer to a full arena, so
// a half-finished update may simply be abandoned by calling it and returning.
void Model::Restart() {
  if (stats_ && ++restarts_seen_ > 0) ++stats_->restarts;
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = kOrigin;
  hi_unit_ = text_ + size_;
  // About 7/8 of the arena goes to units, rounded to whole units, and the rest to text. For 1 MiB
  // that is 10922 * 7 * 12 = 917448 bytes of units and 131128 of text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = static_cast<uint32_t>(max_order_);
  run_length_ = init_rl_ = -(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  hi_unit_ -= kUnitSize;
  min_context_ = max_context_ = hi_unit_;
  SetSuffix(min_context_, 0);
  SetNumStats(min_context_, 256);
  // The 256 symbols have frequency 1 each; the extra 1 is the share of the escape, which only the
  // end symbol needs here.
  SetSummFreq(min_context_, 256 + 1);
  found_state_ = lo_unit_;
  SetStats(min_context_, lo_unit_);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t s = lo_unit_ + i * kStateSize;
    Symbol(s) = static_cast<uint8_t>(i);
    Freq(s) = 1;
    SetSuccessor(s, 0);
  }
  lo_unit_ += U2B(256 / 2);

  // Rows follow the symbol's frequency, so higher rows start with a smaller chance of escape. The
  // first entry is 16384 - 15581 / 2 = 8594.
  for (int i = 0; i < kBinRows; ++i)
    for (int k = 0; k < kBinColumns; ++k)
      bin_summ_[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  // Sets the starting estimate to 4 * i + 10: row 0 holds 80 with shift 3, which gives 10.
  for (int i = 0; i < kSeeRows; ++i)
    for (int k = 0; k < kSeeColumns; ++k)
      see_[i][k] = See{static_cast<uint16_t>((4 * i + 10) << (kPeriodBits - 4)),
                       static_cast<uint8_t>(kPeriodBits - 4), 4};
}

// Replaces a text position shared by found_state_ and the matching states in shorter contexts with
// real contexts, and returns the longest one. With skip set, found_state_ is left out and the
// caller links it. Returns 0 when memory runs out.
uint32_t Model::CreateSuccessors(bool skip) {
  uint32_t c = min_context_;
  const uint32_t up_branch = Successor(found_state_);
  const uint8_t found_symbol = Symbol(found_state_);
  uint32_t ps[kMaxOrder];
  uint32_t num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;
  while (Suffix(c)) {
    c = Suffix(c);
    const uint32_t s = FindState(c, found_symbol);
    const uint32_t successor = Successor(s);
    // A different successor means that this shorter context already leads to a real context, which
    // becomes the suffix of the new chain.
    if (successor != up_branch) {
      c = successor;
      if (num_ps == 0) return c;
      break;
    }
    if (num_ps == kMaxOrder) return 0;  // deeper than any order: treat as memory exhausted
    ps[num_ps++] = s;
  }
  // The new contexts inherit the symbol that followed in the text, with a frequency
  // estimated from its share in the shorter context (information inheritance).
  const uint8_t up_symbol = b_[up_branch];
  uint8_t up_freq;
  if (NumStats(c) == 1) {
    up_freq = Freq(OneState(c));
  } else {
    const uint32_t s = FindState(c, up_symbol);
    // cf and s0 are the counts beyond the initial 1 for this symbol and for the rest. With s0 =
    // 20, cf = 3 gives frequency 1, cf = 5 gives 2 and cf = 20 gives 1 + 99 / 40 = 3.
    const uint32_t cf = Freq(s) - 1u;
    const uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    up_freq = static_cast<uint8_t>(
        1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  }
  // Builds from the shortest context to the longest, because each new context needs the previous
  // one as its suffix. Each starts with one symbol whose successor is the next text position.
  do {
    const uint32_t c1 = AllocContext();
    if (c1 == 0) return 0;
    SetNumStats(c1, 1);
    const uint32_t one = OneState(c1);
    Symbol(one) = up_symbol;
    Freq(one) = up_freq;
    SetSuccessor(one, up_branch + 1);
    SetSuffix(c1, c);
    SetSuccessor(ps[--num_ps], c1);
    c = c1;
  } while (num_ps != 0);
  return c;
}

// Learns from the symbol just found in min_context_: strengthens it in the next shorter context,
// makes sure its successor exists, adds it to the longer contexts that escaped, and moves to the
// next context.
void Model::UpdateModel() {
  uint32_t f_successor = Successor(found_state_);
  const uint8_t found_symbol = Symbol(found_state_);
  const uint32_t found_freq = Freq(found_state_);

  if (found_freq < kMaxFreq / 4 && Suffix(min_context_) != 0) {
    const uint32_t c = Suffix(min_context_);
    if (NumStats(c) == 1) {
      const uint32_t s = OneState(c);
      if (Freq(s) < 32) ++Freq(s);
    } else {
      uint32_t s = Stats(c);
      if (Symbol(s) != found_symbol) {
        s = FindState(c, found_symbol);
        // The state is not the first one here, so a left neighbour exists. Swapping keeps frequent
        // symbols near the front, where searches find them sooner.
        if (Freq(s) >= Freq(s - kStateSize)) {
          SwapStates(s, s - kStateSize);
          s -= kStateSize;
        }
      }
      if (Freq(s) < kMaxFreq - 9) {
        Freq(s) = static_cast<uint8_t>(Freq(s) + 2);
        SetSummFreq(c, SummFreq(c) + 2);
      }
    }
  }

  // At full order no longer context escaped, so there is nothing to add the symbol to; only the
  // missing successor contexts are made.
  if (order_fall_ == 0) {
    min_context_ = max_context_ = CreateSuccessors(true);
    if (min_context_ == 0) {
      Restart();
      return;
    }
    SetSuccessor(found_state_, min_context_);
    return;
  }

  b_[text_++] = found_symbol;
  // The successor is the position after the symbol just stored, where the next symbol will be
  // written.
  uint32_t successor = text_;
  if (text_ >= units_start_) {
    Restart();
    return;
  }

  if (f_successor) {
    if (f_successor <= successor) {
      // The successor is still a text position: make the contexts it stands for.
      const uint32_t cs = CreateSuccessors(false);
      if (cs == 0) {
        Restart();
        return;
      }
      f_successor = cs;
    }
    // The next context is at full order, so the longer contexts can link straight to it, and the
    // text byte just written is taken back when there are such contexts.
    if (--order_fall_ == 0) {
      successor = f_successor;
      text_ -= (max_context_ != min_context_);
    }
  } else {
    // First time this symbol is seen here: remember the text position and stay in the same
    // context, since no longer one exists yet.
    SetSuccessor(found_state_, successor);
    f_successor = min_context_;
  }

  const uint32_t ns = NumStats(min_context_);
  const uint32_t s0 = SummFreq(min_context_) - ns - (found_freq - 1);

  for (uint32_t c = max_context_; c != min_context_; c = Suffix(c)) {
    const uint32_t ns1 = NumStats(c);
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        // The statistics fill their units: move them into a block one unit larger.
        const uint32_t old_nu = ns1 >> 1;
        const int i = U2I(old_nu);
        // Two states fit in one unit, so only an even count can need more room, and only if the
        // class changes. Four states (2 units) move to a 3-unit block, but ten states already sit
        // in a 6-unit block and stay.
        if (i != U2I(old_nu + 1)) {
          const uint32_t ptr = AllocUnits(i + 1);
          if (ptr == 0) {
            Restart();
            return;
          }
          const uint32_t old_ptr = Stats(c);
          std::memcpy(b_ + ptr, b_ + old_ptr, U2B(old_nu));
          InsertNode(old_ptr, i);
          SetStats(c, ptr);
        }
      }
      // Widens the escape share of a context that has far fewer symbols than the shorter one where
      // the symbol was found.
      SetSummFreq(c,
                  SummFreq(c) + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (SummFreq(c) <= 8 * ns1)));
    } else {
      const uint32_t s = AllocUnits(0);
      if (s == 0) {
        Restart();
        return;
      }
      // The copy must come before SetStats and SetSummFreq, which overwrite the in-place state.
      CopyState(s, OneState(c));
      SetStats(c, s);
      if (Freq(s) < kMaxFreq / 4 - 1)
        Freq(s) = static_cast<uint8_t>(Freq(s) << 1);
      else
        Freq(s) = kMaxFreq - 4;
      // The total is the doubled frequency plus the escape estimate left by BinEscape. Frequency 2
      // with init_esc_ 4 and ns 5 gives 4 + 4 + 1 = 9.
      SetSummFreq(c, Freq(s) + init_esc_ + (ns > 3));
    }
    // Estimates a first frequency from the symbol's share in the shorter context, from 1 to 3 or
    // from 4 to 7. With found_freq 3, total 9 and s0 20, cf is 6 * 15 = 90 and sf is 29, so the
    // symbol starts at 2 and the total becomes 12.
    uint32_t cf = 2 * found_freq * (SummFreq(c) + 6);
    const uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      SetSummFreq(c, SummFreq(c) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    const uint32_t s = Stats(c) + ns1 * kStateSize;
    SetSuccessor(s, successor);
    Symbol(s) = found_symbol;
    Freq(s) = static_cast<uint8_t>(cf);
    SetNumStats(c, ns1 + 1);
  }
  max_context_ = min_context_ = f_successor;
}

// Halves all frequencies of min_context_, keeps its states sorted by falling frequency and drops
// those that reach 0. The found symbol ends up first, and found_state_ is set again because the
// states may have moved.
void Model::Rescale() {
  const uint32_t stats = Stats(min_context_);
  uint32_t s = found_state_;
  // The found symbol moves to the front.
  if (s != stats) {
    uint8_t tmp[kStateSize];
    std::memcpy(tmp, b_ + s, kStateSize);
    for (; s != stats; s -= kStateSize) CopyState(s, s - kStateSize);
    std::memcpy(b_ + s, tmp, kStateSize);
  }
  // What remains of the total once each old frequency is subtracted is the escape share.
  uint32_t esc_freq = SummFreq(min_context_) - Freq(s);
  Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
  // Below full order halving rounds up, so a frequency of 1 survives and no symbol is lost. At
  // full order it rounds down and such symbols are dropped.
  const uint32_t adder = order_fall_ != 0;
  Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
  uint32_t sum_freq = Freq(s);
  uint32_t i = NumStats(min_context_) - 1;
  do {
    s += kStateSize;
    esc_freq -= Freq(s);
    Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
    sum_freq += Freq(s);
    if (Freq(s) > Freq(s - kStateSize)) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, b_ + s, kStateSize);
      uint32_t s1 = s;
      do {
        CopyState(s1, s1 - kStateSize);
        s1 -= kStateSize;
      } while (s1 != stats && tmp[1] > Freq(s1 - kStateSize));
      std::memcpy(b_ + s1, tmp, kStateSize);
    }
  } while (--i);

  // The states are sorted, so zeros can only be at the end. The first state is not 0 after its
  // bonus, which ends the backward scan.
  if (Freq(s) == 0) {
    const uint32_t num_stats = NumStats(min_context_);
    i = 0;
    do {
      ++i;
      s -= kStateSize;
    } while (Freq(s) == 0);
    // Each dropped symbol now has to be coded through an escape, so it adds 1 to the escape share.
    esc_freq += i;
    SetNumStats(min_context_, num_stats - i);
    if (NumStats(min_context_) == 1) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, b_ + stats, kStateSize);
      do {
        // One symbol is left, so its frequency is scaled down along with the escape share.
        // Frequency 64 with escape 5 goes to 32 and 2, then to 16 and 1.
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      // The surviving state was saved in tmp first, because freeing the block overwrites its start
      // with the list link.
      InsertNode(stats, U2I((num_stats + 1) >> 1));
      found_state_ = OneState(min_context_);
      std::memcpy(b_ + found_state_, tmp, kStateSize);
      return;
    }
    const uint32_t n0 = (num_stats + 1) >> 1, n1 = (NumStats(min_context_) + 1) >> 1;
    if (n0 != n1) SetStats(min_context_, ShrinkUnits(stats, n0, n1));
  }
  SetSummFreq(min_context_, sum_freq + esc_freq - (esc_freq >> 1));
  found_state_ = Stats(min_context_);
}

void Model::NextContext() {
  const uint32_t c = Successor(found_state_);
  // At full order a successor above text_ is a finished context, so the model moves there without
  // changing the tree.
  if (order_fall_ == 0 && c > text_)
    min_context_ = max_context_ = c;
  else
    UpdateModel();
}

void Model::Update1() {
  uint32_t s = found_state_;
  Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  // Update1 serves symbols that are not first, so a left neighbour exists. Stored frequencies here
  // do not exceed kMaxFreq, so one that now does must also be above its neighbour; testing for
  // Rescale inside the swap is enough.
  if (Freq(s) > Freq(s - kStateSize)) {
    SwapStates(s, s - kStateSize);
    found_state_ = s -= kStateSize;
    if (Freq(s) > kMaxFreq) Rescale();
  }
  NextContext();
}

void Model::Update1_0() {
  // Measured before the counts change: 1 if the symbol held more than half of the total. BinSumm
  // uses it to choose a column.
  prev_success_ = 2u * Freq(found_state_) > SummFreq(min_context_);
  run_length_ += static_cast<int32_t>(prev_success_);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  Freq(found_state_) = static_cast<uint8_t>(Freq(found_state_) + 4);
  if (Freq(found_state_) > kMaxFreq) Rescale();
  NextContext();
}

void Model::UpdateBin() {
  // Stops at 128, so Freq - 1 remains a valid row of bin_summ_.
  Freq(found_state_) = static_cast<uint8_t>(Freq(found_state_) + (Freq(found_state_) < 128));
  prev_success_ = 1;
  ++run_length_;
  NextContext();
}

void Model::Update2() {
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  Freq(found_state_) = static_cast<uint8_t>(Freq(found_state_) + 4);
  if (Freq(found_state_) > kMaxFreq) Rescale();
  run_length_ = init_rl_;
  // This follows an escape, so order_fall_ is not 0 and NextContext's shortcut could not apply.
  UpdateModel();
}

See* Model::MakeEscFreq(uint32_t num_masked, uint32_t& esc_freq) {
  const uint32_t ns = NumStats(min_context_);
  // Only the order-0 context has 256 symbols. It has no suffix, so it must return before the
  // lookup below reads one.
  if (ns == 256) {
    esc_freq = 1;
    return &dummy_see_;
  }
  const uint32_t non_masked = ns - num_masked;
  See* see = &see_[t_.ns2indx[non_masked - 1]][(non_masked < NumStats(Suffix(min_context_)) - ns) +
                                               2 * (SummFreq(min_context_) < 11 * ns) +
                                               4 * (num_masked > non_masked)];
  const uint32_t r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  // An escape must always be codable, so the frequency is at least 1. With summ 80 and shift 3 the
  // share is 10 and summ drops to 70; an escape with 5 unmasked counts then adds 15, giving 85.
  esc_freq = r + (r == 0);
  return see;
}

uint16_t& Model::BinSumm() {
  const uint32_t one = OneState(min_context_);
  // The column adds prev_success_ (0 or 1), a suffix-size group (0, 2, 4 or 6) and 8 for symbols
  // from 0x40 up, so it covers 0 to 15.
  return bin_summ_[Freq(one) - 1][prev_success_ + t_.ns2bsindx[NumStats(Suffix(min_context_)) - 1] +
                                  t_.hb2flag[Symbol(one)]];
}

// Codes symbol, 0 to 255, or -1 for the end. As -1 matches no state, it escapes from each context
// down to order 0. Every step codes first and updates afterwards, since the decoder knows only the
// counts from before the update.
void Model::EncodeSymbol(RangeEncoder& rc, int symbol) {
  uint8_t char_mask[256];
  if (NumStats(min_context_) != 1) {
    uint32_t s = Stats(min_context_);
    const uint32_t summ = SummFreq(min_context_);
    if (Symbol(s) == symbol) {
      rc.Encode(0, Freq(s), summ);
      found_state_ = s;
      Update1_0();
      return;
    }
    prev_success_ = 0;
    uint32_t sum = Freq(s);
    uint32_t i = NumStats(min_context_) - 1;
    do {
      s += kStateSize;
      if (Symbol(s) == symbol) {
        rc.Encode(sum, Freq(s), summ);
        found_state_ = s;
        Update1();
        return;
      }
      sum += Freq(s);
    } while (--i);
    MaskAllSymbols(char_mask, s);
    rc.Encode(sum, summ - sum, summ);
  } else {
    uint16_t& prob = BinSumm();
    const uint32_t s = OneState(min_context_);
    if (Symbol(s) == symbol) {
      rc.EncodeBit0(prob);
      BinHit(prob);
      found_state_ = s;
      UpdateBin();
      return;
    }
    rc.EncodeBit1(prob);
    BinEscape(prob);
    std::memset(char_mask, 0xFF, sizeof(char_mask));
    char_mask[Symbol(s)] = 0;
    prev_success_ = 0;
  }
  for (;;) {
    const uint32_t num_masked = NumStats(min_context_);
    do {
      ++order_fall_;
      min_context_ = Suffix(min_context_);
      // A shorter context holds all symbols of the longer one, so an equal count means that it
      // offers nothing new; it is passed over without coding an escape.
      if (min_context_ == 0) return;  // the end symbol escaped out of order 0
    } while (NumStats(min_context_) == num_masked);
    uint32_t esc_freq;
    See* see = MakeEscFreq(num_masked, esc_freq);
    uint32_t s = Stats(min_context_);
    uint32_t sum = 0;
    uint32_t i = NumStats(min_context_);
    do {
      const int cur = Symbol(s);
      if (cur == symbol) {
        const uint32_t low = sum;
        const uint32_t s1 = s;
        // The symbol is found, but the total still needs the unmasked counts from this state to
        // the last one.
        do {
          sum += Freq(s) & char_mask[Symbol(s)];
          s += kStateSize;
        } while (--i);
        rc.Encode(low, Freq(s1), sum + esc_freq);
        see->Update();
        found_state_ = s1;
        Update2();
        return;
      }
      sum += Freq(s) & char_mask[cur];
      char_mask[cur] = 0;
      s += kStateSize;
    } while (--i);
    rc.Encode(sum, esc_freq, sum + esc_freq);
    // Returns the whole coded total to the estimator after an escape, which raises the next
    // estimate.
    see->summ = static_cast<uint16_t>(see->summ + sum + esc_freq);
  }
}

// Returns the symbol, -1 at the end symbol, -2 on corrupt data.
int Model::DecodeSymbol(RangeDecoder& rc) {
  uint8_t char_mask[256];
  if (NumStats(min_context_) != 1) {
    uint32_t s = Stats(min_context_);
    const uint32_t summ = SummFreq(min_context_);
    uint32_t count;
    if (!rc.GetThreshold(summ, count)) return -2;
    uint32_t hi_cnt = Freq(s);
    if (count < hi_cnt) {
      rc.Decode(0, Freq(s));
      found_state_ = s;
      // The symbol is read before the update, which may reorder the states or restart the model.
      const uint8_t symbol = Symbol(s);
      Update1_0();
      return symbol;
    }
    prev_success_ = 0;
    uint32_t i = NumStats(min_context_) - 1;
    do {
      s += kStateSize;
      if ((hi_cnt += Freq(s)) > count) {
        rc.Decode(hi_cnt - Freq(s), Freq(s));
        found_state_ = s;
        const uint8_t symbol = Symbol(s);
        Update1();
        return symbol;
      }
    } while (--i);
    if (hi_cnt >= summ) return -2;
    rc.Decode(hi_cnt, summ - hi_cnt);
    MaskAllSymbols(char_mask, s);
  } else {
    uint16_t& prob = BinSumm();
    if (rc.DecodeBit(prob) == 0) {
      BinHit(prob);
      found_state_ = OneState(min_context_);
      const uint8_t symbol = Symbol(found_state_);
      UpdateBin();
      return symbol;
    }
    BinEscape(prob);
    std::memset(char_mask, 0xFF, sizeof(char_mask));
    char_mask[Symbol(OneState(min_context_))] = 0;
    prev_success_ = 0;
  }
  for (;;) {
    uint32_t ps[256];
    const uint32_t num_masked = NumStats(min_context_);
    do {
      ++order_fall_;
      min_context_ = Suffix(min_context_);
      if (min_context_ == 0) return -1;
    } while (NumStats(min_context_) == num_masked);
    uint32_t hi_cnt = 0;
    uint32_t s = Stats(min_context_);
    uint32_t num = 0;
    // All masked symbols also occur in this context, so the number of unmasked ones is known and
    // the scan can stop early.
    const uint32_t want = NumStats(min_context_) - num_masked;
    for (uint32_t k = NumStats(min_context_); k > 0 && num != want; --k, s += kStateSize) {
      if (char_mask[Symbol(s)]) {
        hi_cnt += Freq(s);
        ps[num++] = s;
      }
    }
    uint32_t freq_sum;
    See* see = MakeEscFreq(num_masked, freq_sum);
    freq_sum += hi_cnt;
    uint32_t count;
    if (!rc.GetThreshold(freq_sum, count)) return -2;
    // Walks the saved unmasked states again to find the one whose slice contains count; count <
    // hi_cnt guarantees that there is one.
    if (count < hi_cnt) {
      uint32_t k = 0;
      hi_cnt = 0;
      while ((hi_cnt += Freq(ps[k])) <= count) ++k;
      s = ps[k];
      rc.Decode(hi_cnt - Freq(s), Freq(s));
      see->Update();
      found_state_ = s;
      const uint8_t symbol = Symbol(s);
      Update2();
      return symbol;
    }
    rc.Decode(hi_cnt, freq_sum - hi_cnt);
    see->summ = static_cast<uint16_t>(see->summ + freq_sum);
    for (uint32_t k = 0; k < num; ++k) char_mask[Symbol(ps[k])] = 0;
  }
}

bool ValidParameters(int order, int memory_mib) {
  return order >= 2 && order <= 16 && memory_mib >= 1 && memory_mib <= 256;
}

}  // namespace

bool PpmParametersForMode(int mode, int& order, int& memory_mib) {
  if (mode < 1 || mode > 9) return false;
  order = kModes[mode].order;
  memory_mib = kModes[mode].memory_mib;
  return true;
}

// Layout: the variant from bit 12 up, memory minus 1 in bits 4 to 11, order minus 1 in bits 0 to
// 3. Order 5 with 16 MiB gives 0x60F4, stored low byte first.
int32_t PpmHeaderWord(int order, int memory_mib) {
  return (kVariant << 12) + ((memory_mib - 1) << 4) + (order - 1);
}

// Returns the size written, including the four header bytes, or 0 on failure, when the output may
// be partly overwritten. stats may be null.
int32_t PpmCompress(const void* input, int32_t input_size, void* output, int32_t output_capacity,
                    int order, int memory_mib, PpmStats* stats) {
  if (!ValidParameters(order, memory_mib) || output_capacity < 4 || input_size < 0) return 0;
  if (input_size > 0 && !input) return 0;
  auto* out = static_cast<uint8_t*>(output);
  const uint32_t header = static_cast<uint32_t>(PpmHeaderWord(order, memory_mib));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(header >> (8 * i));

  auto model = std::make_unique<Model>(order, static_cast<uint32_t>(memory_mib) << 20, stats);
  if (!model->Allocate()) return 0;
  RangeEncoder rc(out + 4, output_capacity - 4);
  const auto* in = static_cast<const uint8_t*>(input);
  for (int32_t i = 0; i < input_size; ++i) {
    model->EncodeSymbol(rc, in[i]);
    if (rc.Overflow()) return 0;  // would not fit: stop at once
  }
  // The end symbol marks where the data stops, as the stream does not store a length.
  model->EncodeSymbol(rc, -1);
  rc.Flush();
  if (rc.Overflow()) return 0;
  return 4 + rc.Written();
}

int32_t PpmDecompress(const void* input, int32_t input_size, void* output, int32_t output_capacity,
                      PpmStats* stats) {
  if (!input || input_size < 4 || output_capacity < 0) return 0;
  const auto* in = static_cast<const uint8_t*>(input);
  const uint32_t header = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) |
                          (static_cast<uint32_t>(in[3]) << 24);
  // Also rejects a word with higher bits set, as the comparison covers everything above bit 11.
  if ((header >> 12) != static_cast<uint32_t>(kVariant)) return 0;
  const int order = static_cast<int>(header & 15) + 1;
  const int memory_mib = static_cast<int>((header >> 4) & 255) + 1;
  // The header can express order 1, which is outside the accepted range.
  if (!ValidParameters(order, memory_mib)) return 0;

  auto model = std::make_unique<Model>(order, static_cast<uint32_t>(memory_mib) << 20, stats);
  if (!model->Allocate()) return 0;
  RangeDecoder rc(in + 4, input_size - 4);
  auto* out = static_cast<uint8_t*>(output);
  int32_t produced = 0;
  for (;;) {
    const int symbol = model->DecodeSymbol(rc);
    if (symbol == -1) break;
    if (symbol < 0) return 0;                   // corrupt data
    // Tested only after a real symbol is decoded, so output that fills the buffer exactly still
    // succeeds when the end symbol follows.
    if (produced >= output_capacity) return 0;  // more than the caller expects
    out[produced++] = static_cast<uint8_t>(symbol);
  }
  return produced;
}

}  // namespace vel
