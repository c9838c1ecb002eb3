/*
 * Turns record buffers into fixed-size B-tree keys and orders such keys. SetIndexDef lays out the
 * columns and has to run before a record key is built or compared. BuildKey then writes the stored
 * form and keeps a pointer to the record, and CompareKeys walks the columns until one decides.
 * When a cut column ties, the comparison moves to full keys built from the records themselves,
 * read through the borrowed table. Page indexes use a much simpler variant whose key is a single
 * number.
 */
#include "engine/core/index/key_ref.h"

#include <cstring>
#include <string>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/mem_block.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/indexed_table.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

constexpr int32_t kUserDefaultLocale = 1024;

// Copies the bytes instead of casting the pointer, because values in a key are not aligned: the
// null flag takes one byte, so the first column's value starts at offset 1.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Compares instead of subtracting, since a difference of two large values with opposite signs
// would overflow.
template <typename T>
int32_t Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// One column's values: -1, 0 or 1, nulls first, two nulls equal. Integers and 8-bit texts
// are the common keys and are compared here without the general conversion path (the
// collation is what the general path would call). value_size is the
// column's room in the key: a text is read up to its zero byte but never past it, also when a
// damaged page lost the zero.
int32_t CompareColumn(const TVelKeyColumn& column, const uint8_t* v1, bool null1, const uint8_t* v2,
                      bool null2, int32_t value_size) {
  if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
  const bool text = column.storage_type == stChar || column.storage_type == stString ||
                    column.storage_type == stWideChar || column.storage_type == stWideString;
  switch (column.storage_type) {
    case stInteger:
      return Order(Load<int32_t>(v1), Load<int32_t>(v2));
    case stLargeInt:
      return Order(Load<int64_t>(v1), Load<int64_t>(v2));
    case stSmallInt:
      return Order(Load<int16_t>(v1), Load<int16_t>(v2));
    case stWord:
      return Order(Load<uint16_t>(v1), Load<uint16_t>(v2));
    case stCardinal:
      return Order(Load<uint32_t>(v1), Load<uint32_t>(v2));
    case stDate:
    case stTime:
      return Order(Load<int32_t>(v1), Load<int32_t>(v2));
    case stChar:
    case stString:
      // The collation's result is reduced to its sign, so that callers get -1, 0 or 1 and can
      // negate it for a descending column.
      return Order(platform::text::ThaiCompareFields(reinterpret_cast<const char*>(v1),
                                                     reinterpret_cast<const char*>(v2),
                                                     static_cast<size_t>(value_size),
                                                     column.case_insensitive != 0),
                   0);
    default:
      // Wide texts and the remaining types take the general conversion. Only a text passes its
      // room in the key as a bound; other types pass -1.
      return CompareDataValuesAsInt(v1, column.storage_type, false, v2, column.storage_type, false,
                                    kUserDefaultLocale, column.case_insensitive != 0, -1,
                                    text ? value_size : -1, text ? value_size : -1);
  }
}

bool IsWideText(uint8_t storage_type) {
  return storage_type == stWideChar || storage_type == stWideString;
}
bool IsText(uint8_t storage_type) { return storage_type == stChar || storage_type == stString; }

// Two stored keys of a truncated text column that both fill the limit, by weights alone.
int32_t CompareCutTexts(const TVelKeyColumn& column, const uint8_t* v1, const uint8_t* v2) {
  // Gives back the column's MaxKeyLength: a limit of 20 was stored as key_size 23, and 23 - 1 - 2
  // = 20. The null flag and the two zero bytes take no part in the comparison.
  const auto limit = static_cast<size_t>(column.key_size - 1 - column.truncation_bytes);
  const bool ignore_case = column.case_insensitive != 0;
  if (IsText(column.storage_type)) {
    return platform::text::ThaiCompareCutKeys(
        std::string_view(reinterpret_cast<const char*>(v1), limit),
        std::string_view(reinterpret_cast<const char*>(v2), limit), ignore_case);
  }
  // Copied into strings of their own because the key bytes need not be aligned for char16_t. An
  // odd limit loses its last byte, as it does in BuildKey.
  std::u16string a(limit / 2, u'\0');
  std::u16string b(limit / 2, u'\0');
  std::memcpy(a.data(), v1, a.size() * 2);
  std::memcpy(b.data(), v2, b.size() * 2);
  return platform::text::ThaiCompareCutKeysWide(a, b, ignore_case);
}

}  // namespace

// For record IDs the page decides and the slot only breaks a tie, so page 5 slot 9 comes before
// page 6 slot 0.
int32_t CompareKeyValues(const void* value1, const void* value2, int32_t size) {
  if (size == TVelRecordID::kStoredSize) {
    const TVelRecordID a = TVelRecordID::Load(value1);
    const TVelRecordID b = TVelRecordID::Load(value2);
    if (a.page != b.page) return a.page < b.page ? -1 : 1;
    return Order(a.slot, b.slot);
  }
  const int r = std::memcmp(value1, value2, static_cast<size_t>(size));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// TVelRecordKeyRef

void TVelRecordKeyRef::SetIndexDef(const TVelIndexDef& index_def, TVelIndexedTable* table) {
  // The old layout is discarded before anything is checked. A call that raises therefore leaves
  // descriptors that are empty or half filled, and the object needs another successful call before
  // its keys mean anything.
  table_ = table;
  const int32_t count = index_def.GetColumnCount();
  Columns.assign(static_cast<size_t>(count), TVelKeyColumn{});
  ColumnCount = count;
  KeySize = 0;
  FullKeySize = 0;
  if (!table) Raise(kErrPointerIsNilSetIndexDef);
  const TVelFieldDefs* fields = table->GetIndexFieldDefs();
  if (!fields) Raise(kErrNoIndexDefForKeyRef);
  for (int32_t i = 0; i < count; ++i) {
    const TVelIndexColumn& def = index_def.GetColumn(i);
    const TVelFieldDef* field = fields->Find(def.FieldName);
    if (!field) RaiseFmt(kErrCannotFindIndexFieldSetIndexDef, {ProgramName(def.FieldName)});
    TVelKeyColumn& c = Columns[static_cast<size_t>(i)];
    // Both offsets are the sums of the sizes before this column. A whole 4-byte integer followed
    // by a 40-byte text limited to 20 gives key offsets 0 and 5, a KeySize of 5 + 23 = 28 and a
    // FullKeySize of 5 + 41 = 46.
    c.key_offset = KeySize;
    c.full_offset = FullKeySize;
    c.record_offset = field->MemoryOffset;
    c.field_no = fields->IndexOf(def.FieldName);
    // A limit equal to the field's size is not a cut: the column is then stored whole and ties in
    // it need no record.
    if (def.MaxKeyLength < field->MemorySize) {
      c.truncation_bytes = 2;
      c.key_size = def.MaxKeyLength + 3;
    } else {
      c.truncation_bytes = 0;
      c.key_size = field->MemorySize + 1;
    }
    c.full_size = field->MemorySize + 1;
    KeySize += c.key_size;
    FullKeySize += c.full_size;
    c.storage_type = field->StorageType;
    c.descending = def.Descending ? 1 : 0;
    c.case_insensitive = def.CaseInsensitive ? 1 : 0;
  }
}

// The record pointer is kept, not the record's bytes. The buffer must stay valid and unchanged for
// as long as CompareKeys may be called for this key without a record_id1.
void TVelRecordKeyRef::BuildKey(const uint8_t* record, uint8_t* key) {
  last_record_ = record;
  for (const TVelKeyColumn& c : Columns) {
    uint8_t* out = key + c.key_offset;
    const int32_t value_size = c.key_size - 1;
    // Cleared before the value is written, so that a null column, the rest of a short text and the
    // two bytes behind a cut value read as zero whatever the buffer held before.
    std::memset(out + 1, 0, static_cast<size_t>(value_size));
    if (IsFieldNull(record, c.field_no)) {
      out[0] = 1;
      continue;
    }
    out[0] = 0;
    const uint8_t* value = record + c.record_offset;
    const int32_t limit = value_size - c.truncation_bytes;
    if (c.truncation_bytes == 0) {
      std::memcpy(out + 1, value, static_cast<size_t>(value_size));
    } else if (IsText(c.storage_type)) {
      // Cut through the collation so the cut key orders as the whole text does.
      const auto* text = reinterpret_cast<const char*>(value);
      // The length is bounded by the field's size, as a text that fills its field may have no zero
      // byte within it.
      const std::string_view whole(text, strnlen(text, static_cast<size_t>(c.full_size - 1)));
      platform::text::ThaiCopyKeyPrefix(whole, static_cast<size_t>(limit),
                                        reinterpret_cast<char*>(out + 1));
    } else if (IsWideText(c.storage_type)) {
      const size_t max_chars = static_cast<size_t>(limit) / 2;
      // The record and key offsets need not be aligned for char16_t.
      std::u16string whole;
      const size_t field_chars = static_cast<size_t>(c.full_size - 1) / 2;
      for (size_t i = 0; i < field_chars; ++i) {
        char16_t ch;
        std::memcpy(&ch, value + 2 * i, 2);
        // Collects at most one character more than fits, for example 11 when max_chars is 10. That
        // is enough to tell a text that goes on past the limit from one that just fills it.
        if (ch == 0 || whole.size() > max_chars) break;
        whole.push_back(ch);
      }
      // Limits of up to 64 characters are cut on the stack; only longer ones need the heap.
      // Building a key happens often enough in an index that the short case should not allocate
      // for the cut.
      char16_t cut[64];
      std::u16string heap_cut;
      char16_t* dest = cut;
      if (max_chars > 64) {
        heap_cut.resize(max_chars);
        dest = heap_cut.data();
      }
      const size_t n = platform::text::ThaiCopyKeyPrefixWide(whole, max_chars, dest);
      // Only the n characters the collation kept are copied; the bytes after them stay zero from
      // the clearing above.
      std::memcpy(out + 1, dest, n * 2);
    } else {
      std::memcpy(out + 1, value, static_cast<size_t>(limit));
    }
  }
}

// Leaves last_record_ alone, unlike BuildKey. ResolveThroughRecords can therefore build full keys
// of other records without losing the one that key1 came from.
void TVelRecordKeyRef::BuildFullKey(const uint8_t* record, uint8_t* full_key) const {
  for (const TVelKeyColumn& c : Columns) {
    uint8_t* out = full_key + c.full_offset;
    if (IsFieldNull(record, c.field_no)) {
      out[0] = 1;
      std::memset(out + 1, 0, static_cast<size_t>(c.full_size - 1));
    } else {
      out[0] = 0;
      std::memcpy(out + 1, record + c.record_offset, static_cast<size_t>(c.full_size - 1));
    }
  }
}

// The record is read into a temporary buffer of the table's whole memory record size, because
// BuildFullKey picks fields by their offsets in a record. full_key must have room for FullKeySize
// bytes.
void TVelRecordKeyRef::ReadRecordKey(const TVelRecordID& record_id, uint8_t* full_key,
                                     int32_t session_id) {
  if (!table_ || !table_->GetIndexFieldDefs()) Raise(kErrCannotRetreiveRecordForReadRecordKey);
  const int32_t size = table_->GetIndexFieldDefs()->GetMemoryRecordSize();
  const TVelMemBlock buffer = TVelMemBlock::Get(size, true);
  TVelNavigationInfo info;
  info.Mode = grmCurrent;
  info.RecordID = record_id;
  info.Buffer = buffer.bytes();
  table_->GetIndexedRecord(session_id, info);
  if (info.Result != nrOK) Raise(kErrCannotRetreiveRecordForReadRecordKey);
  BuildFullKey(buffer.bytes(), full_key);
}

// The caller owns the block and gives it back through FreeKey. A layout without columns still asks
// for one byte, so the request is never for size 0.
uint8_t* TVelRecordKeyRef::AllocKey() const {
  return static_cast<uint8_t*>(MemoryManager().AllocMem(KeySize > 0 ? KeySize : 1));
}
uint8_t* TVelRecordKeyRef::AllocFullKey() const {
  return static_cast<uint8_t*>(MemoryManager().AllocMem(FullKeySize > 0 ? FullKeySize : 1));
}
// Takes the pointer by reference and clears it, so a second call with the same variable does
// nothing.
void TVelRecordKeyRef::FreeKey(uint8_t*& key) {
  if (!key) return;
  void* p = key;
  MemoryManager().FreeAndNillMem(p);
  key = nullptr;
}

// value points behind the null flag. With a limit of 20, a zero among the first 20 bytes proves
// the text ended inside the key; a text of exactly 20 bytes has none and is treated as possibly
// cut.
bool TVelRecordKeyRef::IsShorterThanLimit(const TVelKeyColumn& column, const uint8_t* value) {
  const int32_t limit = column.key_size - 1 - column.truncation_bytes;
  if (IsWideText(column.storage_type)) {
    // Steps by whole characters: a single zero byte may be one half of an ordinary character, so
    // both halves must be zero.
    for (int32_t i = 0; i + 1 < limit; i += 2) {
      if (value[i] == 0 && value[i + 1] == 0) return true;
    }
    return false;
  }
  if (IsText(column.storage_type)) {
    return std::memchr(value, 0, static_cast<size_t>(limit)) != nullptr;
  }
  return false;  // a cut byte array may hold zeros: only the records can tell
}

// The IDs come in the order key2, key1, but the result is that of key1 against key2: a holds
// key1's values and b holds key2's. Without record_id1, key1 must be the key BuildKey made last.
int32_t TVelRecordKeyRef::ResolveThroughRecords(const void* record_id2, const void* record_id1,
                                                int32_t session_id) {
  // Key buffers are memory-manager blocks (FreeKey frees them so): owned, they go on
  // every way out.
  const TVelMemBlock a(AllocFullKey());
  const TVelMemBlock b(AllocFullKey());
  if (record_id1) {
    ReadRecordKey(TVelRecordID::Load(record_id1), a.bytes(), session_id);
  } else {
    if (!last_record_) Raise(kErrCannotRetreiveRecordForReadRecordKey);
    BuildFullKey(last_record_, a.bytes());
  }
  ReadRecordKey(TVelRecordID::Load(record_id2), b.bytes(), session_id);
  return CompareFullKeys(a.bytes(), b.bytes());
}

// The first column that differs decides, in its own direction. If two texts are cut to the same
// abcd, the columns behind them are not consulted: either the records answer for the whole key or
// the result is 0.
int32_t TVelRecordKeyRef::CompareKeys(const uint8_t* key1, const uint8_t* key2,
                                      const void* record_id2, const void* record_id1,
                                      int32_t session_id, bool resolve) {
  for (int32_t i = 0; i < ColumnCount; ++i) {
    const TVelKeyColumn& c = Columns[static_cast<size_t>(i)];
    const uint8_t* p1 = key1 + c.key_offset;
    const uint8_t* p2 = key2 + c.key_offset;
    const bool null1 = p1[0] == 1;
    int32_t r = CompareColumn(c, p1 + 1, null1, p2 + 1, p2[0] == 1, c.key_size - 1);
    // When one of the texts is shorter than the limit it is stored whole, and the order already
    // found stands.
    if (r != 0 && c.truncation_bytes != 0 && !null1 && p2[0] != 1 &&
        (IsText(c.storage_type) || IsWideText(c.storage_type)) && !IsShorterThanLimit(c, p1 + 1) &&
        !IsShorterThanLimit(c, p2 + 1)) {
      // Both may be cut texts: their bytes must not break a tie of their weights, which
      // the parts cut off would decide.
      r = CompareCutTexts(c, p1 + 1, p2 + 1);
    }
    // Looking at key1's null flag is enough: r is 0 only when both values are null or neither is.
    if (r == 0 && c.truncation_bytes != 0 && !null1 && !IsShorterThanLimit(c, p1 + 1)) {
      // The stored prefixes are equal and may hide a difference: the whole records decide,
      // over all remaining columns at once. Without them the order is undecided here, and
      // later columns must not decide it: the entries were placed by the whole values.
      if (resolve && record_id2) return ResolveThroughRecords(record_id2, record_id1, session_id);
      return 0;
    }
    if (c.descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Walks the columns as CompareKeys does, but at the full offsets. Nothing is cut here, so a tie in
// one column properly passes the decision to the next.
int32_t TVelRecordKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  for (int32_t i = 0; i < ColumnCount; ++i) {
    const TVelKeyColumn& c = Columns[static_cast<size_t>(i)];
    const uint8_t* p1 = key1 + c.full_offset;
    const uint8_t* p2 = key2 + c.full_offset;
    int32_t r = CompareColumn(c, p1 + 1, p1[0] == 1, p2 + 1, p2[0] == 1, c.full_size - 1);
    if (c.descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// TVelPageKeyRef

TVelPageKeyRef::TVelPageKeyRef() {
  // Unlike a record key this one has no null flag: the number starts at byte 0 and takes 4 bytes,
  // and a leaf entry's 2-byte value follows it. Equal KeySize and FullKeySize say that no column
  // is truncated.
  TVelKeyColumn c;
  c.key_size = 4;
  c.full_size = 4;
  c.storage_type = stInteger;
  Columns.push_back(c);
  ColumnCount = 1;
  KeySize = 4;
  FullKeySize = 4;
  ValueSize = 2;
}

// The record IDs, the session and resolve are ignored, since the stored number is the whole key
// and equal numbers are a real match.
int32_t TVelPageKeyRef::CompareKeys(const uint8_t* key1, const uint8_t* key2, const void*,
                                    const void*, int32_t, bool) {
  return Order(Load<int32_t>(key1), Load<int32_t>(key2));
}

int32_t TVelPageKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  return Order(Load<int32_t>(key1), Load<int32_t>(key2));
}

}  // namespace vel
