#pragma once
// The engine's small containers: the index position cache, the scan search conditions that
// expressions hand to table searches, a growable int32 array, the block-header array of
// compressed BLOB streams, a bit array with rank and select, bit access on plain byte
// arrays (the null bitmaps of record buffers) and unique names for temporary objects.
//
// The scan conditions and the position cache refer to types of higher layers (SQL
// expressions, schema index definitions, index key paths). This layer sees them only
// through the small interfaces declared below, which those layers implement:
//   - TVelScanConditionExpression: what a condition needs of its SQL expression;
//   - TVelScanIndexCatalog: how a condition finds the index definition it names;
//   - TVelIndexPositionCacheT: a template over the key path type.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_stream.h"

namespace vel {

class TVelExprNode;  // an SQL expression node; only its address passes through here
class TVelIndexDef;  // a schema index definition; only its address passes through here
class TVelScanSearchCondition;
class TVelScanSearchConditionArray;

// ---------------------------------------------------------------------------------------
// Position cache

// The B-tree index's memory of the last entry a cursor stood on; it is used only while the
// index ID, the record ID and the table's change counter all still match.
template <class KeyPath, class RecordID>
struct TVelIndexPositionCacheT {
  KeyPath key_path{};
  int32_t index_id = -1;  // -1: nothing cached
  RecordID record_id{};
  int32_t change_counter = -1;

  bool Matches(int32_t index, const RecordID& record, int32_t counter) const {
    return index_id != -1 && index_id == index && record_id == record && change_counter == counter;
  }
};

// ---------------------------------------------------------------------------------------
// Scan search conditions

// What the scan conditions call on an SQL expression (TVelExpression implements it).
class TVelScanIndexCatalog;
class TVelScanConditionExpression {
 public:
  virtual ~TVelScanConditionExpression() = default;
  // Appends the key conditions that comparisons inside this expression can serve.
  virtual void ExtractScanConditions(const TVelScanIndexCatalog& index_defs,
                                     TVelScanSearchConditionArray& conditions,
                                     int32_t session_id) = 0;
  // Adds one more key field to the condition from this expression; true when it did.
  virtual bool ExtendScanCondition(TVelScanSearchCondition& condition,
                                   const TVelIndexDef& index_def) = 0;
  // Takes the nodes of the chosen conditions out of this expression's tree.
  virtual void RemoveScanConditions(TVelScanSearchConditionArray& conditions, int32_t main,
                                    int32_t partner) = 0;
  // Puts a node taken out by RemoveScanConditions back into this expression.
  virtual void AddCondition(TVelExprNode* node) = 0;
};

// How the scan conditions see the table's index definitions.
class TVelScanIndexCatalog {
 public:
  virtual ~TVelScanIndexCatalog() = default;
  virtual const TVelIndexDef* FindByObjectID(int32_t object_id) const = 0;
  virtual int32_t ColumnCount(const TVelIndexDef& index_def) const = 0;
};

// Condition kinds: 0 an expression tested on each record, 1 to 5 the record's key compared
// with the condition's key (equal, less, greater, less or equal, greater or equal).
enum TVelScanConditionKind : uint8_t {
  sckExpression = 0,
  sckEqual = 1,
  sckLess = 2,
  sckGreater = 3,
  sckLessOrEqual = 4,
  sckGreaterOrEqual = 5
};

class TVelScanSearchCondition {
 public:
  // key_not_owned: the key buffer is borrowed and never freed here.
  explicit TVelScanSearchCondition(uint8_t key_not_owned = 0) : key_not_owned(key_not_owned) {}
  ~TVelScanSearchCondition() { FreeKey(); }
  TVelScanSearchCondition(const TVelScanSearchCondition&) = delete;
  TVelScanSearchCondition& operator=(const TVelScanSearchCondition&) = delete;

  void FreeKey();
  // Becomes a copy of other with a key block of its own.
  void Assign(const TVelScanSearchCondition& other);

  uint8_t key_not_owned;
  TVelScanConditionExpression* expression = nullptr;  // not owned
  uint8_t kind = sckExpression;
  void* key = nullptr;  // a record buffer (memory-manager block when owned)
  uint32_t key_size = 0;
  int32_t key_field_count = 0;
  int32_t index_id = -1;
  uint8_t derived = 0;
  // One entry per key field: the expression and the node each key value came from.
  std::vector<TVelScanConditionExpression*> owners;
  std::vector<TVelExprNode*> nodes;
};

class TVelScanSearchConditionArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVelScanSearchCondition& operator[](int32_t position) { return *items_[position]; }
  const TVelScanSearchCondition& operator[](int32_t position) const { return *items_[position]; }

  // Raises 10413 outside the array, 10414 for an empty slot.
  void Delete(int32_t position);
  void AddExprCondition(TVelScanConditionExpression* expression);
  // Appends a copy; raises 10388 for a condition with neither an expression nor an index.
  void AddCondition(const TVelScanSearchCondition& condition);
  void ExtractConditions(const TVelScanIndexCatalog& index_defs, int32_t session_id);
  void ExtendCondition(int32_t position, const TVelIndexDef& index_def,
                       const TVelScanIndexCatalog& index_defs,
                       const std::vector<TVelScanConditionExpression*>& expressions);
  void RemoveDerivedConditions(int32_t& main, int32_t& partner);
  void DetachChosenNodes(int32_t main, int32_t partner);
  void ReattachChosenNodes(int32_t main, int32_t partner);

 private:
  std::vector<std::unique_ptr<TVelScanSearchCondition>> items_;
};

// ---------------------------------------------------------------------------------------
// Integer array

// Invariant: count <= capacity == items_.size(). Growth doubles the grow step up to the
// maximum step; shrinking releases storage only when more than the shrink step is spare.
class TVelIntegerArray {
 public:
  TVelIntegerArray(int32_t initial_count = 0, int32_t maximum_step = 100,
                   int32_t initial_step = 10);

  void SetSize(int32_t n);
  void Append(int32_t value);
  void Delete(int32_t position);
  bool Contains(int32_t value) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t* Items() { return items_.data(); }
  int32_t& operator[](int32_t position) { return items_[position]; }
  int32_t operator[](int32_t position) const { return items_[position]; }

 private:
  std::vector<int32_t> items_;
  int32_t count_ = 0;
  int32_t grow_step_;
  int32_t shrink_step_;
  int32_t maximum_step_;
  int32_t capacity_ = 0;
};

// ---------------------------------------------------------------------------------------
// Compressed-block headers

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

// ---------------------------------------------------------------------------------------
// Bit array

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

// prefix followed by a pseudo-random decimal number below 1,000,000. With is_used given,
// a name it reports as taken is never returned: another number is drawn, and after many
// draws the numbers are tried in turn; raises 10000 when every number is taken.
std::string MakeUniqueName(const std::string& prefix,
                           const std::function<bool(const std::string&)>& is_used = nullptr);

}  // namespace vel
