/*
 * Keeps the tables and sessions of one database object in memory, keeps a process-wide list of
 * such objects, and converts field values between record buffers and the callers' wider types. The
 * database owns its tables through unique_ptr, while sessions and listed databases are plain
 * pointers owned elsewhere. Both registries use recursive mutexes, so a method can call another on
 * the same thread with the lock held. Commit and rollback go to the page manager when there is
 * one. The field functions take no lock and work only on the buffers and layout they are given.
 */
#include "engine/core/pages/database_data.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

void TVelDatabaseData::Commit(int32_t session_id, bool /*flush*/) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (page_manager_) page_manager_->CommitSession(session_id);
}

// Pages are rolled back before the tables are told, and the lock spans both, so no other thread
// using this object gets in between.
void TVelDatabaseData::Rollback(int32_t session_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (page_manager_) page_manager_->RollbackSession(session_id);
  for (const auto& table : tables_) table->RollbackTable(session_id);
}

// The tables go first, while this object is still listed and its members are alive for their
// destructors to use.
TVelDatabaseData::~TVelDatabaseData() {
  FreeAllTableData();
  DatabaseDataList().Remove(this);
}

void TVelDatabaseData::FreeAllTableData() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Starts again from the front each time instead of holding an iterator, so a table destructor
  // that changes the list cannot invalidate one.
  while (!tables_.empty()) {
    std::unique_ptr<TVelDatabaseTable> first = std::move(tables_.front());
    tables_.erase(tables_.begin());
    first.reset();
  }
}

// Connecting the same session twice leaves one entry; its id is reset to 0 either way.
void TVelDatabaseData::ConnectSession(TVelDatabaseSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (std::find(sessions_.begin(), sessions_.end(), session) == sessions_.end()) {
    sessions_.push_back(session);
  }
  session->session_id = 0;
}

void TVelDatabaseData::DisconnectSession(TVelDatabaseSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it != sessions_.end()) sessions_.erase(it);
}

// Frees nothing itself; it only answers whether the session list is empty.
bool TVelDatabaseData::FreeIfNoSessions() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sessions_.empty();
}

// Appends to names without clearing what the caller already has there.
void TVelDatabaseData::GetTablesList(std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& table : tables_) {
    if (table) names.push_back(table->TableName());
  }
}

// The list keeps ownership, and the lock is gone on return, so the pointer is good only until the
// table is removed or freed.
TVelDatabaseTable* TVelDatabaseData::FindTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& table : tables_) {
    if (table && SameObjectName(table->TableName(), table_name)) return table.get();
  }
  return nullptr;
}

// Holding the lock over both the search and the creation keeps two threads from both missing the
// name and creating the table twice.
TVelDatabaseTable* TVelDatabaseData::GetTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (TVelDatabaseTable* table = FindTableData(table_name)) return table;
  return CreateTableData(table_name);
}

bool TVelDatabaseData::TableExists(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<std::string> names;
  GetTablesList(names);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& listed) { return SameObjectName(listed, name); });
}

void TVelDatabaseData::AddTableData(std::unique_ptr<TVelDatabaseTable> table) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  tables_.push_back(std::move(table));
}

// Gives up ownership without destroying the table: erasing an entry that still owned it would
// delete it here. A table not in the list is ignored.
void TVelDatabaseData::RemoveTableData(const TVelDatabaseTable* table) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (it->get() == table) {
      (void)it->release();
      tables_.erase(it);
      return;
    }
  }
}

void TVelDatabaseData::GiveBackRunReadLocks() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& table : tables_) table->GiveBackRunReadLocks();
}

bool TVelDatabaseData::FreeTableData(const TVelDatabaseTable* table) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (it->get() == table) {
      // Out of the list before it is destroyed: its destructor looks for itself there.
      std::unique_ptr<TVelDatabaseTable> owned = std::move(*it);
      tables_.erase(it);
      owned.reset();
      return true;
    }
  }
  return false;
}

// Folds only ASCII letters, independent of locale: "Orders" equals "ORDERS", while bytes outside
// a-z must match exactly.
bool SameObjectName(const std::string& a, const std::string& b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

void TVelDatabaseDataList::Add(TVelDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) {
    databases_.push_back(database);
  }
}

void TVelDatabaseDataList::Remove(const TVelDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = std::find(databases_.begin(), databases_.end(), database);
  if (it != databases_.end()) databases_.erase(it);
}

// Compares addresses without dereferencing, so it can be asked about an object that may already be
// gone.
bool TVelDatabaseDataList::Contains(const TVelDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return std::find(databases_.begin(), databases_.end(), database) != databases_.end();
}

// The test runs under the list lock and must not add or remove databases, as that would disturb
// the loop.
TVelDatabaseData* TVelDatabaseDataList::Find(
    const std::function<bool(const TVelDatabaseData&)>& test) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (TVelDatabaseData* database : databases_)
    if (test(*database)) return database;
  return nullptr;
}

int32_t TVelDatabaseDataList::Count() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int32_t>(databases_.size());
}

TVelDatabaseDataList& DatabaseDataList() {
  // Never destroyed: database objects freed during static destruction still leave it.
  static TVelDatabaseDataList* list = new TVelDatabaseDataList();
  return *list;
}

namespace {

// The record starts with a bitmap, one bit per field from the lowest bit up, set for null: field
// 10 is bit 2 of byte 1.
bool IsNull(const uint8_t* record, int32_t field_no) {
  return (record[field_no / 8] >> (field_no % 8)) & 1;
}

void SetNull(uint8_t* record, int32_t field_no, bool null) {
  uint8_t mask = static_cast<uint8_t>(1 << (field_no % 8));
  if (null) {
    record[field_no / 8] |= mask;
  } else {
    record[field_no / 8] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace

// False means the field is null. True does not promise a copy: a null destination or a BLOB field
// gives only the null state.
bool GetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        void* destination, const void* record) {
  const int32_t count = static_cast<int32_t>(fields.size());
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(kErrInvalidRecordFieldNumber, {field_no, count});
  }
  if (!record) Raise(kErrNullInternalGetRecordFieldData);
  const auto* rec = static_cast<const uint8_t*>(record);
  if (IsNull(rec, field_no)) return false;
  if (!destination) return true;
  const RecordFieldLayout& f = fields[field_no];
  if (IsBlobSQLType(f.sql_type)) return true;
  const uint8_t* src = rec + f.memory_offset;
  switch (f.sql_type) {
    case sqlShortInt: {
      // Going through int8_t keeps the sign: byte 0xFF becomes -1, not 255.
      int16_t v = static_cast<int8_t>(src[0]);
      std::memcpy(destination, &v, 2);
      break;
    }
    case sqlCardinal: {
      uint32_t low;
      std::memcpy(&low, src, 4);
      // Widened from unsigned, so 0xFFFFFFFF becomes 4294967295, not -1.
      int64_t v = low;
      std::memcpy(destination, &v, 8);
      break;
    }
    case sqlSingle: {
      float s;
      std::memcpy(&s, src, 4);
      double v = s;
      std::memcpy(destination, &v, 8);
      break;
    }
    case sqlExtended: {
      double v = ExtendedToDouble(src);
      std::memcpy(destination, &v, 8);
      break;
    }
    default:
      // A negative size cast to size_t would become a huge copy length.
      if (f.memory_size < 0) {
        RaiseFmt(kErrBadFieldData,
                 {field_no, f.memory_offset, f.memory_size});
      }
      std::memcpy(destination, src, static_cast<size_t>(f.memory_size));
  }
  return true;
}

void SetRecordFieldData(int32_t field_no, const std::vector<RecordFieldLayout>& fields,
                        const void* source, void* record) {
  const int32_t count = static_cast<int32_t>(fields.size());
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(kErrInvalidFieldNumberFieldNo, {field_no, count});
  }
  if (!record) Raise(kErrNullInternalGetRecordFieldData);
  auto* rec = static_cast<uint8_t*>(record);
  const RecordFieldLayout& f = fields[field_no];
  const auto* src = static_cast<const uint8_t*>(source);
  const bool wide = IsWideStringSQLType(f.sql_type);
  const bool narrow_text = IsStringSQLType(f.sql_type) && !wide;
  // Empty text is stored as null, so the two read back alike. Wide text needs both bytes zero,
  // since a character such as U+0100 has a zero low byte. The field's old bytes stay in place
  // under the null bit.
  if (!src || (narrow_text && src[0] == 0) || (wide && src[0] == 0 && src[1] == 0)) {
    SetNull(rec, field_no, true);
    return;
  }
  SetNull(rec, field_no, false);
  uint8_t* dst = rec + f.memory_offset;
  switch (f.sql_type) {
    case sqlShortInt: {
      int16_t v;
      std::memcpy(&v, src, 2);
      // Keeps the low byte only, so the value must lie in -128..127: 300 would read back as 44.
      dst[0] = static_cast<uint8_t>(v);
      break;
    }
    case sqlCardinal:
      std::memcpy(dst, src, 4);  // the low half of a little-endian int64
      break;
    case sqlSingle: {
      double v;
      std::memcpy(&v, src, 8);
      float s = static_cast<float>(v);
      std::memcpy(dst, &s, 4);
      break;
    }
    case sqlExtended: {
      double v;
      std::memcpy(&v, src, 8);
      DoubleToExtended(v, dst);
      break;
    }
    default:
      // Copies the full field size whatever the text length, so the source buffer must be at least
      // that long.
      std::memcpy(dst, src, static_cast<size_t>(std::max(f.memory_size, 0)));
  }
}

// Both pointers are checked before the length, so a null raises even for length 0; otherwise a
// length of 0 or less counts as equal.
bool CompareBuffers(const void* a, const void* b, int64_t length) {
  if (!a) Raise(kErrNullInternalCompareBuffers);
  if (!b) Raise(kErrNoBufferToCompare);
  if (length <= 0) return true;
  return std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

}  // namespace vel
