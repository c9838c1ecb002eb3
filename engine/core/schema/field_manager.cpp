/*
 * Hands out auto-increment values, fills record buffers with defaults, and converts and compares
 * records, all driven by the definitions in FieldDefs. On an insert, FillAutoincFields sends null
 * fields through GetNextSequenceValue to GetNextAutoincValue, and values already present to
 * UpdateAutoincCounter. Whenever one of these paths moves a counter, the value is also kept in the
 * session, where GetLastSequenceValue looks it up. AutoincCounters is indexed by field position
 * and has to be filled by InitAutoincCounters or LoadCounters before a value is asked for. The
 * record copies and comparisons rely on the offsets and sizes in each definition, so CalcOffsets
 * has to come before them.
 */
#include "engine/core/schema/field_manager.h"

#include <cstring>
#include <limits>

#include "engine/core/base/coding.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"

namespace vel {
namespace {

// Both bounds are inclusive.
struct IntegerRange {
  int64_t low;
  int64_t high;
};

// The values an auto-increment field of the storage type can hold.
IntegerRange RangeOfStorageType(uint8_t storage_type) {
  switch (storage_type) {
    case stShortInt:
      return {INT8_MIN, INT8_MAX};
    case stSmallInt:
      return {INT16_MIN, INT16_MAX};
    case stInteger:
      return {INT32_MIN, INT32_MAX};
    case stByte:
      return {0, UINT8_MAX};
    case stWord:
      return {0, UINT16_MAX};
    case stCardinal:
      return {0, UINT32_MAX};
    default:
      // Here the type itself sets no bound, so only the overflow check on the addition and a
      // MaxValue other than 0 can stop the counter.
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

// Bytes of an integer value that a field holds: never more than an int64 has.
int32_t IntegerBytes(const TVelFieldDef& field) {
  // The cap keeps the shifts by 8 * k in the two functions below under 64; a shift by 64 or more
  // is undefined for a 64-bit value.
  return field.MemorySize < 8 ? field.MemorySize : 8;
}

// The integer an auto-increment field holds: signed types sign-extended, unsigned ones
// zero-extended, little-endian.
int64_t ReadFieldInteger(const uint8_t* data, const TVelFieldDef& field) {
  const int32_t bytes = IntegerBytes(field);
  uint64_t bits = 0;
  // Byte k lands at bit 8 * k, so the bytes 34 12 give 0x1234 whatever the byte order of the host.
  for (int32_t k = 0; k < bytes; ++k) bits |= static_cast<uint64_t>(data[k]) << (8 * k);
  // The signed types are taken as one unbroken run of enumerators; a type placed between these two
  // would be read as signed.
  const bool is_signed = field.StorageType >= stShortInt && field.StorageType <= stLargeInt;
  // A one-byte FE has bit 7 set, so the bits from 8 up are filled and the result is -2. The tests
  // on bytes come first because 0 would make the shift count negative, and 8 would make the fill
  // shift by 64.
  if (is_signed && bytes > 0 && bytes < 8 && (bits >> (8 * bytes - 1)) & 1) {
    bits |= ~uint64_t{0} << (8 * bytes);
  }
  return static_cast<int64_t>(bits);
}

void WriteFieldInteger(uint8_t* data, const TVelFieldDef& field, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  // Only the low bytes are kept: 300 in a one-byte field would become 44. The caller has to bring
  // a value that fits, which GetNextAutoincValue ensures with its range check.
  for (int32_t k = 0; k < IntegerBytes(field); ++k) data[k] = static_cast<uint8_t>(bits >> (8 * k));
}

// Copies a value of the field's storage type into the field's slot, cut so that it never
// runs past the slot and text keeps its terminator inside it.
void CopyIntoField(uint8_t* slot, const TVelFieldDef& field, const uint8_t* data, int32_t size) {
  // Text is cut at its first zero byte or at size, whichever comes first, so the source needs no
  // terminator. The slot needs at least 1 byte, or 2 for wide text, to hold its own.
  if (field.StorageType == stChar || field.StorageType == stString) {
    int32_t length = 0;
    while (length < size && data[length] != 0) ++length;
    // An 11-byte slot takes at most 10 characters. Bytes after the terminator keep their old
    // content, which CompareRecordBuffers never looks at.
    if (length > field.MemorySize - 1) length = field.MemorySize - 1;
    std::memcpy(slot, data, length);
    slot[length] = 0;
  } else if (IsWideStringDataType(field.StorageType)) {
    int32_t length = 0;
    // length counts two-byte units. Both bytes must be zero to end the text, since a unit such as
    // 41 00 contains one zero byte; an odd last byte of the source is ignored.
    while (2 * length + 1 < size && (data[2 * length] != 0 || data[2 * length + 1] != 0)) {
      ++length;
    }
    if (length > field.MemorySize / 2 - 1) length = field.MemorySize / 2 - 1;
    std::memcpy(slot, data, 2 * length);
    slot[2 * length] = 0;
    slot[2 * length + 1] = 0;
  } else {
    // A value shorter than the slot leaves the rest of the slot as it was.
    std::memcpy(slot, data, size < field.MemorySize ? size : field.MemorySize);
  }
}

// Owns a memory-manager block for one scope.
class ScopedBlock {
 public:
  ScopedBlock() = default;
  ~ScopedBlock() {
    // Runs on every way out of the scope, so the block is also freed when an exception passes
    // through.
    if (data != nullptr) MemoryManager().FreeAndNillMem(data);
  }
  // A copy would make two owners free the same block.
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  void* data = nullptr;
  int32_t size = 0;
};

// These helpers check no bounds; LoadCounters and SaveCounters test the room for the block before
// using them.
void WriteInt32At(uint8_t* p, int32_t value) { EncodeLE(p, value); }
void WriteInt64At(uint8_t* p, int64_t value) { EncodeLE(p, value); }
int32_t ReadInt32At(const uint8_t* p) { return DecodeLE<int32_t>(p); }
int64_t ReadInt64At(const uint8_t* p) { return DecodeLE<int64_t>(p); }

}  // namespace

// Works out the candidate in next and stores it in the counter once the limits are checked. For an
// stByte field with no MaxValue, Increment 1 and a counter of 254, the first call gives 255. The
// second computes 256, above range.high, and gives MinValue when Cycled is set, otherwise it
// raises.
int64_t TVelBaseFieldManager::GetNextAutoincValue(int32_t field_index) {
  if (field_index < 0 || field_index >= FieldDefs.GetCount()) {
    RaiseFmt(kErrFieldNotFoundGetNextAutoincValue, {field_index});
  }
  // The counters can be fewer than the fields, because LoadCounters sizes the vector from the
  // block it reads and not from FieldDefs.
  if (field_index >= static_cast<int32_t>(AutoincCounters.size())) {
    RaiseFmt(kErrAutoincFieldNotFound, {field_index});
  }
  const TVelFieldDef& field = FieldDefs.GetItem(field_index);
  int64_t& counter = AutoincCounters[field_index];
  const int64_t step = field.Increment == 0 ? 1 : field.Increment;
  const IntegerRange range = RangeOfStorageType(field.StorageType);
  int64_t next = 0;
  // Plain signed addition that overflows is undefined, so the builtin reports it instead. next
  // then holds a wrapped sum, which is why overflow alone is enough to count as past the limit.
  const bool overflow = __builtin_add_overflow(counter, step, &next);
  const bool past_limit = overflow || next < range.low || next > range.high ||
                          (field.MaxValue != 0 && next > field.MaxValue);
  if (past_limit) {
    // A MinValue outside the storage type would lose its high bytes in WriteFieldInteger, so such
    // a field raises instead of restarting.
    const bool restart_fits = field.MinValue >= range.low && field.MinValue <= range.high;
    if (!field.Cycled || !restart_fits) {
      // The counter stays past the limit (or where it was, when the sum cannot be held),
      // so every later call fails the same way.
      if (!overflow && !field.Cycled) counter = next;
      RaiseFmt(kErrAutoincMaxValueExceeded, {ProgramName(field.Name)});
    }
    next = field.MinValue;
  }
  counter = next;
  return next;
}

// Touches only the fields that receive a value: a skipped field keeps the slot bytes and the null
// bit the caller put in the buffer.
void TVelBaseFieldManager::ApplyDefaultValues(TVelSessionNamedObjects& /*session*/,
                                              uint8_t* buffer) {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    // Dereferenced without a test, so each field needs a variant; a null variant stands for no
    // default.
    const TVelVariant& value = *field.DefaultValue;
    // A BLOB slot holds a reference to stored data; default bytes there would point at
    // pages that are not the field's.
    if (value.IsNull() || IsBlobDataType(field.StorageType)) continue;
    const auto* data = static_cast<const uint8_t*>(value.Data());
    int32_t size = value.Size();
    // Lives for one turn of the loop, so the converted bytes stay valid until CopyIntoField has
    // read them and are freed before the next field.
    ScopedBlock converted;
    if (value.DataType() != field.StorageType) {
      ConvertDataValue(data, size, value.DataType(), field.StorageType, converted.data,
                       converted.size);
      data = static_cast<const uint8_t*>(converted.data);
      size = converted.size;
    }
    CopyIntoField(buffer + field.MemoryOffset, field, data, size);
    // Cleared after the copy, so an exception during conversion leaves the null bit as it was.
    SetFieldNull(buffer, i, false);
  }
}

void TVelBaseFieldManager::FillAutoincFields(TVelSessionNamedObjects& session, uint8_t* buffer) {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    if (!IsAutoincSQLType(field.SQLType)) continue;
    uint8_t* slot = buffer + field.MemoryOffset;
    if (IsFieldNull(buffer, i)) {
      // The value is fetched before the slot is written, so when the counter is past its limit the
      // field is still null. Values that earlier fields took in this call are not given back.
      WriteFieldInteger(slot, field, GetNextSequenceValue(session, i));
      SetFieldNull(buffer, i, false);
    } else {
      // With a counter of 100, a stored 120 moves it to 120, and an Increment of 1 then gives 121;
      // a stored 50 changes nothing.
      UpdateAutoincCounter(session, i, ReadFieldInteger(slot, field));
    }
  }
}

int64_t TVelBaseFieldManager::GetNextSequenceValue(TVelSessionNamedObjects& session,
                                                   int32_t field_index) {
  const int64_t value = GetNextAutoincValue(field_index);
  // The key is the field's ObjectID, the same one GetLastSequenceValue searches by.
  // GetNextAutoincValue has already checked field_index, and when it raises, the session gets no
  // new value.
  session.AddNamedObject(std::make_unique<TVelSessionNamedObjectSequenceValue>(
      FieldDefs.GetItem(field_index).ObjectID, value));
  return value;
}

int64_t TVelBaseFieldManager::GetLastSequenceValue(TVelSessionNamedObjects& session,
                                                   int32_t field_index) {
  if (field_index < 0 || field_index >= FieldDefs.GetCount()) {
    RaiseFmt(kErrFieldNotFoundGetNextAutoincValue, {field_index});
  }
  const TVelFieldDef& field = FieldDefs.GetItem(field_index);
  // The cast yields null both when no object has this ID and when the one found is of another
  // class; both cases raise below.
  const auto* last = dynamic_cast<const TVelSessionNamedObjectSequenceValue*>(
      session.FindNamedObjectByID(field.ObjectID));
  if (last == nullptr) {
    RaiseFmt(kErrNoSequenceLastValueInSession, {ProgramName(field.Name)});
  }
  return last->Value;
}

void TVelBaseFieldManager::LoadFromStream(TVelStream& stream) {
  // Offsets and counters derive from the field list, so they wait until it is loaded. The counters
  // restart at InitialValue, so LoadCounters has to run after this call to bring saved values
  // back.
  FieldDefs.LoadFromStream(stream);
  CalcOffsets();
  InitAutoincCounters();
}

void TVelBaseFieldManager::SaveToStream(TVelStream& stream) const {
  // The counters are not part of this form; SaveCounters writes them separately.
  FieldDefs.SaveToStream(stream);
}

void TVelBaseFieldManager::LoadCounters(const uint8_t* buffer, int32_t buffer_size,
                                        int32_t& position) {
  const int64_t left = static_cast<int64_t>(buffer_size) - position;
  // Stays -1 when the four bytes of the count are not there, so a short block and a damaged count
  // end in the same error.
  int64_t count = -1;
  if (position >= 0 && left >= 4) count = ReadInt32At(buffer + position);
  // The count comes from a file another workstation wrote: it must describe bytes that
  // are there.
  if (count < 0 || count > (left - 4) / 8) {
    RaiseFmt(kErrInvalidAutoincCountersBlock, {count, left});
  }
  // With 28 bytes left, (28 - 4) / 8 admits up to 3 counters. position and AutoincCounters change
  // only from here on, so a refused block leaves both as they were.
  position += 4;
  AutoincCounters.assign(count, 0);
  for (int64_t k = 0; k < count; ++k) {
    AutoincCounters[k] = ReadInt64At(buffer + position);
    position += 8;
  }
}

void TVelBaseFieldManager::SaveCounters(uint8_t* buffer, int32_t buffer_size,
                                        int32_t& position) const {
  const int64_t left = static_cast<int64_t>(buffer_size) - position;
  // The room for the whole block is checked before the first byte, so a refused save writes
  // nothing and leaves position alone.
  if (position < 0 || left < GetCountersSize()) {
    RaiseFmt(kErrNoRoomForThe,
             {GetCountersSize(), left});
  }
  WriteInt32At(buffer + position, static_cast<int32_t>(AutoincCounters.size()));
  position += 4;
  for (int64_t counter : AutoincCounters) {
    WriteInt64At(buffer + position, counter);
    position += 8;
  }
}

int32_t TVelBaseFieldManager::GetCountersSize() const {
  // Three counters take 4 + 8 * 3 = 28 bytes.
  return 4 + 8 * static_cast<int32_t>(AutoincCounters.size());
}

void TVelBaseFieldManager::InitAutoincCounters() {
  // Every field gets an entry, auto-increment or not, so a field position serves directly as the
  // counter index.
  AutoincCounters.assign(FieldDefs.GetCount(), 0);
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    // InitialValue counts as already used: with 0 and an Increment of 1, the first value handed
    // out is 1.
    if (IsAutoincSQLType(field.SQLType)) AutoincCounters[i] = field.InitialValue;
  }
}

void TVelBaseFieldManager::UpdateAutoincCounter(TVelSessionNamedObjects& session,
                                                int32_t field_index, int64_t value) {
  // Both lengths are tested because, after LoadCounters, the counters and the field list can
  // differ in number.
  if (field_index < 0 || field_index >= static_cast<int32_t>(AutoincCounters.size()) ||
      field_index >= FieldDefs.GetCount()) {
    RaiseFmt(kErrAutoincFieldNotFound, {field_index});
  }
  int64_t& counter = AutoincCounters[field_index];
  // The counter never falls here, and an equal or lower value also leaves the session's last value
  // unchanged.
  if (counter >= value) return;
  counter = value;
  session.AddNamedObject(std::make_unique<TVelSessionNamedObjectSequenceValue>(
      FieldDefs.GetItem(field_index).ObjectID, value));
}

void TVelBaseFieldManager::StoredRecordToBuffer(const uint8_t* stored, uint8_t* buffer) const {
  // Every record read comes through here: one pass over the fields when they lie one after
  // the other behind the null bitmap (as CalcOffsets lays them out), each copied and its
  // memory-only tail zeroed, which leaves the bytes the general form below leaves.
  const int32_t count = FieldDefs.GetCount();
  const int32_t bitmap = NullBitmapSize(count);
  // Fields without a memory-only tail lying one after the other in both forms (no BLOB
  // field): the stored record is the buffer's bytes.
  size_t end = static_cast<size_t>(bitmap);
  bool straight = true;
  for (int32_t i = 0; i < count && straight; ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    // Each field must start where the one before it ended, at the same offset and size in both
    // forms. With a 1-byte bitmap and fields of 4 and 8 bytes, the offsets are 1 and 5, end
    // reaches 13, and one copy of 13 bytes is enough.
    straight = static_cast<size_t>(field.MemoryOffset) == end &&
               field.StoredOffset == field.MemoryOffset && field.StoredSize == field.MemorySize;
    end += static_cast<size_t>(field.MemorySize);
  }
  if (straight) {
    std::memcpy(buffer, stored, end);
    return;
  }
  std::memcpy(buffer, stored, static_cast<size_t>(bitmap));
  int64_t next = bitmap;
  bool laid_out = true;
  for (int32_t i = 0; i < count; ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    // next is where this field has to start. The size test also protects the memset below, whose
    // length would otherwise go negative and turn into a huge unsigned number.
    if (field.MemoryOffset != next || field.StoredSize > field.MemorySize) {
      laid_out = false;
      break;
    }
    std::memcpy(buffer + field.MemoryOffset, stored + field.StoredOffset, field.StoredSize);
    // The buffer may still hold bytes of an earlier record, so the tail is cleared explicitly.
    std::memset(buffer + field.MemoryOffset + field.StoredSize, 0,
                static_cast<size_t>(field.MemorySize - field.StoredSize));
    next += field.MemorySize;
  }
  if (laid_out) return;
  // The pass above may have stopped partway with some fields written. The stored record was only
  // read, so clearing the buffer and copying all fields again loses nothing.
  std::memset(buffer, 0, FieldDefs.GetMemoryRecordSize());
  std::memcpy(buffer, stored, static_cast<size_t>(bitmap));
  for (int32_t i = 0; i < count; ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    std::memcpy(buffer + field.MemoryOffset, stored + field.StoredOffset, field.StoredSize);
  }
}

void TVelBaseFieldManager::BufferToStoredRecord(const uint8_t* buffer, uint8_t* stored) const {
  // Bytes that no field covers are stored as 0 instead of whatever the memory held.
  std::memset(stored, 0, FieldDefs.GetRecordSize());
  std::memcpy(stored, buffer, NullBitmapSize(FieldDefs.GetCount()));
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    // StoredSize bounds the copy, which drops the memory-only tail of a slot.
    std::memcpy(stored + field.StoredOffset, buffer + field.MemoryOffset, field.StoredSize);
  }
}

bool TVelBaseFieldManager::CompareRecordBuffers(const uint8_t* a, const uint8_t* b,
                                                bool with_blob_references) const {
  // Once the bitmaps are known to be equal, the loop can take a field's null state from a alone.
  if (with_blob_references && std::memcmp(a, b, NullBitmapSize(FieldDefs.GetCount())) != 0) {
    return false;
  }
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    if (!with_blob_references) {
      if (IsBlobDataType(field.StorageType)) continue;
      // The bitmap was not compared as a whole in this mode, so null bits are compared one field
      // at a time, after BLOB fields have been passed over.
      if (IsFieldNull(a, i) != IsFieldNull(b, i)) return false;
    }
    if (IsFieldNull(a, i)) continue;  // null in both: its bytes mean nothing
    const uint8_t* x = a + field.MemoryOffset;
    const uint8_t* y = b + field.MemoryOffset;
    const int32_t size = field.StoredSize;
    if (field.StorageType == stChar || field.StorageType == stString) {
      for (int32_t k = 0; k < size; ++k) {
        if (x[k] != y[k]) return false;
        // Both texts ended at the same place, so leftovers do not count: the bytes 61 00 78 and 61
        // 00 79 are equal.
        if (x[k] == 0) break;
      }
    } else if (IsWideStringDataType(field.StorageType)) {
      // Goes by two-byte units, and k + 1 < size keeps the second byte of a unit inside the field.
      for (int32_t k = 0; k + 1 < size; k += 2) {
        if (x[k] != y[k] || x[k + 1] != y[k + 1]) return false;
        if (x[k] == 0 && x[k + 1] == 0) break;
      }
    } else if (std::memcmp(x, y, size) != 0) {
      return false;
    }
  }
  return true;
}

bool TVelBaseFieldManager::HasBlobFields() const {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TVelFieldDef& field = FieldDefs.GetItem(i);
    if (!IsBlobDataType(field.StorageType)) continue;
    if (field.BlobBlockSize <= 0) {
      RaiseFmt(kErrBLOBBlockSizeShould, {ProgramName(field.Name)});
    }
    return true;
  }
  return false;
}

}  // namespace vel
