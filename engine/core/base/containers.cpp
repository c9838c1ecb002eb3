/*
 * Implements containers that keep a used count apart from their allocated storage, and the
 * bookkeeping of conditions for an index search. Conditions are gathered from expressions by
 * ExtractConditions and widened to more key columns; RemoveDerivedConditions then renumbers the
 * chosen ones, so DetachChosenNodes and ReattachChosenNodes need the numbers it leaves. The two
 * growable arrays route Append through SetSize, which alone changes their capacity. The bit array
 * keeps a running count of set bits beside its bytes, and its rank and select methods depend on
 * that count being exact.
 */
#include "engine/core/base/containers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/system.h"

namespace vel {

namespace {

// A chosen condition number: 0 to 255 name a condition, anything else none.
bool IsChosen(int32_t position, int32_t number) {
  // Only the first 256 positions can be chosen: a condition at position 300 is never matched, even
  // when number is 300.
  return number >= 0 && number <= 255 && number == position;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Scan search conditions

void TVelScanSearchCondition::FreeKey() {
  // A borrowed key is only forgotten, while an owned one goes back to the memory manager. Either
  // way key ends null, so a second call does nothing.
  if (key && !key_not_owned) MemoryManager().FreeAndNillMem(key);
  key = nullptr;
}

void TVelScanSearchCondition::Assign(const TVelScanSearchCondition& other) {
  // Without this test, assigning a condition to itself would free the key it is about to copy.
  if (&other == this) return;
  kind = other.kind;
  // Must run while key_not_owned still describes the old key; line order matters because the flag
  // is cleared below for the new, owned block. It also leaves key null should the allocation
  // raise.
  FreeKey();
  if (other.key) {
    key = MemoryManager().AllocMem(other.key_size);
    std::memcpy(key, other.key, other.key_size);
  }
  key_not_owned = 0;
  key_size = other.key_size;
  key_field_count = other.key_field_count;
  index_id = other.index_id;
  expression = other.expression;
  derived = other.derived;
  owners = other.owners;
  nodes = other.nodes;
}

void TVelScanSearchConditionArray::Delete(int32_t position) {
  if (position < 0 || position >= Count())
    RaiseFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {position, Count()});
  if (!items_[position]) Raise(10414, "Nil pointer occured");
  items_.erase(items_.begin() + position);
}

void TVelScanSearchConditionArray::AddExprCondition(TVelScanConditionExpression* expression) {
  auto condition = std::make_unique<TVelScanSearchCondition>();
  condition->kind = sckExpression;
  condition->expression = expression;
  items_.push_back(std::move(condition));
}

// The array stores its own deep copy, key block included, so the caller stays free to release or
// reuse the condition it passed. The expression pointer is shared, not copied.
void TVelScanSearchConditionArray::AddCondition(const TVelScanSearchCondition& condition) {
  if (!condition.expression && condition.index_id == -1)
    RaiseFmt(10388, "Invalid scan condition - indexID = %d, count = %d",
             {condition.index_id, Count()});
  auto copy = std::make_unique<TVelScanSearchCondition>();
  copy->Assign(condition);
  items_.push_back(std::move(copy));
}

void TVelScanSearchConditionArray::ExtractConditions(const TVelScanIndexCatalog& index_defs,
                                                     int32_t session_id) {
  // The expressions append to this same array while the loop runs. Fixing the count first keeps
  // the loop to the conditions that were there at the start, and indexing rather than iterating
  // survives a reallocation of the vector.
  const int32_t given = Count();
  for (int32_t i = 0; i < given; ++i)
    if (items_[i]->expression)
      items_[i]->expression->ExtractScanConditions(index_defs, *this, session_id);
  std::vector<TVelScanConditionExpression*> expressions;
  for (const auto& item : items_)
    if (item->expression) expressions.push_back(item->expression);
  if (expressions.empty()) return;
  for (int32_t i = 0; i < Count(); ++i) {
    // Only key conditions can gain key fields; a condition whose index the catalog does not know
    // is left as it is.
    if (items_[i]->expression) continue;
    const TVelIndexDef* index_def = index_defs.FindByObjectID(items_[i]->index_id);
    if (index_def) ExtendCondition(i, *index_def, index_defs, expressions);
  }
}

void TVelScanSearchConditionArray::ExtendCondition(
    int32_t position, const TVelIndexDef& index_def, const TVelScanIndexCatalog& index_defs,
    const std::vector<TVelScanConditionExpression*>& expressions) {
  const int32_t columns = index_defs.ColumnCount(index_def);
  // A condition on a one-column index has no further column to take on.
  if (columns < 2) return;
  TVelScanSearchCondition& condition = *items_[position];
  // Each successful pass adds one key field, so an index of n columns needs at most n
  // passes; the bound keeps a misbehaving expression from looping for ever.
  for (int32_t pass = 0; pass < columns; ++pass) {
    bool extended = false;
    // Each pass starts again from the first expression, since one that had nothing to add before
    // may supply the column that follows the field just added. The first success ends the pass.
    for (auto* expression : expressions) {
      if (expression->ExtendScanCondition(condition, index_def)) {
        extended = true;
        break;
      }
    }
    if (!extended) break;
  }
}

// Drops derived conditions that were not chosen and keeps main and partner pointing at the same
// conditions as before. With main = 3, deleting position 1 moves that condition to position 2, so
// main becomes 2; a negative number is left untouched. After a deletion the scan starts over from
// the front.
void TVelScanSearchConditionArray::RemoveDerivedConditions(int32_t& main, int32_t& partner) {
  int32_t position = 0;
  while (position < Count() - 1) {
    if (IsChosen(position, main) || IsChosen(position, partner) || !items_[position]->derived) {
      ++position;
      continue;
    }
    Delete(position);
    if (main > position) --main;
    if (partner > position) --partner;
    position = 0;
  }
}

// Each expression gets both chosen numbers along with the whole array, so it can look up the
// conditions and take out its own nodes. ReattachChosenNodes undoes this and must be given the
// same numbers, with no deletion in between.
void TVelScanSearchConditionArray::DetachChosenNodes(int32_t main, int32_t partner) {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[i]->expression) items_[i]->expression->RemoveScanConditions(*this, main, partner);
}

void TVelScanSearchConditionArray::ReattachChosenNodes(int32_t main, int32_t partner) {
  const int32_t chosen[2] = {main, partner};
  for (int c = 0; c < 2; ++c) {
    const int32_t number = chosen[c];
    if (number < 0 || number > 255 || number >= Count()) continue;
    // When both numbers name one condition, its nodes go back once, not twice.
    if (c == 1 && partner == main) continue;
    const TVelScanSearchCondition& condition = *items_[number];
    // Owners and nodes are parallel lists, so only entries present in both and covered by the key
    // field count are used; a negative field count is treated as 0.
    const size_t fields = std::min({static_cast<size_t>(std::max(condition.key_field_count, 0)),
                                    condition.owners.size(), condition.nodes.size()});
    for (size_t i = 0; i < fields; ++i)
      if (condition.owners[i]) condition.owners[i]->AddCondition(condition.nodes[i]);
  }
}

// ---------------------------------------------------------------------------------------
// Integer array

TVelIntegerArray::TVelIntegerArray(int32_t initial_count, int32_t maximum_step,
                                   int32_t initial_step)
    : grow_step_(initial_step), shrink_step_(initial_step), maximum_step_(maximum_step) {
  SetSize(initial_count);
}

// Slots that come into range within the existing capacity are not cleared and may hold values from
// before a Delete or a smaller size. A size of 0 or less frees the storage but keeps the grow and
// shrink steps reached so far.
void TVelIntegerArray::SetSize(int32_t n) {
  if (n <= 0) {
    count_ = capacity_ = 0;
    std::vector<int32_t>().swap(items_);
    return;
  }
  if (n > capacity_) {
    // The step doubles before it is used. With the default steps, appending to an empty array
    // gives capacity 20, then 60, 140 and 240, where the step has reached its maximum of 100. A
    // request beyond the stepped size gets exactly n.
    grow_step_ = std::min(grow_step_ * 2, maximum_step_);
    const int64_t stepped = static_cast<int64_t>(capacity_) + grow_step_;
    capacity_ = stepped > n ? static_cast<int32_t>(stepped) : n;
    items_.resize(static_cast<size_t>(capacity_));
  } else if (n < count_ && capacity_ - n > shrink_step_) {
    // Each release doubles the slack tolerated next time, which damps repeated reallocation. From
    // capacity 60 with shrink step 10, size 45 releases storage and raises the step to 20; size 30
    // then leaves only 15 spare and keeps the capacity at 45.
    shrink_step_ = std::min(shrink_step_ * 2, maximum_step_);
    capacity_ = n;
    items_.resize(static_cast<size_t>(n));
    items_.shrink_to_fit();
  }
  count_ = n;
}

void TVelIntegerArray::Append(int32_t value) {
  SetSize(count_ + 1);
  items_[count_ - 1] = value;
}

// Closes the gap by moving later items down, so order is kept. A position outside the array is
// ignored, and the capacity does not change.
void TVelIntegerArray::Delete(int32_t position) {
  if (position < 0 || position >= count_) return;
  std::copy(items_.begin() + position + 1, items_.begin() + count_, items_.begin() + position);
  --count_;
}

bool TVelIntegerArray::Contains(int32_t value) const {
  // The search stops at the count, because spare slots can hold zeros or old values that would
  // match falsely.
  return std::find(items_.begin(), items_.begin() + count_, value) != items_.begin() + count_;
}

// ---------------------------------------------------------------------------------------
// Compressed-block headers

void TVelCompressedBlockHeader::Encode(uint8_t out[kStoredSize]) const {
  // The signed sizes pass through uint32_t so that a negative value is not sign-extended when
  // widened; Decode's casts restore it. The offsets must stay in step with Decode.
  PutLittleEndian(out, static_cast<uint32_t>(compressed_size), 4);
  PutLittleEndian(out + 4, static_cast<uint32_t>(uncompressed_size), 4);
  PutLittleEndian(out + 8, crc32, 4);
  PutLittleEndian(out + 12, static_cast<uint64_t>(distance), 8);
}

TVelCompressedBlockHeader TVelCompressedBlockHeader::Decode(const uint8_t in[kStoredSize]) {
  TVelCompressedBlockHeader h;
  h.compressed_size = static_cast<int32_t>(GetLittleEndian(in, 4));
  h.uncompressed_size = static_cast<int32_t>(GetLittleEndian(in + 4, 4));
  h.crc32 = static_cast<uint32_t>(GetLittleEndian(in + 8, 4));
  h.distance = static_cast<int64_t>(GetLittleEndian(in + 12, 8));
  return h;
}

// Follows the same stepped policy as the integer array but with 64-bit counts, and resizes both
// vectors together so that one index serves the header and its position. The first growth from
// empty gives capacity 20.
void TVelCompressedStreamBlockHeadersArray::SetSize(int64_t n) {
  if (n <= 0) {
    count_ = capacity_ = 0;
    std::vector<TVelCompressedBlockHeader>().swap(headers_);
    std::vector<int64_t>().swap(positions_);
    return;
  }
  if (n > capacity_) {
    grow_step_ = std::min(grow_step_ * 2, maximum_step_);
    capacity_ = capacity_ + grow_step_ > n ? capacity_ + grow_step_ : n;
    headers_.resize(static_cast<size_t>(capacity_));
    positions_.resize(static_cast<size_t>(capacity_));
  } else if (n < count_ && capacity_ - n > shrink_step_) {
    shrink_step_ = std::min(shrink_step_ * 2, maximum_step_);
    capacity_ = n;
    headers_.resize(static_cast<size_t>(n));
    positions_.resize(static_cast<size_t>(n));
  }
  count_ = n;
}

// Positions must be appended in ascending order, since FindBlock does a binary search over them.
void TVelCompressedStreamBlockHeadersArray::Append(const TVelCompressedBlockHeader& header,
                                                   int64_t position) {
  SetSize(count_ + 1);
  headers_[count_ - 1] = header;
  positions_[count_ - 1] = position;
}

int64_t TVelCompressedStreamBlockHeadersArray::FindBlock(int64_t position) const {
  // Without this early answer, a position before the first header would give index -1 below.
  if (count_ == 0 || position < positions_[0]) return 0;
  auto end = positions_.begin() + count_;
  // Finds the first header beyond position and steps back one. With headers at 0, 120 and 300,
  // position 120 or 299 gives 1 and 500 gives 2. The range ends at the count because spare slots
  // would break the ascending order.
  auto it = std::upper_bound(positions_.begin(), end, position);
  return (it - positions_.begin()) - 1;
}

// ---------------------------------------------------------------------------------------
// Bit array

TVelBitsArray::~TVelBitsArray() {
  if (bits_) {
    void* block = bits_;
    try {
      MemoryManager().FreeAndNillMem(block);
    } catch (...) {
      // A broken guard cannot be reported from a destructor; the manager counted it.
    }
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
  // Rounds up to whole bytes, so 10 bits take 2. The sum is done in 64 bits because n + 7 would
  // overflow for n near the int32 limit.
  const int64_t bytes = (static_cast<int64_t>(n) + 7) / 8;
  if (bits_) {
    void* block = bits_;
    MemoryManager().ReallocMemZeroed(block, bytes);
    bits_ = static_cast<uint8_t*>(block);
  } else {
    bits_ = static_cast<uint8_t*>(MemoryManager().AllocMem(bytes));
  }
  // Growing leaves set_count_ alone, which relies on the added bytes being zero. For an old count
  // of 10 the mask is 3, keeping bits 8 and 9 of the last byte and clearing the six above them.
  if (n > bit_count_) {
    // Bits of the old last byte beyond the old count (left by SetAll or by a stored form)
    // must not come into range as set bits the count does not know of.
    if (bit_count_ & 7)
      bits_[bit_count_ >> 3] &= static_cast<uint8_t>((1u << (bit_count_ & 7)) - 1);
    bit_count_ = n;
  } else {
    // The new count must be stored before recounting, as CountSetBits reads it to know where to
    // stop.
    bit_count_ = n;
    set_count_ = CountSetBits();
  }
}

bool TVelBitsArray::GetBit(int32_t n) const {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(10394, "Invalid bit no = %d, number of bits = %d", {n, bit_count_});
  return RawBit(n);
}

void TVelBitsArray::SetBit(int32_t n, bool value) {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(10395, "Invalid bit no = %d, number of bits = %d", {n, bit_count_});
  // Returning when the bit already has the value is what keeps set_count_ exact: below here, every
  // path is a real change.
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

// Counts whole bytes at once and the remaining bits singly, so stray bits past the count are left
// out. For 20 bits, bytes 0 and 1 are counted whole and bits 16 to 19 one by one.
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

// A linear search from bit 0; position is left unchanged when no bit has the value.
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
  // The bit at position itself is not tested: going forward from 5 starts at 6, and going backward
  // from 0 finds nothing. With from_end, position is ignored on entry and the search starts at bit
  // 0 or at the last bit. Only set bits are looked for.
  int32_t n = from_end ? (forward ? 0 : bit_count_ - 1) : (forward ? position + 1 : position - 1);
  const int32_t step = forward ? 1 : -1;
  for (; n >= 0 && n < bit_count_; n += step) {
    if (RawBit(n)) {
      position = n;
      return true;
    }
  }
  return false;
}

// Select: k counts from 0, so k = 0 gives the lowest set bit. It skips whole bytes by their
// set-bit counts and then walks the byte that holds the answer. With bits 1, 4 and 9 of 12 set and
// k = 2, byte 0 accounts for two and the walk through byte 1 returns 9.
int32_t TVelBitsArray::FindNthSetBit(int32_t k) const {
  if (k < 0 || k >= set_count_)
    RaiseFmt(10428, "Invalid bit no = %d, number of bits = %d", {k, set_count_});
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
  RaiseFmt(10428, "Invalid bit no = %d, number of bits = %d", {k, set_count_});
}

// Rank: the number of set bits at or below n, minus one, which makes it the inverse of
// FindNthSetBit for a set bit. With bits 1, 4 and 9 of 12 set, n = 9 gives 2. An unset n gives the
// rank of the nearest set bit below it, here 1 for n = 5, or -1 when there is none.
int32_t TVelBitsArray::GetSetBitRank(int32_t n) const {
  if (n < 0 || n >= bit_count_)
    RaiseFmt(10429, "Invalid bit no = %d, number of bits = %d", {n, bit_count_});
  if (set_count_ == bit_count_) return n;
  int32_t rank = -1;
  for (int32_t i = 0; i < (n >> 3); ++i) rank += std::popcount(bits_[i]);
  // Keeps bits 0 to n mod 8 of the last byte: for n = 9 the shift is 6 and the mask 3.
  const uint8_t upto = static_cast<uint8_t>(0xFFu >> (7 - (n & 7)));
  return rank + std::popcount(static_cast<uint8_t>(bits_[n >> 3] & upto));
}

void TVelBitsArray::SaveToStream(TVelStream& stream) const {
  WriteStreamChecked(&bit_count_, 4, stream, 10398);
  WriteStreamChecked(&set_count_, 4, stream, 10427);
  if (bit_count_ > 0) {
    if (!bits_) Raise(10399, "Nil pointer occured");
    WriteStreamChecked(bits_, (bit_count_ + 7) / 8, stream, 10400);
  }
}

void TVelBitsArray::LoadFromStream(TVelStream& stream) {
  int32_t bit_count = 0, stored_set_count = 0;
  ReadStreamChecked(&bit_count, 4, stream, 10401);
  ReadStreamChecked(&stored_set_count, 4, stream, 10426);
  if (bit_count < 0)
    RaiseFmt(10401, "Invalid bit no = %d, number of bits = %d", {bit_count, bit_count});
  const int32_t bytes = static_cast<int32_t>((static_cast<int64_t>(bit_count) + 7) / 8);
  // A damaged count must not make us allocate far more than the stream can fill.
  const int64_t left = stream.GetSize() - stream.Position();
  // The check comes before the array is touched, so a rejected count leaves the old contents in
  // place.
  if (bytes > left)
    RaiseFmt(10402,
             "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes "
             "Read = %d",
             {stream.Position(), stream.GetSize(), bytes, left < 0 ? 0 : left});
  // Emptying first makes the next call take a fresh block instead of carrying old bits over into
  // the new array.
  SetSize(0);
  SetSize(bit_count);
  if (bit_count > 0) ReadStreamChecked(bits_, bytes, stream, 10402);
  // The count is taken from the bytes, never from the stored figure, which a damaged or
  // older file may have wrong.
  set_count_ = CountSetBits();
}

// ---------------------------------------------------------------------------------------
// Byte-array bits and names

bool GetBit(int32_t bit, const void* bytes) {
  // There is no bounds check, as a plain array carries no length: the caller must keep bit
  // non-negative and inside the buffer. Bit 10 is bit 2 of byte 1.
  return (static_cast<const uint8_t*>(bytes)[bit >> 3] >> (bit & 7)) & 1;
}

void SetBit(bool value, int32_t bit, void* bytes) {
  uint8_t& b = static_cast<uint8_t*>(bytes)[bit >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  b = value ? (b | mask) : (b & static_cast<uint8_t>(~mask));
}

std::string MakeUniqueName(const std::string& prefix,
                           const std::function<bool(const std::string&)>& is_used) {
  constexpr int32_t kNames = 1000000;
  constexpr int kRandomDraws = 1000;
  auto name_of = [&](int32_t number) { return prefix + std::to_string(number); };
  for (int draw = 0; draw < kRandomDraws; ++draw) {
    std::string name = name_of(platform::RandomBelow(2147483647) % kNames);
    // Without is_used the first draw is returned at once, so the later loop, which calls is_used
    // unconditionally, is reached only when one was given.
    if (!is_used || !is_used(name)) return name;
  }
  // Nearly every name is taken: try each number once, from a random start.
  const int32_t start = platform::RandomBelow(kNames);
  // The remainder wraps past the last number back to 0, so each of the 1,000,000 numbers is tried
  // exactly once whatever the start.
  for (int32_t i = 0; i < kNames; ++i) {
    std::string name = name_of((start + i) % kNames);
    if (!is_used(name)) return name;
  }
  RaiseFmt(10000, "Cannot make a unique name. Prefix = %s", {prefix});
}

}  // namespace vel
