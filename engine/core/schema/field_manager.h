#pragma once
// TVelBaseFieldManager: a table's field list and what follows from it — the record
// layout, default values, auto-increment counters and the last value each session got,
// the conversion between the in-memory record buffer and the stored record, and the
// comparison of two record buffers. Every kind of table uses this one class.
//
// Auto-increment fields are those of the SQL types 12 to 19; their storage types are
// integers of 1, 2, 4 or 8 bytes. A counter holds the last value handed out or stored.
// Next value: counter + Increment (an Increment of 0 steps by 1). The value passes its
// limit when it is above MaxValue (unless MaxValue is 0) or outside what the field's
// storage type can hold; it then restarts at MinValue when Cycled is set, else raises
// 20160 "Autoinc max value exceeded for field '%s'" and keeps failing. A value is never
// wrapped into the type, where it could repeat keys that exist.
//
// Counter block (in the table's most-updated internal file, at the position its caller
// gives): int32 count N, then N int64 counters in field order, little-endian.
//
// The manager takes no lock; its table's database object serialises the callers.
#include <cstdint>
#include <vector>

#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/session_named_objects.h"
#include "engine/core/schema/table_context.h"

namespace vel {

class TVelBaseFieldManager {
 public:
  // table is borrowed and may be nullptr (the manager never needs it for its own work).
  explicit TVelBaseFieldManager(TVelTableContext* table) : TableData(table) {}
  virtual ~TVelBaseFieldManager() = default;
  TVelBaseFieldManager(const TVelBaseFieldManager&) = delete;
  TVelBaseFieldManager& operator=(const TVelBaseFieldManager&) = delete;

  // Next value of field i's counter. Raises 30402 when i is not a field, 30403 when it
  // has no counter, 20160 past the limit.
  virtual int64_t GetNextAutoincValue(int32_t field_index);
  // Writes every field's default (converted to the field's type and cut to its size)
  // into a new record buffer and clears its null bit. BLOB fields take no default.
  virtual void ApplyDefaultValues(TVelSessionNamedObjects& session, uint8_t* buffer);
  // For a record to insert: each null auto-increment field gets its next value; a value
  // the record already holds moves the counter up to it.
  virtual void FillAutoincFields(TVelSessionNamedObjects& session, uint8_t* buffer);
  // GetNextAutoincValue, remembered in the session as its last value for the field.
  virtual int64_t GetNextSequenceValue(TVelSessionNamedObjects& session, int32_t field_index);
  // The last value the session was given or stored for field i; raises 30012 when none.
  virtual int64_t GetLastSequenceValue(TVelSessionNamedObjects& session, int32_t field_index);

  // The field list's stream form; loading also computes offsets and restarts counters.
  void LoadFromStream(TVelStream& stream);
  void SaveToStream(TVelStream& stream) const;
  // Reads the counter block at position in buffer (buffer_size bytes) and moves position
  // past it. A count that does not fit the bytes left raises 30417.
  void LoadCounters(const uint8_t* buffer, int32_t buffer_size, int32_t& position);
  // Writes the counter block at position and moves position past it; raises 30418 when
  // it does not fit buffer_size.
  void SaveCounters(uint8_t* buffer, int32_t buffer_size, int32_t& position) const;
  // Bytes SaveCounters writes.
  int32_t GetCountersSize() const;

  void CalcOffsets() { FieldDefs.CalcOffsets(); }
  // One counter per field: InitialValue for auto-increment fields, 0 for the others.
  void InitAutoincCounters();
  // Moves field i's counter up to value when it is below; the session remembers value.
  void UpdateAutoincCounter(TVelSessionNamedObjects& session, int32_t field_index, int64_t value);

  // Stored record (GetRecordSize bytes) → record buffer (GetMemoryRecordSize bytes), and
  // back. A BLOB field's 6-byte reference sits in the first 6 bytes of its 10-byte slot;
  // the other 4 come out 0.
  void StoredRecordToBuffer(const uint8_t* stored, uint8_t* buffer) const;
  void BufferToStoredRecord(const uint8_t* buffer, uint8_t* stored) const;

  // Whether two record buffers hold the same record: the whole null bitmaps are equal and
  // every field that is not null has the same value — over its stored size, text up to
  // its terminator (bytes after it mean nothing). The cursor relies on this to see that
  // another workstation changed a record, so no difference in a value may go unseen.
  // Without BLOB references, the BLOB fields (their null bits too) are left out: whether
  // the row is the same apart from values stored elsewhere, which a write of a memo alone
  // changes.
  bool CompareRecordBuffers(const uint8_t* a, const uint8_t* b,
                            bool with_blob_references = true) const;
  // Whether the table has a BLOB field; the first one must have a block size above 0
  // (10421).
  bool HasBlobFields() const;

  TVelFieldDefs FieldDefs;
  TVelTableContext* TableData;
  std::vector<int64_t> AutoincCounters;
};

}  // namespace vel
