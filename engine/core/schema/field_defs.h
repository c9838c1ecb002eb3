#pragma once
// Field definitions of a table, their list and the record layout the list computes.
//
// Record layout, the same for the in-memory record buffer and the stored record: the null
// bitmap of ceil(field count / 8) bytes (bit n, counted from the least significant bit of
// byte n / 8, set = field n is null), then every field in list order at its offset, with
// no gaps and no alignment. The in-memory buffer gives each field MemorySize bytes, the
// stored record StoredSize bytes; they differ only for BLOB fields (a 10-byte slot in
// memory whose first 6 bytes are the 6-byte BLOB reference that is stored).
//
// Stored form of one field (after the base part of meta_object_defs.h):
//   StorageType  byte     SQLType  byte     Size  int32
//   only for BLOB storage types (18, 19, 20):
//     BlobCompressionAlgorithm  byte   BlobCompressionMode  byte   BlobBlockSize  int32
//   Increment, InitialValue, MinValue, MaxValue  int64 each     Cycled  byte
//   DefaultValue  the typed value's stream form (type byte, null byte, [int32 size, data])
// Sizes and offsets are not stored; they follow from the types and sizes.
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/core/base/vel_variant.h"
#include "engine/core/schema/meta_object_defs.h"

namespace vel {

// The null bit of field n in a record buffer or stored record.
inline bool IsFieldNull(const uint8_t* record, int32_t field) {
  return (record[field >> 3] >> (field & 7)) & 1;
}
inline void SetFieldNull(uint8_t* record, int32_t field, bool is_null) {
  const auto mask = static_cast<uint8_t>(1u << (field & 7));
  if (is_null) {
    record[field >> 3] |= mask;
  } else {
    record[field >> 3] &= static_cast<uint8_t>(~mask);
  }
}
// Bytes of the null bitmap of a record of field_count fields.
constexpr int32_t NullBitmapSize(int32_t field_count) { return (field_count + 7) / 8; }

class TVelFieldDef : public TVelMetaObjectDef {
 public:
  static constexpr int32_t kStoredBlobSize = 6;
  static constexpr int32_t kDefaultBlobBlockSize = 102400;

  TVelFieldDef();

  void Assign(const TVelMetaObjectDef& source) override;
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;

  // Sets SQLType, the StorageType it maps to and Size, then CalcSizes. An SQL type with
  // no storage type raises 30007 "Unsupported data type '%s'".
  void SetDataType(uint8_t sql_type, int32_t size);
  // MemorySize and StoredSize from StorageType and Size. A storage type outside 1 to 24
  // raises 30050; a negative or oversized Size raises 30421.
  void CalcSizes();

  uint8_t StorageType = 0;
  uint8_t SQLType = 0;
  // Declared size: characters of text types, bytes of the two byte-array types.
  int32_t Size = 0;
  int32_t StoredSize = 0;
  int32_t MemorySize = 0;
  int32_t StoredOffset = 0;
  int32_t MemoryOffset = 0;
  // Position in the table's record, for cursors that project fields; neither stored nor
  // copied.
  int32_t FieldNo = 0;
  // Written into new records; null when there is none. Never nullptr.
  std::unique_ptr<TVelVariant> DefaultValue;
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = kDefaultBlobBlockSize;
  // The auto-increment counter (see field_manager.h).
  int64_t Increment = 1;
  int64_t InitialValue = 0;
  int64_t MinValue = 0;
  int64_t MaxValue = std::numeric_limits<int64_t>::max();  // 0 means no limit
  bool Cycled = false;
};

class TVelFieldDefs : public TVelMetaObjectDefs {
 public:
  TVelMetaObjectDef& InternalAddCreated() override { return AddFieldDef(); }
  // Loads every field (with its sizes); offsets follow with CalcOffsets.
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;
  // Offsets of every field in both layouts. Raises 30422 when a record would not fit an
  // int32 size.
  virtual void CalcOffsets();

  TVelFieldDef& AddFieldDef();
  TVelFieldDef& GetItem(int32_t position) const {
    return static_cast<TVelFieldDef&>(TVelMetaObjectDefs::GetItem(position));
  }
  TVelFieldDef* Find(std::string_view name) const {
    return static_cast<TVelFieldDef*>(TVelMetaObjectDefs::Find(name));
  }
  TVelFieldDef* FindByObjectID(int32_t object_id) const {
    return static_cast<TVelFieldDef*>(TVelMetaObjectDefs::FindByObjectID(object_id));
  }

  // Bitmap plus the fields' MemorySize / StoredSize.
  int32_t GetMemoryRecordSize() const;
  int32_t GetRecordSize() const;

 protected:
  const char* ClassName() const override { return "TVelFieldDefs"; }
};

}  // namespace vel
