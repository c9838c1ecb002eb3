#pragma once
// Key references: how the fixed-size keys of a B-tree are built and compared.
//
// Index key layout (the bytes stored in index pages): the columns one after another in
// index order, each at its key offset:
//   null flag  1 byte   1 when the field is null, else 0
//   value      the field's value. A column whose MaxKeyLength is below the field's
//              MemorySize is truncated: the first MaxKeyLength bytes of the value, then 2
//              zero bytes (column size MaxKeyLength + 3); else the whole value (column size
//              MemorySize + 1). A null column's value bytes are zero and never read.
// Text columns are cut with the Thai collation's key prefix, never by a plain byte copy: a
// cut that separates a leading vowel from its consonant must not reorder keys. A cut key
// therefore never orders differently from the whole texts; where two cut keys compare
// equal, the records decide (the record-ID tie-break of CompareKeys with resolve set).
//
// Full keys (memory only) hold every column whole: null flag and MemorySize bytes.
//
// Key buffers come zero-filled from the memory manager (AllocKey / AllocFullKey / FreeKey).
#include <cstdint>
#include <vector>

#include "engine/core/pages/record_id.h"

namespace vel {

class TVelIndexDef;
class TVelIndexedTable;

struct TVelKeyColumn {
  int32_t key_offset = 0;
  int32_t full_offset = 0;
  int32_t record_offset = 0;  // the field's MemoryOffset in a record buffer
  int32_t field_no = 0;       // position of the field, for its null bit
  int32_t key_size = 0;
  int32_t full_size = 0;
  int32_t truncation_bytes = 0;  // 2 for a truncated column, else 0
  uint8_t storage_type = 0;
  uint8_t descending = 0;
  uint8_t case_insensitive = 0;
};

// Orders record IDs as index leaves do: for size 6 the page as signed 32-bit, then the
// slot as unsigned 16-bit; any other size byte by byte, unsigned. -1, 0 or 1.
int32_t CompareKeyValues(const void* value1, const void* value2, int32_t size);

class TVelBTreeKeyRef {
 public:
  virtual ~TVelBTreeKeyRef() = default;

  // -1, 0 or 1 for key1 against key2 over the first ColumnCount columns. record_id2 is the
  // record of key2 (an entry's record in a search), record_id1 that of key1 (nullptr when
  // key1 was just built from a record buffer). With resolve, equal stored prefixes of a
  // truncated column are decided by reading the records; without, such a tie answers 0
  // at once (undecided), since the columns after it do not order the entries.
  virtual int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, const void* record_id2,
                              const void* record_id1, int32_t session_id, bool resolve) = 0;
  virtual int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) = 0;

  // Whether a key holds every column whole, so that equal stored keys are equal values.
  bool HasTruncatedColumns() const { return KeySize != FullKeySize; }

  int32_t KeySize = 0;
  int32_t FullKeySize = 0;
  uint16_t ValueSize = 0;
  int32_t ColumnCount = 0;
  std::vector<TVelKeyColumn> Columns;
};

// Keys of a table's records for one index definition.
class TVelRecordKeyRef : public TVelBTreeKeyRef {
 public:
  TVelRecordKeyRef() = default;

  // Builds the column descriptors. Raises 20044 without a table, 20045 when the table has
  // no field definitions, 20043 for a column naming no field.
  void SetIndexDef(const TVelIndexDef& index_def, TVelIndexedTable* table);

  // Writes every column (whatever ColumnCount is) and remembers the record buffer, which
  // CompareKeys reads when it has to resolve a comparison of key1 without its record ID.
  void BuildKey(const uint8_t* record, uint8_t* key);
  void BuildFullKey(const uint8_t* record, uint8_t* full_key) const;
  // Reads the record and builds its full key; 20170 when the record cannot be read.
  void ReadRecordKey(const TVelRecordID& record_id, uint8_t* full_key, int32_t session_id);

  uint8_t* AllocKey() const;
  uint8_t* AllocFullKey() const;
  static void FreeKey(uint8_t*& key);

  int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, const void* record_id2,
                      const void* record_id1, int32_t session_id, bool resolve) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;

  static int32_t CompareValues(const void* value1, const void* value2, int32_t size) {
    return CompareKeyValues(value1, value2, size);
  }
  int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  TVelIndexedTable* Table() const { return table_; }

 private:
  // Whether the stored value of a truncated column is shorter than its limit, so the key
  // holds the whole value and equal keys need no record to decide.
  static bool IsShorterThanLimit(const TVelKeyColumn& column, const uint8_t* value);
  int32_t ResolveThroughRecords(const void* record_id2, const void* record_id1, int32_t session_id);

  const uint8_t* last_record_ = nullptr;
  TVelIndexedTable* table_ = nullptr;
};

// Keys of the page indexes: one signed 32-bit page number; leaf values are 2 bytes.
class TVelPageKeyRef : public TVelBTreeKeyRef {
 public:
  TVelPageKeyRef();
  int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, const void* record_id2,
                      const void* record_id1, int32_t session_id, bool resolve) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
};

}  // namespace vel
